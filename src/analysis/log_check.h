// What check finds in one log as its walk goes by: the problems, in offset
// order, and the span of the records in order.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/problem.h"
#include "analysis/record_interval.h"
#include "log/generation.h"
#include "log/log_walk.h"

namespace airtally {

// Told of each complete record that the check finds in the log's order
// (outliers left out), in log order: what gaps and spans are worked out from.
class InOrderWatcher {
 public:
  virtual void in_order(std::uint64_t offset, LogTime time) = 0;
  // The clock set back by `seconds` in the log, when intervals are counted:
  // the log ends that much earlier than its records' rhythm would say.
  virtual void set_back(std::uint64_t) {}

 protected:
  ~InOrderWatcher() = default;
};

// The findings on one log, fed one walk step at a time, then finish() at the
// log's end. The first listed_problems problems are kept, in offset order;
// the rest are counted. Memory stays the same whatever the log's size.
//
// A record's time is judged once the next time is read: a record later than
// the next one while the record in order before it is not (a spike forward),
// or earlier than the one before it while the next one is not (a jump back),
// is out of order and left out of the span. A record earlier than the one
// before it that the next one follows is a step back of the clock: the log's
// order goes on from it. The first record waits for two more times. Records
// cut short take part in the order but not in the span, so that a log's
// complete records can all be out of order (a lone one between two cut ones
// whose times are around it): its span is then that of all its complete
// records, the first to the last in log order.
class LogCheck {
 public:
  static constexpr std::size_t listed_problems = 1000;

  void add(const WalkStep& step) {
    // The usual record, whole (so neither cut nor skipped) after a whole
    // one in order, takes the held record into the order and is held.
    Timed& held = held_[0];
    if (plain_order_ && step.outcome == ReadOutcome::complete && step.length == record_size && step.time >= held.time)
        [[likely]] {
      // The held record goes into the order, as accept() takes it.
      if (counts_intervals) {
        if (!after_skip_) note_interval(order_time_, held.time, held.offset, true);
        have_whole_ = true;
        whole_time_ = held.time;
      }
      after_skip_ = false;
      order_time_ = last_time = held.time;
      held.offset = step.offset;
      held.time = step.time;
      ++complete;
      return;
    }
    add_unusual(step);
    plain_order_ = held_count_ == 1 && held.complete && has_span && watcher == nullptr && held.time >= order_time_;
  }
  // Judges the records still held, gives the skips listed the log's usual
  // interval, and gives a log with complete records but none in order the
  // span of them all; a second call does nothing new.
  void finish();

  std::uint64_t complete = 0;  // records complete
  bool has_span = false;       // first_time and last_time hold: a complete record was found
  // The first and last complete record's time in order; when none is in
  // order, the first and last complete record's time.
  LogTime first_time = 0;
  LogTime last_time = 0;
  std::uint64_t problem_count = 0;
  std::size_t listed = 0;
  std::array<Problem, listed_problems> problems;
  InOrderWatcher* watcher = nullptr;  // told of the records in order, when set
  // Counts the intervals between the records in order, by which a skip
  // tells the records it lost (check, report and import, which word the
  // problems; elsewhere they are only counted, and told by their bytes).
  // Every record then takes the plain path.
  bool counts_intervals = false;
  // The usual seconds between the records in order (IntervalHistogram's
  // usual), when intervals are counted; 0 when none was.
  std::uint32_t usual_interval() const { return intervals_.usual(); }
  // When intervals are counted, a stretch with no record longer than this
  // is a hole; 0: longer than hole_intervals of the log's rhythm on either
  // side of it (the larger of the two).
  std::uint32_t hole_seconds = 0;

 private:
  // A record with a time read in full, waiting for the verdict on it.
  struct Timed {
    std::uint64_t offset = 0;
    LogTime time = 0;
    bool complete = false;
  };

  void add_unusual(const WalkStep& step);
  // Judges the records still held: at the log's end, and where the log's
  // order starts afresh.
  void judge_held();
  // Notes bytes passed over, after the last record in order before them.
  void skip(const WalkStep& step);
  // Counts a problem and lists it in offset order while there is room.
  void note(const Problem& problem);
  // Gives the verdict on the held records now that `next`'s time is known.
  void judge(const Timed& next);
  // Takes a record into the log's order: the span, and the watcher.
  void accept(const Timed& record);
  // Notes a record out of order, between the times around it.
  void out_of_order(const Timed& record, bool has_previous, LogTime previous, LogTime next);
  // Notes a step back of the clock from `previous`.
  void step_back(const Timed& record, LogTime previous);
  // Counts the interval between two records in order, `offset` the later:
  // the records a step back left within earlier times, and, when the later
  // is `whole` (complete), the rhythm and holes since the last complete one.
  void note_interval(LogTime previous, LogTime time, std::uint64_t offset, bool whole);
  // Lists a hole from `from` to `to`, weighed at `interval`.
  void note_hole(LogTime from, LogTime to, std::uint64_t offset, std::uint32_t interval);
  // Judges the stretches waiting for the rhythm after them: the last at
  // `after`, the others alone. Called with some waiting.
  void resolve_pending(std::uint32_t after);

  bool have_order_ = false;  // a record was accepted in order
  // One whole record is held, after one in order and not before it, and no
  // watcher waits: a whole record at or after it only moves the order on
  // (and counts the interval, when intervals are counted).
  bool plain_order_ = false;
  LogTime order_time_ = 0;  // the time of the last record in order
  // The first and last complete record's time, in or out of order, until a
  // record in order gives the span (the usual path never sees them).
  LogTime any_first_time_ = 0;
  LogTime any_last_time_ = 0;
  std::array<Timed, 2> held_{};
  std::size_t held_count_ = 0;

  // The time lost to skips: the intervals between records in order, and
  // the listed skip that waits for the time of the record after it.
  static constexpr std::size_t no_skip = listed_problems;
  IntervalHistogram intervals_;
  std::size_t awaiting_after_ = no_skip;
  // The last complete record in order, since the last skip, when
  // intervals are counted (nothing else reads it).
  bool have_whole_ = false;
  LogTime whole_time_ = 0;
  bool after_skip_ = false;  // no record accepted since the last skip

  // Holes: the log's rhythm here, and the long stretches that wait for the
  // rhythm after them (a stretch where the interval changes is no hole).
  struct Stretch {
    LogTime from = 0, to = 0;
    std::uint64_t offset = 0;
    std::uint32_t before = 0;  // the rhythm before it
  };
  Rhythm rhythm_;
  // Judges a stretch that has no rhythm after it: by the rhythm before it,
  // or with none on either side (a log of a few scattered records), as a
  // hole only beyond hole_without_rhythm.
  void judge_alone(const Stretch& stretch);
  std::array<Stretch, 4> pending_{};
  std::size_t pending_count_ = 0;
  // The listed step back whose shared records are being counted, while
  // the records' times are no later than `step_until_`.
  std::size_t counting_step_ = no_skip;
  LogTime step_until_ = 0;
};

}  // namespace airtally
