// A log file read ahead on a thread of its own, so that the reading of its
// next bytes goes on while the walk works on the last ones.
#pragma once

#ifndef _WIN32

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "log/log_stream.h"

namespace airtally {

// Whether `file` is worth reading ahead: a regular file (whose reads never
// wait for a writer) of a few chunks at least, where the thread pays.
bool worth_reading_ahead(std::FILE* file);

// Gives the bytes of `source` (a regular file's: a read of it never waits
// for a writer, so the reader's last read always returns) as `source` would,
// the same bytes, then the same end or failure with its errno: the reader
// thread fills a ring of chunks ahead of the walk, and stops at the first
// read that falls short. Memory: `depth` chunks of `chunk_size`.
class ReadAheadSource final : public ByteSource {
 public:
  static constexpr std::size_t default_chunk_size = 256 * 1024;
  static constexpr std::size_t default_depth = 8;

  explicit ReadAheadSource(FileSource& source, std::size_t chunk_size = default_chunk_size,
                           std::size_t depth = default_depth);
  // Waits for the reader's read in hand; reads no more.
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  // Once every byte before the failure was given, as FileSource says it.
  bool failed() const override { return given_all_ && source_failed_; }
  int error_number() const { return given_all_ ? error_number_ : 0; }

 private:
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  void run();

  FileSource& source_;
  std::size_t chunk_size_;
  std::vector<Chunk> ring_;
  // Chunks from first_, filled_ of them, hold bytes not yet given; the
  // first of them from taken_ on.
  std::size_t first_ = 0;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
  bool finished_ = false;     // the reader's last read fell short: no more chunks come
  bool stopping_ = false;     // the walk wants no more
  bool reader_idle_ = false;  // each side is woken only while it waits
  bool walk_waits_ = false;
  bool given_all_ = false;  // every byte read was given (the walk's side)
  bool source_failed_ = false;
  int error_number_ = 0;
  std::mutex mutex_;
  std::condition_variable chunk_free_;
  std::condition_variable chunk_filled_;
  std::thread reader_;
};

}  // namespace airtally

#endif
