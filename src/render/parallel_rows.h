// kxtool dump's rows made by several threads at once: the walk goes on
// while earlier records are laid out as rows and earlier rows are written.
#pragma once

#ifndef _WIN32

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "log/generation.h"
#include "log/log_record.h"
#include "log/log_walk.h"
#include "log/time_zone.h"
#include "render/record_rows.h"
#include "render/row_format.h"
#include "text/text_buffer.h"

namespace airtally {

// The rows that RowWriter writes, the same bytes in the same order, with the
// same calls. The records are gathered in batches; worker threads lay each
// batch out in blocks of the output's block size, each with a RowWriter of
// its own, and the blocks of each batch are passed to `out`, in the order
// of the batches, by whichever worker finds the batch next in turn. A ring
// of batches bounds the memory whatever the log's size: the walk waits when
// every batch is taken. No thread starts before the first batch is full, so
// a small log is written on the calling thread alone, by a RowWriter.
class ParallelRowWriter {
 public:
  // Records gathered in a batch.
  static constexpr std::size_t default_batch_rows = 2048;

  // `workers` threads (at least one) when the records fill a batch.
  ParallelRowWriter(TextBuffer& out, RowFormat format, TimeZone zone, unsigned workers,
                    std::size_t batch_rows = default_batch_rows);
  // Stops the workers; finish() first, or the rows held are lost.
  ~ParallelRowWriter();
  ParallelRowWriter(const ParallelRowWriter&) = delete;
  ParallelRowWriter& operator=(const ParallelRowWriter&) = delete;

  // As RowWriter's: the header, the log's name and generation, and a row.
  void write_header();
  void begin_log(std::string_view name);
  void set_generation(LogGeneration generation);
  void write_row(const WalkStep& step, const RecordBuffer& body) {
    Batch& batch = *filling_;
    Pending& row = batch.rows[batch.count];
    row.offset = step.offset;
    row.time = step.time;
    std::memcpy(row.body.data(), body.data(), sizeof row.body);
    if (++batch.count == batch_rows_) hand_off(true);
  }

  // Lays out and passes on every row held, in order, and waits for that:
  // `out` then holds all the rows (and may still hold some unflushed).
  void finish();
  // A write to `out` failed: the rows after it are dropped. Cheap, for
  // every record.
  bool failed() const { return started_ ? failed_.load(std::memory_order_relaxed) : out_.failed(); }

 private:
  // What write_row keeps of a record.
  struct Pending {
    std::uint64_t offset;
    LogTime time;
    RecordBuffer body;
  };
  // A block of laid-out rows, of the output's block size.
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  enum class State { free, filled, laying, laid };
  // Records of one log under one generation, then their rows in blocks.
  struct Batch {
    std::unique_ptr<Pending[]> rows;  // room for batch_rows_
    std::size_t count = 0;
    std::string log_name;
    LogGeneration generation = LogGeneration::current;
    std::vector<Block> blocks;  // kept from batch to batch, with their memory
    std::size_t blocks_used = 0;
    State state = State::free;
  };
  // Takes a worker's full blocks into the batch it lays out.
  class BatchSink;

  // The batch being filled goes to the workers (started when `full` and
  // not yet), or, before they start, is written at once; the next free
  // batch is then filled.
  void hand_off(bool full);
  // Starts a fresh batch for the current log and generation.
  void start_batch(Batch& batch);
  void work();
  // Writes `batch`'s rows through `rows`, first beginning its log or
  // setting its generation where they differ from `name` and `generation`,
  // those `rows` last had.
  static void lay_out(Batch& batch, RowWriter& rows, std::string& name, LogGeneration& generation);
  // Passes the laid batches next in turn to `out`; called with the lock.
  void pass_in_turn(std::unique_lock<std::mutex>& lock);

  TextBuffer& out_;
  RowFormat format_;
  TimeZone zone_;
  unsigned worker_count_;
  std::size_t batch_rows_;
  RowWriter direct_;         // the rows before any worker starts
  std::string direct_name_;  // the log and generation direct_ last had
  LogGeneration direct_generation_ = LogGeneration::current;
  std::string log_name_;  // the current log's, for the batches
  LogGeneration generation_ = LogGeneration::current;

  std::vector<Batch> ring_;
  Batch* filling_;
  std::uint64_t filled_ = 0;  // batches handed to the workers
  std::uint64_t taken_ = 0;   // of them, taken by a worker
  std::uint64_t passed_ = 0;  // of them, passed to `out`
  bool passing_ = false;      // a worker is passing batches to `out`
  bool stopping_ = false;
  bool started_ = false;
  // Each side is woken only while it waits: the workers for a batch, the
  // one filling them for a free batch (or for the last to be passed on).
  unsigned idle_workers_ = 0;
  bool filler_waits_ = false;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_passed_;
  std::vector<std::thread> workers_;
};

}  // namespace airtally

#endif
