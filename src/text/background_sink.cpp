/*
 * Passes filled blocks through a ring to one writer thread, which writes them to the target in
 * order and without holding the lock, so that filling goes on meanwhile. The ring's counters and
 * the flags change under mutex_. finish() drains the ring before it stops and joins the thread.
 */
#include "text/background_sink.h"

#include <cstring>

namespace airtally {

#ifndef _WIN32

BackgroundSink::BackgroundSink(TextSink& target, std::size_t block_size, std::size_t depth)
    : target_(target), ring_(depth < 1 ? 1 : depth) {
  for (Held& held : ring_) held.data.reset(new char[block_size]);
  writer_ = std::thread([this] { run(); });
}

BackgroundSink::~BackgroundSink() {
  finish();
}

void BackgroundSink::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (waiting_ == 0 && !stopping_) {
      writer_idle_ = true;
      changed_.wait(lock, [this] { return waiting_ > 0 || stopping_; });
      writer_idle_ = false;
    }
    if (waiting_ == 0) return;
    // Stays valid unlocked: the block counts in waiting_ until it is written, so free_block cannot
    // give it out.
    const Held& held = ring_[first_];
    const bool write = !failed_;
    lock.unlock();
    // After a failure the blocks are still counted off, unwritten, so a waiting filler is not left
    // stuck.
    const bool ok = !write || target_.write({held.data.get(), held.size});
    lock.lock();
    failed_ = failed_ || !ok;
    first_ = (first_ + 1) % ring_.size();
    --waiting_;
    // With 16 blocks the filler wakes at 8 left; with one, 1 / 2 is 0, so it wakes once that block
    // is done.
    if (filler_waits_ && waiting_ <= ring_.size() / 2) freed_.notify_all();
  }
}

BackgroundSink::Held& BackgroundSink::free_block(std::unique_lock<std::mutex>& lock) {
  if (waiting_ == ring_.size()) {
    // Until half the ring is free, so that the writer wakes the filler once
    // in so many blocks, not after each one.
    filler_waits_ = true;
    freed_.wait(lock, [this] { return waiting_ <= ring_.size() / 2; });
    filler_waits_ = false;
  }
  // With 4 blocks, first_ at 3 and waiting_ at 2, the free one is (3 + 2) % 4 = 1.
  return ring_[(first_ + waiting_) % ring_.size()];
}

void BackgroundSink::queue_block() {
  ++waiting_;
  if (writer_idle_) changed_.notify_one();
}

bool BackgroundSink::write(std::string_view text) {
  std::unique_lock lock(mutex_);
  Held& held = free_block(lock);
  if (failed_) return false;
  std::memcpy(held.data.get(), text.data(), text.size());
  held.size = text.size();
  queue_block();
  return true;
}

bool BackgroundSink::write_block(std::unique_ptr<char[]>& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  Held& held = free_block(lock);
  if (failed_) return false;
  block.swap(held.data);
  held.size = size;
  queue_block();
  return true;
}

bool BackgroundSink::finish() {
  {
    std::unique_lock lock(mutex_);
    // Without this the writer would not signal freed_, and the wait for an empty ring could last
    // for good.
    filler_waits_ = true;
    freed_.wait(lock, [this] { return waiting_ == 0; });
    filler_waits_ = false;
    stopping_ = true;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

#else

BackgroundSink::BackgroundSink(TextSink& target, std::size_t, std::size_t) : target_(target) {}
BackgroundSink::~BackgroundSink() = default;

bool BackgroundSink::write(std::string_view text) {
  // Once a write has failed, the target is not called again.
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
