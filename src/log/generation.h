// A log's generation: whether it reports the overwritten and too-old byte
// counters, decided by the first time read in full from it.
#pragma once

#include <string_view>

#include "log/counters.h"
#include "log/log_record.h"
#include "log/time_base.h"

namespace airtally {

// Current logs (first time after 6 March 1992 00:00 local standard time)
// report every counter; early ones leave the overwritten and too-old bytes
// out.
enum class LogGeneration { early, current };

// "current" or "early", as the rows and the reports name it.
constexpr std::string_view generation_name(LogGeneration generation) {
  return generation == LogGeneration::current ? "current" : "early";
}

// Whether logs of `generation` report `counter`.
constexpr bool reports(LogGeneration generation, Counter counter) {
  return generation == LogGeneration::current ||
         (counter != Counter::bytes_overwritten && counter != Counter::bytes_too_old);
}

// Whether the totals of a log of `generation` count `counter`: every
// counter the log reports but `reserved`.
constexpr bool counts(LogGeneration generation, Counter counter) {
  return counter != Counter::reserved && reports(generation, counter);
}

// The first time read in full from a log: the time of the first read whose
// length and time fields arrived whole, whatever became of its body.
class FirstTime {
 public:
  // Notes one read; true for the read that gives the first time.
  bool note(ReadOutcome outcome, LogTime time) {
    if (seen_ || outcome == ReadOutcome::no_record) return false;
    seen_ = true;
    time_ = time;
    return true;
  }
  bool seen() const { return seen_; }
  LogTime time() const { return time_; }

 private:
  bool seen_ = false;
  LogTime time_ = 0;
};

// The generation of a log by its first time read in full; current when no
// time was read.
inline LogGeneration generation_of(const FirstTime& first, TimeBase& time_base) {
  if (!first.seen()) return LogGeneration::current;
  return time_base.is_current_generation(first.time()) ? LogGeneration::current : LogGeneration::early;
}

}  // namespace airtally
