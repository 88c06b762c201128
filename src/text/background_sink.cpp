/*
 * Hands blocks between a caller and one writer thread under a single mutex and condition variable.
 * While busy_ is false spare_ is the caller's to fill or swap; once it is true the block belongs
 * to run until it has been written to target_. A failed write sets failed_ for good, and later
 * blocks are turned away. finish, which the destructor also calls, drains the last block and then
 * joins the thread. The Windows build writes directly on the calling thread.
 */
#include "text/background_sink.h"

#include <cstring>

namespace airtally {

#ifndef _WIN32

BackgroundSink::BackgroundSink(TextSink& target, std::size_t block_size)
    : target_(target), spare_(new char[block_size]), writer_([this] { run(); }) {}

BackgroundSink::~BackgroundSink() {
  finish();
}

void BackgroundSink::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    const std::size_t size = pending_;
    // The slow write runs unlocked; busy_ alone keeps callers off spare_ meanwhile.
    lock.unlock();
    const bool ok = target_.write({spare_.get(), size});
    lock.lock();
    failed_ = failed_ || !ok;
    busy_ = false;
    changed_.notify_all();
  }
}

bool BackgroundSink::write(std::string_view text) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (failed_) return false;
  std::memcpy(spare_.get(), text.data(), text.size());
  pending_ = text.size();
  busy_ = true;
  changed_.notify_all();
  return true;
}

bool BackgroundSink::write_block(std::unique_ptr<char[]>& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (failed_) return false;
  block.swap(spare_);
  pending_ = size;
  busy_ = true;
  changed_.notify_all();
  return true;
}

bool BackgroundSink::finish() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
    changed_.notify_all();
  }
  // A second finish, such as the destructor's, finds the thread already joined.
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

#else

BackgroundSink::BackgroundSink(TextSink& target, std::size_t) : target_(target) {}
BackgroundSink::~BackgroundSink() = default;

bool BackgroundSink::write(std::string_view text) {
  failed_ = failed_ || !target_.write(text);
  return !failed_;
}

bool BackgroundSink::write_block(std::unique_ptr<char[]>& block, std::size_t size) {
  return write({block.get(), size});
}

bool BackgroundSink::finish() {
  return !failed_;
}

#endif

}  // namespace airtally
