// Blocks written out on a thread of their own, so that the next block is
// filled while the last one is being written.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "text/text_buffer.h"

namespace airtally {

// Passes each block to `target` from a writer thread. The writer takes the
// block that was filled and gives back one it has written, so memory stays
// at `depth` blocks besides the one being filled; a write waits only while
// `depth` blocks wait for the writer (one: while the writer is still busy
// with the block before), and then until half of them are written, so that
// the writer wakes it once in so many blocks. Once a write fails, the blocks still waiting are
// dropped, so the target gets what it got up to the failure, as if each
// block had waited for the one before. Where threads are not at hand (the
// Windows build) the blocks go straight to the target.
class BackgroundSink final : public TextSink {
 public:
  // `block_size` is that of the TextBuffer that writes to it; `depth` (at
  // least one) the blocks that may wait for the writer.
  BackgroundSink(TextSink& target, std::size_t block_size, std::size_t depth = 1);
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
  TextSink& target_;
#ifndef _WIN32
  // A ring of blocks: `waiting_` from `first_` wait for the writer (the
  // first of them the one it writes), the rest are written and free.
  struct Held {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  void run();
  // Waits for a free block of the ring; gives it, the lock held.
  Held& free_block(std::unique_lock<std::mutex>& lock);
  // Puts the free block given last in line for the writer.
  void queue_block();

  std::vector<Held> ring_;
  std::size_t first_ = 0;
  std::size_t waiting_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  // Each side is woken only while it waits: the writer for a block, the
  // one filling them for a free block (or for the last to be written).
  bool writer_idle_ = false;
  bool filler_waits_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;  // a block to write, or the stop
  std::condition_variable freed_;    // a block written
  std::thread writer_;
#else
  bool failed_ = false;
#endif
};

}  // namespace airtally
