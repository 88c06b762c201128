// The time each record covers: the time to its log's next record, at most
// the log's usual interval; the last record, and one whose next record's
// time is not later than its own, its usual interval. The usual interval
// is known only at the log's end, so a row keeps its records' times to
// the next record (a few distinct ones in a row of one rhythm) until then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "log/log_record.h"

namespace airtally {

// The longest time to the next record that can be shorter than a usual
// interval: intervals past a week count in no log's usual one.
inline constexpr std::uint32_t longest_counted_interval = 7 * 86400;

// The seconds that a record at `time` covers, its log's next record at
// `next` (none: the last), the log's usual interval `interval`: the plain
// rule, which the tallies below are held to.
inline std::uint64_t record_cover(LogTime time, std::optional<LogTime> next, std::uint32_t interval) {
  if (!next || *next <= time) return interval;
  return std::min<std::uint64_t>(*next - time, interval);
}

// A row's records of the log being read whose next record came within a
// week, by their time to it; the row's other records of the log cover the
// whole interval.
class CoverTally {
 public:
  // A record whose next record came `gap` seconds later (1 to a week).
  void note(std::uint32_t gap) {
    ++tallied_;
    if (last_ < gaps_.size() && gaps_[last_].first == gap) [[likely]] {
      ++gaps_[last_].second;
      return;
    }
    note_new(gap);
  }
  // The seconds that `records` records of the log in the row cover (those
  // noted among them), at `interval` seconds at most each.
  std::uint64_t seconds(std::uint64_t records, std::uint32_t interval) const {
    std::uint64_t covered = (records - tallied_) * interval;
    for (const auto& [gap, count] : gaps_) covered += count * std::min(gap, interval);
    return covered;
  }
  // Forgets the log's records, keeping the room for the next log's.
  void clear() {
    gaps_.clear();
    last_ = 0;
    tallied_ = 0;
  }

 private:
  void note_new(std::uint32_t gap) {
    for (last_ = 0; last_ < gaps_.size(); ++last_)
      if (gaps_[last_].first == gap) {
        ++gaps_[last_].second;
        return;
      }
    gaps_.emplace_back(gap, 1);
  }

  std::vector<std::pair<std::uint32_t, std::uint64_t>> gaps_;  // time to the next record, records
  std::size_t last_ = 0;                                       // the gap noted last
  std::uint64_t tallied_ = 0;
};

// The record of the log being read whose next record is not yet read: its
// row's tally, told the time to the next one when it comes.
class PendingCover {
 public:
  // A record at `time` in the row of `tally` (none: a record in no row,
  // outside the range, which still ends the one before).
  void next(LogTime time, CoverTally* tally) {
    if (tally_ != nullptr && time > time_ && time - time_ <= longest_counted_interval) tally_->note(time - time_);
    tally_ = tally;
    time_ = time;
  }
  // The log has ended: its last record covers the whole interval.
  void end_log() { tally_ = nullptr; }

 private:
  CoverTally* tally_ = nullptr;
  LogTime time_ = 0;
};

// The seconds a row can hold: its records' covered time at most its length.
inline std::uint64_t at_most(std::uint64_t covered, std::uint64_t length) {
  return std::min(covered, length);
}

}  // namespace airtally
