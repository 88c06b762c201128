// The walk that recovers records after damage: where the reader would take
// a bad length field or a cut record's remains for records, it looks for
// the next offset from which whole records continue and goes on from there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/log_walk.h"

namespace airtally {

// How many whole records in a row, lengths record_size and times in order,
// mark the place where the log's records resume; fewer only where the log
// ends.
inline constexpr std::size_t resync_run = 4;

// Whether `bytes` (the `size` bytes from some offset to the log's end, or
// more) start a run of resync_run whole records whose times do not step
// back and, when `floor` is given, start at or after it. A run cut short by
// the log's end counts when it holds at least one whole record.
bool starts_record_run(const std::uint8_t* bytes, std::size_t size, bool at_end, const LogTime* floor);

// A LogWalk whose steps are the records that remain whole in a damaged log,
// at their offsets, and a `skipped` step for each stretch of bytes that is
// not part of one. In an undamaged log its steps are the plain walk's.
class ResyncWalk {
 public:
  ResyncWalk(LogStream& log, TimeBase& time_base) : log_(log), walk_(log, time_base) {}

  // Makes the next step; false when the log is at its end or failed.
  bool next(WalkStep& step);

  const RecordBuffer& body() const { return walk_.body(); }
  const FirstTime& first() const { return walk_.first(); }
  LogGeneration generation() const { return walk_.generation(); }
  bool failed() const { return walk_.failed(); }

 private:
  // The plain walk's read of the record at the log's position.
  bool read(WalkStep& step);
  // Passes over bytes from the position to where a run starts (or the
  // log's end) and makes the step that says so.
  void skip_to_run(WalkStep& step);
  // Makes the step that passes over the next `size` bytes.
  void skip(WalkStep& step, std::uint64_t size);

  LogStream& log_;
  LogWalk walk_;
  bool have_time_ = false;  // a complete record was taken: its time is the floor
  LogTime last_time_ = 0;
};

}  // namespace airtally
