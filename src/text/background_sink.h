// Blocks written out on a thread of their own, so that the next block is
// filled while the last one is being written.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "text/text_buffer.h"

namespace airtally {

// Passes each block to `target` from a writer thread. The writer takes the
// block that was filled and gives back the one it has written, so memory
// stays at two blocks; a write waits while the writer is still busy with
// the block before. Where threads are not at hand (the Windows build) the
// blocks go straight to the target.
class BackgroundSink final : public TextSink {
 public:
  // `block_size` is that of the TextBuffer that writes to it.
  BackgroundSink(TextSink& target, std::size_t block_size);
  ~BackgroundSink() override;
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  // Hands `text` (at most the block size) to the writer, copied;
  // false once any earlier write failed.
  bool write(std::string_view text) override;
  // Hands the block itself to the writer and gives back its spare.
  bool write_block(std::unique_ptr<char[]>& block, std::size_t size) override;
  // Waits for the last block to be written; false when any write failed.
  bool finish();

 private:
  void run();

  TextSink& target_;
#ifndef _WIN32
  std::unique_ptr<char[]> spare_;
  std::size_t pending_ = 0;  // bytes in spare_ waiting for the writer
  bool busy_ = false;        // the writer holds spare_
  bool stopping_ = false;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
#else
  bool failed_ = false;
#endif
};

}  // namespace airtally
