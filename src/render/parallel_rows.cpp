#include "render/parallel_rows.h"

#ifndef _WIN32

#include <algorithm>
#include <cstring>
#include <utility>

namespace airtally {
namespace {

// A name no log has (names come from the command line), so that the first
// batch of a RowWriter begins its log.
std::string no_log_name() {
  return std::string(1, '\0');
}

}  // namespace

class ParallelRowWriter::BatchSink final : public TextSink {
 public:
  explicit BatchSink(std::size_t block_size) : block_size_(block_size) {}

  Batch* batch = nullptr;  // the batch being laid out

  // Keeps the block in the batch and gives back the batch's spare.
  bool write_block(std::unique_ptr<char[]>& block, std::size_t size) override {
    block.swap(next_block().data);
    batch->blocks[batch->blocks_used++].size = size;
    return true;
  }
  // TextBuffer passes whole blocks; any other text is copied into them.
  bool write(std::string_view text) override {
    while (!text.empty()) {
      const std::size_t piece = std::min(text.size(), block_size_);
      Block& block = next_block();
      std::memcpy(block.data.get(), text.data(), piece);
      block.size = piece;
      ++batch->blocks_used;
      text.remove_prefix(piece);
    }
    return true;
  }

 private:
  // The batch's next block, made the first time the batch needs it.
  Block& next_block() {
    if (batch->blocks_used == batch->blocks.size())
      batch->blocks.push_back({std::unique_ptr<char[]>(new char[block_size_]), 0});
    return batch->blocks[batch->blocks_used];
  }

  std::size_t block_size_;
};

ParallelRowWriter::ParallelRowWriter(TextBuffer& out, RowFormat format, TimeZone zone, unsigned workers,
                                     std::size_t batch_rows)
    : out_(out),
      format_(format),
      zone_(std::move(zone)),
      worker_count_(std::max(1u, workers)),
      batch_rows_(std::max<std::size_t>(1, batch_rows)),
      direct_(out, format, zone_),
      direct_name_(no_log_name()),
      ring_(worker_count_ + 2) {
  // The other batches get their room when the workers start.
  filling_ = &ring_[0];
  filling_->rows.reset(new Pending[batch_rows_]);
}

ParallelRowWriter::~ParallelRowWriter() {
  finish();
}

void ParallelRowWriter::write_header() {
  direct_.write_header();
}

void ParallelRowWriter::begin_log(std::string_view name) {
  if (filling_->count > 0) hand_off(false);
  log_name_ = name;
  generation_ = LogGeneration::current;
  start_batch(*filling_);
}

void ParallelRowWriter::set_generation(LogGeneration generation) {
  if (filling_->count > 0) hand_off(false);
  generation_ = generation;
  start_batch(*filling_);
}

void ParallelRowWriter::start_batch(Batch& batch) {
  batch.count = 0;
  batch.log_name = log_name_;
  batch.generation = generation_;
}

void ParallelRowWriter::lay_out(Batch& batch, RowWriter& rows, std::string& name, LogGeneration& generation) {
  if (batch.log_name != name) {
    rows.begin_log(batch.log_name);
    name = batch.log_name;
    generation = LogGeneration::current;
  }
  if (batch.generation != generation) {
    rows.set_generation(batch.generation);
    generation = batch.generation;
  }
  WalkStep step;
  for (std::size_t i = 0; i < batch.count; ++i) {
    const Pending& row = batch.rows[i];
    step.offset = row.offset;
    step.time = row.time;
    rows.write_row(step, row.body);
  }
}

void ParallelRowWriter::hand_off(bool full) {
  Batch& batch = *filling_;
  if (!started_ && !full) {
    // Before the workers: the rows are written here and now.
    lay_out(batch, direct_, direct_name_, direct_generation_);
    start_batch(batch);
    return;
  }
  std::unique_lock lock(mutex_);
  if (!started_) {
    // The rows written here so far are passed on before any worker's.
    out_.flush();
    for (Batch& other : ring_)
      if (!other.rows) other.rows.reset(new Pending[batch_rows_]);
    started_ = true;
    failed_.store(out_.failed(), std::memory_order_relaxed);
    for (unsigned i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { work(); });
  }
  batch.state = State::filled;
  ++filled_;
  // A worker awake takes the batch when it is done with its own, and wakes
  // another while batches wait: only when all sleep is one woken here.
  // The worker is woken once the lock is let go, so that it does not wake
  // only to wait for it.
  const bool wake = idle_workers_ == worker_count_;
  Batch& next = ring_[filled_ % ring_.size()];
  if (next.state != State::free) {
    if (wake) work_ready_.notify_one();
    filler_waits_ = true;
    batch_passed_.wait(lock, [&next] { return next.state == State::free; });
    filler_waits_ = false;
    lock.unlock();
  } else {
    lock.unlock();
    if (wake) work_ready_.notify_one();
  }
  filling_ = &next;
  start_batch(next);
}

void ParallelRowWriter::work() {
  BatchSink sink(out_.block_size());
  TextBuffer buffer(sink, out_.block_size());
  RowWriter rows(buffer, format_, zone_);
  std::string name = no_log_name();
  LogGeneration generation = LogGeneration::current;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stopping_ && taken_ == filled_) {
      ++idle_workers_;
      work_ready_.wait(lock, [this] { return stopping_ || taken_ < filled_; });
      --idle_workers_;
    }
    if (taken_ == filled_) return;
    Batch& batch = ring_[taken_++ % ring_.size()];
    batch.state = State::laying;
    const bool wake = taken_ < filled_ && idle_workers_ > 0;
    lock.unlock();
    if (wake) work_ready_.notify_one();
    batch.blocks_used = 0;
    if (!failed_.load(std::memory_order_relaxed)) {
      sink.batch = &batch;
      lay_out(batch, rows, name, generation);
      buffer.flush();
    }
    lock.lock();
    batch.state = State::laid;
    pass_in_turn(lock);
  }
}

void ParallelRowWriter::pass_in_turn(std::unique_lock<std::mutex>& lock) {
  while (!passing_ && passed_ < filled_) {
    Batch& batch = ring_[passed_ % ring_.size()];
    if (batch.state != State::laid) return;
    passing_ = true;
    lock.unlock();
    for (std::size_t i = 0; i < batch.blocks_used && !failed_.load(std::memory_order_relaxed); ++i)
      if (!out_.pass_block(batch.blocks[i].data, batch.blocks[i].size)) failed_.store(true, std::memory_order_relaxed);
    lock.lock();
    batch.state = State::free;
    ++passed_;
    passing_ = false;
    if (filler_waits_) batch_passed_.notify_one();
  }
}

void ParallelRowWriter::finish() {
  if (filling_->count > 0) hand_off(false);
  if (!started_) return;
  std::unique_lock lock(mutex_);
  filler_waits_ = true;
  batch_passed_.wait(lock, [this] { return passed_ == filled_; });
  filler_waits_ = false;
  stopping_ = true;
  work_ready_.notify_all();
  lock.unlock();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

}  // namespace airtally

#endif
