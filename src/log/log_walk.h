// One walk over a log's records that says, for each read, what was found
// and where: the reading that every output shares (the table's own loop,
// specialised for speed, is held to it in the tests).
#pragma once

#include <cstdint>
#include <cstring>

#include "log/generation.h"
#include "log/log_record.h"
#include "log/log_stream.h"

namespace airtally {

// What one read of the walk found.
struct WalkStep {
  ReadOutcome outcome = ReadOutcome::no_record;
  std::uint64_t offset = 0;  // the record's byte offset in its log
  std::uint64_t size = 0;    // bytes this read consumed (short of the record's at a cut)
  std::uint16_t length = 0;  // the length field, valid when size >= 2
  LogTime time = 0;          // the time variable after the read
  bool at_end = false;       // this read fell short at the end of the log
  bool first_time = false;   // this read gave the log's first time read in full
  // Resync only: `size` bytes from `offset` passed over, no record in them;
  // at_end then says they ran to the log's end.
  bool skipped = false;
};

// Walks a log read by read, with the reader's own semantics: a loop of
// read_record until the end-of-file or error indicator is set. The log's
// generation is known from the step whose first_time is set.
class LogWalk {
 public:
  LogWalk(LogStream& log, TimeBase& time_base) : log_(log), time_base_(time_base) {}

  // Makes the next read into `step`; false when the log is at its end or
  // failed before it, and no read was made.
  bool next(WalkStep& step) {
    if (log_.at_end() || log_.failed()) return false;
    step.offset = log_.position();
    step.outcome = read_record(log_, time_, buffer_, step.length);
    step.size = log_.position() - step.offset;
    step.time = time_;
    step.at_end = log_.at_end();
    if (log_.failed()) return false;
    step.first_time = first_.note(step.outcome, time_);
    if (step.first_time) generation_ = generation_of(first_, time_base_);
    return true;
  }

  // next() for the usual record at `record`, which peek has just shown
  // whole in the stream's chunk: the same step, without testing again
  // what the caller has tested.
  [[gnu::always_inline]] void next_usual(WalkStep& step, const std::uint8_t* record) {
    step.offset = log_.position();
    time_ = load_u32(record + 2);
    std::memcpy(buffer_.data(), record + 6, counter_block_size);
    log_.consume(whole_record_size);
    step.outcome = ReadOutcome::complete;
    step.length = record_size;
    step.size = whole_record_size;
    step.time = time_;
    step.at_end = false;
    step.first_time = first_.note(step.outcome, time_);
    if (step.first_time) generation_ = generation_of(first_, time_base_);
  }

  // The body of the last read (the record buffer, never cleared).
  const RecordBuffer& body() const { return buffer_; }

  // The first time read in full, and the generation it decides (current
  // until then).
  const FirstTime& first() const { return first_; }
  LogGeneration generation() const { return generation_; }

  // The log stopped on a read error.
  bool failed() const { return log_.failed(); }

 private:
  LogStream& log_;
  TimeBase& time_base_;
  LogTime time_ = 0;
  RecordBuffer buffer_{};
  FirstTime first_;
  LogGeneration generation_ = LogGeneration::current;
};

}  // namespace airtally
