// The walk that recovers records after damage: where the reader would take
// a bad length field, a cut record's remains, junk or a wild time for
// records, it gives only the records that the bytes show to be whole, and
// passes over the rest as skipped stretches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "log/counters.h"
#include "log/log_walk.h"

namespace airtally {

// Two record times this close (in seconds, either way) are near each other:
// a clock set back by hours stays near, a random time is years away.
inline constexpr LogTime near_time = 24 * 60 * 60;

inline bool times_near(LogTime a, LogTime b) {
  return (a > b ? a - b : b - a) <= near_time;
}

// The counters of a record body whose high byte is 0xFF, a bit each in body
// order: counters of 4,278,190,080 or more. Every run of four or more 0xFF
// bytes in a body makes one.
inline std::uint32_t high_counters(const std::uint8_t* body) {
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < counter_count; ++i) high |= std::uint32_t{body[4 * i + 3] == 0xFF} << i;
  return high;
}

// Whether any counter of a body is 0xFF000000 or more (high_counters is
// not 0), as the usual record's test: its four 16-byte quarters, each
// compared at once.
inline bool any_high_counter(const std::uint8_t* body) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  using Mask16 = std::int8_t __attribute__((vector_size(16)));
  constexpr Mask16 high_bytes = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
  Bytes16 a, b, c, d;
  std::memcpy(&a, body, 16);
  std::memcpy(&b, body + 16, 16);
  std::memcpy(&c, body + 32, 16);
  std::memcpy(&d, body + 48, 16);
  const Mask16 any = reinterpret_cast<Mask16>((a == 0xFF) | (b == 0xFF) | (c == 0xFF) | (d == 0xFF)) & high_bytes;
  std::uint64_t halves[2];
  std::memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Erased flash reads as 0xFF bytes; a short run of them inside a body
// leaves the record's length field and time whole and its counters near
// 2^32, each adding about 4.29e9 to every sum. A body holds an erased run
// where five or more 0xFF bytes follow each other, or four that are not
// exactly one counter (a counter of 0xFFFFFFFF, which logs hold as a value
// of their own). Whether one of them touches none of the counters in
// `shown`: an erased run that the log's values do not explain.
bool erased_run_unshown(const std::uint8_t* body, std::uint32_t shown);

// What makes a place where records resume after damage (a run start): a
// record of length 68 and, after it, records of length 68 whose times are
// each near the one before, two in all when the first is near the last
// record given (or none was given), four when it is not (a clock set back
// by more than near_time). The log's end may cut the run short after one
// whole record, where the next length field is 68 or not there.
inline constexpr std::size_t near_run = 2;
inline constexpr std::size_t far_run = 4;

// Whether `bytes` (the `size` bytes from some offset to the log's end, or
// more) are a run start; `last_given` is the time of the last record given,
// when there is one.
bool starts_record_run(const std::uint8_t* bytes, std::size_t size, bool at_end, const LogTime* last_given);

// A LogWalk whose steps are the records that remain whole in a damaged log,
// at their offsets, and a `skipped` step for each stretch of bytes that is
// not a record given. In an undamaged log its steps are the plain walk's.
//
// The rule, for the record of length 68 at an offset p that the walk has
// reached in step (the log's start, the end of a record or slot, or a run
// start found after damage):
// - its end is confirmed when the next length field is 68 and that record's
//   time is near its own (the usual case, decided on these 76 bytes), or
//   the log ends within 2 bytes of it or in a record cut short of length
//   68; else by the first run start q after p, if one is within the next
//   two slots (the log's end at p + 140 counts as one):
//   - q at the record's end: confirmed;
//   - q one slot further, that slot's length field 68 or its time near the
//     record's: only that slot's length field or time was damaged;
//     confirmed;
//   - none so near, and the next length field 68: only the next record's
//     time (wild) and what follows it were damaged; confirmed (junk begun
//     inside the record reads as 68 there once in 65,536);
//   - wherever q is, the next slot wholly of one byte value that the
//     record's last byte is not, or of one value after a length field of
//     68: a burst or zeros began at its end or after that length field;
//     confirmed;
//   - anywhere else, or none so near after a damaged length field: bytes
//     were cut out of the record, put into it, or written over its end, or
//     put in after it, and its bytes cannot tell which: it is passed over
//     with them, up to the next run start or the log's end;
// - a record whose end is confirmed is given when its time is near the
//   last record given or the next record (at q), or when there is neither
//   to judge by; else its time is wild, and it is passed over;
// - and when its body holds no erased run (erased_run_unshown), or the
//   log's own records show such values: each erased run touches a counter
//   that two records given before held at 0xFF000000 or more (one may be
//   an erased run over exactly one counter, which reads as a value); or the record at
//   its end (of length 68, its time near, followed by a length field of 68
//   or the log's end) holds such a counter; or it is the log's one record.
//   Else it is passed over. The walk goes on at the record's end.
// So every record given lies between two confirmed boundaries, and each
// decision looks at no more than 420 bytes past the record's offset (import
// reads a tail again from resync_margin bytes back).
// Every stretch passed over is one skipped step, which check names.
class ResyncWalk {
 public:
  ResyncWalk(LogStream& log, TimeBase& time_base) : log_(log), walk_(log, time_base) {}

  // Makes the next step; false when the log is at its end or failed.
  // Flattened, so that the usual record costs about what the plain walk's
  // read does.
  [[gnu::flatten]] bool next(WalkStep& step) {
    if (log_.at_end() || log_.failed()) return false;
    // The usual record: the next length field 68, the next time near its
    // own.
    constexpr std::size_t usual_window = whole_record_size + 6;
    const std::uint8_t* bytes = log_.fill(usual_window) == usual_window ? log_.peek(usual_window) : nullptr;
    if (bytes != nullptr && is_usual_length(bytes) && is_usual_length(bytes + whole_record_size) &&
        times_near(load_u32(bytes + 2), load_u32(bytes + whole_record_size + 2)) &&
        (!any_high_counter(bytes + 6) || (high_counters(bytes + 6) & ~shown_twice_) == 0)) [[likely]] {
      step.skipped = false;
      walk_.next_usual(step, bytes);
      have_given_ = true;
      last_given_ = step.time;
      return true;
    }
    return judge(step);
  }

  const RecordBuffer& body() const { return walk_.body(); }
  const FirstTime& first() const { return walk_.first(); }
  LogGeneration generation() const { return walk_.generation(); }
  bool failed() const { return walk_.failed(); }

 private:
  // The record at the position, when the usual test did not decide it.
  bool judge(WalkStep& step);
  // The plain walk's read of the record at the log's position; a complete
  // one is the last record given.
  bool read(WalkStep& step) {
    step.skipped = false;
    const bool made = walk_.next(step);
    if (made && step.outcome == ReadOutcome::complete) {
      have_given_ = true;
      last_given_ = step.time;
    }
    return made;
  }
  // Passes over bytes from the position to where a run starts (or the
  // log's end) and makes the step that says so.
  void skip_to_run(WalkStep& step);
  // Whether the record at `bytes`, with `rest` bytes seen after it, holds
  // an erased run that the log's own records do not show.
  bool erased(const std::uint8_t* bytes, std::size_t rest) const;
  // Makes the step that passes over the next `size` bytes.
  void skip(WalkStep& step, std::uint64_t size, bool to_end);

  LogStream& log_;
  LogWalk walk_;
  bool have_given_ = false;  // a complete record was given: its time is last_given_
  LogTime last_given_ = 0;
  // The high_counters of a record given, and of two: the log's own values.
  std::uint32_t shown_once_ = 0;
  std::uint32_t shown_twice_ = 0;
};

}  // namespace airtally
