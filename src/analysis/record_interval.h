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
class IntervalHistogram {
 public:
  // Counts the interval from `previous` to `time`; a time that does not
  // come after `previous`, or an interval longer than a week, counts nowhere.
  void note(LogTime previous, LogTime time) {
    if (time <= previous) return;
    const std::uint32_t interval = time - previous;
    for (std::size_t i = 0; i < bucket_ladder.size(); ++i)
      if (interval <= bucket_ladder[i]) {
        ++counts_[i];
        sums_[i] += interval;
        return;
      }
  }

  // The most common interval as a ladder width (the finer of a tie); 0
  // when none was counted.
  std::uint32_t most_common() const {
    const auto most = std::max_element(counts_.begin(), counts_.end());
    return *most == 0 ? 0 : bucket_ladder[static_cast<std::size_t>(most - counts_.begin())];
  }

  // The usual interval itself: the mean, to the second, of the intervals
  // that the most common width holds (120 for records two minutes apart,
  // where most_common says 300); 0 when none was counted. What a stretch
  // with no record is weighed against: how many records were due in it.
  std::uint32_t usual() const {
    const auto most = static_cast<std::size_t>(std::max_element(counts_.begin(), counts_.end()) - counts_.begin());
    if (counts_[most] == 0) return 0;
    return static_cast<std::uint32_t>((sums_[most] + counts_[most] / 2) / counts_[most]);
  }

 private:
  std::array<std::uint64_t, bucket_ladder.size()> counts_{};
  std::array<std::uint64_t, bucket_ladder.size()> sums_{};  // the seconds of the intervals counted
};

}  // namespace airtally
