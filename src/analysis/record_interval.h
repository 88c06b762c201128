// The round widths of time that charts bucket records by and that the
// interval between records is told in, and the count of the intervals
// seen, by which plot chooses its finest bucket and check its gap length.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "log/log_record.h"

namespace airtally {

// The round bucket widths, each a whole multiple of the one before, so that
// buckets of one width merge exactly into buckets of the next.
inline constexpr std::array<std::uint32_t, 10> bucket_ladder = {60,    300,   900,   1800,  3600,
                                                                10800, 21600, 43200, 86400, 604800};

// The intervals between records that follow each other in a log, counted
// by the smallest ladder width that holds each: the records' own rhythm.
// A log keeps one rhythm for long stretches, so a run of equal intervals
// is counted as it ends: each interval of it costs a compare.
class IntervalHistogram {
 public:
  using Counts = std::array<std::uint64_t, bucket_ladder.size()>;
  // What the histogram holds at each ladder width: how many intervals,
  // and their seconds. Histograms of several logs add up width by width
  // into the histogram of all their intervals, with the same usual().
  struct Figures {
    Counts counts{};
    Counts seconds{};
  };

  // Counts the interval from `previous` to `time`; a time that does not
  // come after `previous`, or an interval longer than a week, counts nowhere.
  void note(LogTime previous, LogTime time) {
    if (time <= previous) return;
    const std::uint32_t interval = time - previous;
    if (interval == run_interval_) [[likely]] {
      ++run_;
      return;
    }
    add(run_interval_, run_, counts_, sums_);
    run_interval_ = interval;
    run_ = 1;
  }

  // Adds `count` intervals of `seconds` seconds in all at the width
  // bucket_ladder[index] (past the ladder, nowhere): figures kept from
  // another histogram.
  void add_figures(std::size_t index, std::uint64_t count, std::uint64_t seconds) {
    if (index >= bucket_ladder.size()) return;
    counts_[index] += count;
    sums_[index] += seconds;
  }

  // The figures at every width, the run not yet counted included.
  Figures figures() const {
    Figures f{counts_, sums_};
    add(run_interval_, run_, f.counts, f.seconds);
    return f;
  }

  // The most common interval as a ladder width (the finer of a tie); 0
  // when none was counted.
  std::uint32_t most_common() const {
    const Width most = most_common_width();
    return most.count == 0 ? 0 : bucket_ladder[most.index];
  }

  // The usual interval itself: the mean, to the second, of the intervals
  // that the most common width holds (120 for records two minutes apart,
  // where most_common says 300); 0 when none was counted. What a stretch
  // with no record is weighed against: how many records were due in it.
  std::uint32_t usual() const {
    const Width most = most_common_width();
    return most.count == 0 ? 0 : static_cast<std::uint32_t>((most.seconds + most.count / 2) / most.count);
  }

 private:
  struct Width {
    std::size_t index = 0;
    std::uint64_t count = 0, seconds = 0;
  };

  // Counts `times` intervals of `interval` seconds in `counts` and `sums`.
  static void add(std::uint32_t interval, std::uint64_t times, Counts& counts, Counts& sums) {
    for (std::size_t i = 0; i < bucket_ladder.size(); ++i)
      if (interval <= bucket_ladder[i]) {
        counts[i] += times;
        sums[i] += times * interval;
        return;
      }
  }

  // The width that holds the most intervals (the finer of a tie), the run
  // not yet counted included.
  Width most_common_width() const {
    Counts counts = counts_, sums = sums_;
    add(run_interval_, run_, counts, sums);
    const auto most = static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return {most, counts[most], sums[most]};
  }

  Counts counts_{};
  Counts sums_{};  // the seconds of the intervals counted
  // The run of equal intervals that the last ones make, not yet counted.
  std::uint32_t run_interval_ = 0;
  std::uint64_t run_ = 0;
};

// The interval a log keeps at one place in it: the last interval close to
// the one before it (within a quarter of the larger), so that one long
// stretch, or one record late, does not set it. A stretch with no record is
// weighed against the rhythm on either side of it, so that a log whose
// interval changes (60 s, then 1 s) shows no hole where it changes.
struct Rhythm {
  std::uint32_t interval = 0;  // 0 until two close intervals were seen
  std::uint32_t last = 0;      // the interval before, 0 at the start

  // Takes the next interval; true when it sets the rhythm (is close to the
  // one before it).
  bool note(std::uint32_t seconds) {
    const std::uint32_t larger = std::max(seconds, last);
    const std::uint32_t smaller = std::min(seconds, last);
    const bool close = smaller > 0 && std::uint64_t{larger - smaller} * 4 <= larger;
    last = seconds;
    if (close) interval = seconds;
    return close;
  }
};

// How many of a log's usual stretches between records make a hole: a
// stretch with no record longer than this many intervals.
inline constexpr std::uint32_t hole_intervals = 3;

// A stretch with no rhythm on either side of it (a log of a few scattered
// records) is a hole when longer than this.
inline constexpr std::uint32_t hole_without_rhythm = 3600;

// Whether a stretch of `seconds` with no record, in a log `interval`
// seconds apart, is a hole: longer than hole_intervals of them, or a day or
// more with a record missing (a daily log that skips a day).
inline bool is_hole(std::uint64_t seconds, std::uint32_t interval);

// The records that a stretch of `seconds` with no record would have held at
// `interval` seconds apart: the intervals it spans, less the one that
// closes on the record after it; 0 when the interval is not known.
inline std::uint64_t records_due(std::uint64_t seconds, std::uint32_t interval) {
  if (interval == 0) return 0;
  const std::uint64_t intervals = (seconds + interval / 2) / interval;
  return intervals > 0 ? intervals - 1 : 0;
}

inline bool is_hole(std::uint64_t seconds, std::uint32_t interval) {
  constexpr std::uint64_t day = 86400;
  return interval != 0 &&
         (seconds > std::uint64_t{hole_intervals} * interval || (seconds >= day && records_due(seconds, interval) > 0));
}

}  // namespace airtally
