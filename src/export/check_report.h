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
  time_backwards,  // a record time earlier than the one before it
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
  LogTime time = 0;             // time_backwards: the record's time
  LogTime previous = 0;         // time_backwards: the time before it
};

// The findings on one log, fed one walk step at a time. The first
// listed_problems problems are kept; the rest are counted. Memory stays the
// same whatever the log's size.
class LogCheck {
 public:
  static constexpr std::size_t listed_problems = 1000;

  void add(const WalkStep& step) {
    // The usual record, whole (so neither cut nor skipped) and in order
    // after another, only moves the span on.
    if (step.outcome == ReadOutcome::complete && step.length == 68 && complete != 0 &&
        step.time >= previous_time_) [[likely]] {
      previous_time_ = last_time = step.time;
      ++complete;
      return;
    }
    add_unusual(step);
  }

  std::uint64_t complete = 0;  // records complete
  LogTime first_time = 0;      // the first and last complete record's time
  LogTime last_time = 0;
  std::uint64_t problem_count = 0;
  std::size_t listed = 0;
  std::array<Problem, listed_problems> problems;

 private:
  void add_unusual(const WalkStep& step);
  void note(const Problem& problem);
  bool have_previous_ = false;
  LogTime previous_time_ = 0;
};

// The report of one log: a summary line that starts with the log's name,
// then one line per listed problem.
// `generation` is the log's, once a time was read in full.
std::string check_text(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

// The same as one JSON object on one line.
std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

}  // namespace airtally
