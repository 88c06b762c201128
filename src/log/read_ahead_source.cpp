#include "log/read_ahead_source.h"

#ifndef _WIN32

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace airtally {

namespace {

// Copies `size` bytes in 64-byte moves, then the rest: the chunks' bytes
// are copied once each, and a vector loop does it in a few instructions
// per 64 bytes where the C library's copy of a large block moves a byte
// at a time in microcode.
void copy_bytes(std::uint8_t* dest, const std::uint8_t* from, std::size_t size) {
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) std::memcpy(dest + at, from + at, 64);
  if (at < size) std::memcpy(dest + at, from + at, size - at);
}

}  // namespace

bool worth_reading_ahead(std::FILE* file) {
  struct stat status {};
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_size >= static_cast<off_t>(4 * ReadAheadSource::default_chunk_size);
}

ReadAheadSource::ReadAheadSource(FileSource& source, std::size_t chunk_size, std::size_t depth)
    : source_(source), chunk_size_(std::max<std::size_t>(1, chunk_size)), ring_(std::max<std::size_t>(2, depth)) {
  for (Chunk& chunk : ring_) chunk.bytes.reset(new std::uint8_t[chunk_size_]);
  reader_ = std::thread([this] { run(); });
}

ReadAheadSource::~ReadAheadSource() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  chunk_free_.notify_one();
  reader_.join();
}

void ReadAheadSource::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stopping_ && filled_ == ring_.size()) {
      reader_idle_ = true;
      // Until half the ring is free: the walk wakes the reader once in so
      // many chunks, not after each one.
      chunk_free_.wait(lock, [this] { return stopping_ || filled_ <= ring_.size() / 2; });
      reader_idle_ = false;
    }
    if (stopping_) return;
    Chunk& chunk = ring_[(first_ + filled_) % ring_.size()];
    lock.unlock();
    chunk.size = source_.read(chunk.bytes.get(), chunk_size_);
    const bool short_read = chunk.size < chunk_size_;
    const bool failed = source_.failed();
    const int error = source_.error_number();
    lock.lock();
    ++filled_;
    if (short_read) {
      finished_ = true;
      source_failed_ = failed;
      error_number_ = error;
    }
    if (walk_waits_) chunk_filled_.notify_one();
    if (short_read) return;
  }
}

std::size_t ReadAheadSource::read(std::uint8_t* dest, std::size_t size) {
  std::size_t got = 0;
  std::unique_lock lock(mutex_);
  while (got < size) {
    if (filled_ == 0) {
      if (finished_) {
        given_all_ = true;
        break;
      }
      walk_waits_ = true;
      chunk_filled_.wait(lock, [this] { return filled_ > 0 || finished_; });
      walk_waits_ = false;
      continue;
    }
    Chunk& chunk = ring_[first_];
    // The chunk is the walk's until it is handed back.
    lock.unlock();
    const std::size_t n = std::min(size - got, chunk.size - taken_);
    copy_bytes(dest + got, chunk.bytes.get() + taken_, n);
    got += n;
    taken_ += n;
    lock.lock();
    if (taken_ == chunk.size) {
      taken_ = 0;
      first_ = (first_ + 1) % ring_.size();
      --filled_;
      if (reader_idle_ && filled_ <= ring_.size() / 2) chunk_free_.notify_one();
    }
  }
  return got;
}

}  // namespace airtally

#endif
