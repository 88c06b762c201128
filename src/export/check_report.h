// kxtool check's findings on one log, and the report of them as text or
// NDJSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "log/log_walk.h"
#include "log/generation.h"

namespace airtally {

// What can be wrong in a log.
enum class ProblemKind {
  odd_length,      // a length field other than 68
  cut_length,      // the log ends inside a length field
  cut_time,        // the log ends inside a time field
  cut_body,        // the log ends inside a body
  time_backwards,  // a record time earlier than the one before it, which the next ones follow
  time_out_of_order,  // one record's time out of the order of those around it
  skipped,         // resync: bytes passed over that hold no whole record
};

// One problem, at the byte offset of the record it was found in.
struct Problem {
  ProblemKind kind = ProblemKind::odd_length;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;     // odd_length, cut_body: the length field
  std::uint32_t body_size = 0;  // odd_length, cut_body: the body size it gives
  std::uint64_t left_over = 0;  // cut_*: the bytes of the record that the log holds; skipped: the bytes
  bool to_end = false;          // skipped: they run to the log's end
  LogTime time = 0;             // time_*: the record's time
  LogTime previous = 0;         // time_*: the time of the record in order before it
  LogTime next = 0;             // time_out_of_order: the time of the record after it
  bool has_previous = true;     // time_out_of_order: false for the log's first record
};

// Told of each complete record that the check finds in the log's order
// (outliers left out), in log order: what gaps and spans are worked out from.
class InOrderWatcher {
 public:
  virtual void in_order(std::uint64_t offset, LogTime time) = 0;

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
// order goes on from it. The first record waits for two more times.
class LogCheck {
 public:
  static constexpr std::size_t listed_problems = 1000;

  void add(const WalkStep& step) {
    // The usual record, whole (so neither cut nor skipped) after a whole
    // one in order, takes the held record into the order and is held.
    Timed& held = held_[0];
    if (plain_order_ && step.outcome == ReadOutcome::complete && step.length == 68 && step.time >= held.time)
        [[likely]] {
      order_time_ = last_time = held.time;
      held.offset = step.offset;
      held.time = step.time;
      ++complete;
      return;
    }
    add_unusual(step);
    plain_order_ = held_count_ == 1 && held.complete && has_span && watcher == nullptr && held.time >= order_time_;
  }
  // Judges the records still held; a second call does nothing.
  void finish();

  std::uint64_t complete = 0;  // records complete
  bool has_span = false;       // a complete record was found in order
  LogTime first_time = 0;      // the first and last complete record's time in order
  LogTime last_time = 0;
  std::uint64_t problem_count = 0;
  std::size_t listed = 0;
  std::array<Problem, listed_problems> problems;
  InOrderWatcher* watcher = nullptr;  // told of the records in order, when set

 private:
  // A record with a time read in full, waiting for the verdict on it.
  struct Timed {
    std::uint64_t offset = 0;
    LogTime time = 0;
    bool complete = false;
  };

  void add_unusual(const WalkStep& step);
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

  bool have_order_ = false;  // a record was accepted in order
  // One whole record is held, after one in order and not before it, and no
  // watcher waits: a whole record at or after it only moves the order on.
  bool plain_order_ = false;
  LogTime order_time_ = 0;   // the time of the last record in order
  std::array<Timed, 2> held_{};
  std::size_t held_count_ = 0;
};

// What a problem is, as the report words it after its offset ("length 70
// (a body of 66 bytes, not 64)").
std::string describe(const Problem& problem);

// The problem's kind as NDJSON names it ("odd_length").
std::string_view problem_kind_name(ProblemKind kind);

// The report of one log: a summary line that starts with the log's name
// (control characters escaped), then one line per listed problem.
// `generation` is the log's, once a time was read in full.
std::string check_text(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

// The same as one JSON object on one line.
std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

// The line of a log that could not be read: "NAME: cannot open: REASON"
// (or "cannot read"), as text or as a JSON object with the per-log keys.
std::string unreadable_text(std::string_view name, bool opened, std::string_view reason);
std::string unreadable_ndjson(std::string_view name, bool opened, std::string_view reason);

}  // namespace airtally
