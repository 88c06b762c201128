// Records summed per calendar period (hour, day, week, month, year, in UTC
// or a time zone), per log, or per hour of the day or day of the week over all days (the
// profiles): the exact 64-bit sums of the counters as dump shows them, one
// entry per period that holds a record (a fixed 24 or 7 for a profile), so
// that memory grows with the periods or days and never with the records.
// Each row also learns the time its records cover (sum --per): each
// record the time to its log's next one, at most the log's usual interval
// (record_cover.h), and the row at most its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/record_cover.h"
#include "log/counters.h"
#include "log/log_record.h"
#include "log/time_zone.h"
#include "log/utc_calendar.h"

namespace airtally {

// What the records are summed by.
enum class Period { hour, day, week, month, year, log };

// "hour", "day", "week", "month", "year", "log".
std::string_view period_name(Period period);
// The period of a name as period_name gives it; nothing for any other text.
std::optional<Period> period_named(std::string_view name);

// A period's first second and the first second after it (UTC), in seconds
// since 1970; the end can lie past the log's 32-bit times.
struct PeriodBounds {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The calendar period of `period` (not `log`) that holds `time`: hours and
// days from midnight UTC, weeks from Monday, calendar months and years.
PeriodBounds period_bounds(Period period, LogTime time);
// The same in `zone`'s calendar: its clock's hours (the hour repeated in
// autumn is two), its days of 23, 24 or 25 hours, weeks from its Monday,
// its months and years. UTC gives what the one above gives.
PeriodBounds period_bounds(Period period, LogTime time, const TimeZone& zone);

// The time that a row's records cover, worked out log by log: each log's
// records in the row (told by the row's record count at the log's end
// less its count when the log first reached the row, so that adding a
// record costs nothing more), those tallied by their time to the next
// record, settled at the log's usual interval, known at its end. A log
// with no usual interval (one record, or none within a week of the next)
// leaves its records unsettled until the end of the run, when they take
// the usual interval of all the logs.
struct Coverage {
  std::uint64_t covered = 0;    // seconds settled, each log's at most the row's length
  std::uint64_t claimed = 0;    // the same before each log's cap
  std::uint64_t unsettled = 0;  // records of logs that had no usual interval
  CoverTally tally;             // the log being read's records by their time to the next

  // A log's `records` in the row, at `interval` seconds at most each (0:
  // unknown), at most `length` in all; its tally is then cleared for the
  // next log.
  void end_log(std::uint64_t records, std::uint32_t interval, std::uint64_t length = UINT64_MAX) {
    if (interval != 0)
      settle(tally.seconds(records, interval), length);
    else
      unsettled += records;
    tally.clear();
  }
  // A log's `seconds` in the row, at most `length`.
  void settle(std::uint64_t seconds, std::uint64_t length) {
    claimed += seconds;
    covered += at_most(seconds, length);
  }
  // The unsettled records at the run's usual interval (0: none known, so
  // they cover nothing).
  void end_run(std::uint32_t interval) {
    claimed += unsettled * interval;
    covered += unsettled * interval;
    unsettled = 0;
  }
};

// One period's row: its bounds and its sums, every counter as the log
// holds it.
struct PeriodRow {
  PeriodBounds bounds;
  CounterSums sums;
  std::uint64_t covered = 0;  // the seconds its records cover, at most its length, once the run has ended
  std::uint64_t claimed = 0;  // the same before the cap: more than its length where the clock went back

  std::uint64_t length() const { return static_cast<std::uint64_t>(bounds.end - bounds.start); }
};

// Records summed into the calendar periods that hold them, in UTC or in
// `zone` (which must outlive the totals). A record's period is nearly
// always the last record's, which `add` checks first; any other is looked
// up (or made) by its start.
class PeriodTotals {
 public:
  explicit PeriodTotals(Period period, const TimeZone& zone = utc_zone()) : period_(period), zone_(&zone) {}

  void add(LogTime time, const RecordBuffer& body) {
    // last_ is only ever a period that the log being read has reached.
    if (last_ != nullptr && time >= last_->row.bounds.start && time < last_->row.bounds.end) [[likely]] {
      last_->row.sums.add(body);
      return;
    }
    add_elsewhere(time, body);
  }
  // The same without the check of the last period: every record looked up.
  // The plain twin that the tests hold `add` to.
  void add_by_lookup(LogTime time, const RecordBuffer& body);
  // `add` for a record whose covered time counts (sum --per): its time
  // ends the time the record before it covers.
  void add_timed(LogTime time, const RecordBuffer& body) {
    add(time, body);
    pending_.next(time, &last_->cover.tally);
  }
  // A record of the log outside the range: in no row, it ends the time
  // that the record before it covers.
  void pass(LogTime time) { pending_.next(time, nullptr); }

  // Adds the records of a row of the same period.
  void add(const PeriodRow& row);
  // Adds an hour's records at once, `sums` of those of the UTC hour that
  // starts at `hour_start`, to the period that holds the hour's start: the
  // same as adding each of them, as every period is made of whole hours.
  // They are the log `log`'s (any number, the same for all its hours),
  // covering `covered` seconds (none: a log with no usual interval,
  // settled at the run's end), each log's at most the period's length once
  // all are added; hours are never mixed with `add` and end_log for one log.
  void add_hour(std::int64_t hour_start, const CounterSums& sums, std::optional<std::uint64_t> covered = {},
                std::uint64_t log = 0);

  // The log being read has ended, its usual interval `interval` (0: none):
  // its records settle into the covered time of the periods they are in.
  void end_log(std::uint32_t interval);
  // Every log is read; `interval` is the usual one of all of them, for the
  // records of logs that had none.
  void end_run(std::uint32_t interval);

  Period period() const { return period_; }
  std::size_t size() const { return periods_.size(); }
  // The periods that hold records, in time order.
  std::vector<PeriodRow> rows() const;

 private:
  struct Entry {
    PeriodRow row;
    Coverage cover;
    std::uint64_t log = 0;                               // the last log to reach it, counted from 1
    std::uint64_t mark = 0;                              // its records before that log reached it
    std::map<std::uint64_t, std::uint64_t> hour_claims;  // add_hour's seconds by log, capped in rows()
  };
  void add_elsewhere(LogTime time, const RecordBuffer& body);
  // Notes that the log being read reaches `entry`, before adding to it.
  void reach(Entry& entry) {
    if (entry.log == log_) return;
    entry.log = log_;
    entry.mark = entry.row.sums.records;
    reached_.push_back(&entry);
  }

  Period period_;
  const TimeZone* zone_;
  std::map<std::int64_t, Entry> periods_;  // by start; nodes stay put, so `last_` stays valid
  Entry* last_ = nullptr;
  PendingCover pending_;         // the last timed record of the log being read
  std::uint64_t log_ = 1;        // the log being read
  std::vector<Entry*> reached_;  // the periods that the log being read has records in
};

// What a profile sums the records of all days by: the hour of the day
// (24 slots, 00 to 23) or the day of the week (7, Monday to Sunday).
enum class Profile { hour_of_day, weekday };

// "hour-of-day", "weekday".
std::string_view profile_name(Profile profile);
// The profile of a name as profile_name gives it; nothing for any other text.
std::optional<Profile> profile_named(std::string_view name);

// What sum's rows are: periods, or the slots of a profile.
using SumBy = std::variant<Period, Profile>;
// A profile's slots: 24 or 7.
constexpr std::size_t profile_slots(Profile profile) {
  return profile == Profile::hour_of_day ? 24 : 7;
}

// One slot of a profile: which it is, on how many distinct days it holds
// records, and the sums of those records.
struct ProfileRow {
  Profile profile = Profile::hour_of_day;
  int slot = 0;  // the hour 0-23, or the weekday 0-6 from Monday
  std::uint64_t days = 0;
  CounterSums sums;
  std::uint64_t covered = 0;  // the seconds its records cover, once the run has ended
  std::uint64_t claimed = 0;  // the same: a slot of many days is capped nowhere
};

// Records summed into the slots of a profile, by the day, hour and weekday
// of each record's time in UTC or in `zone` (which must outlive the
// totals); a ZoneCursor keeps the offset of the last record's span, so
// that a record's slot needs no search. A slot's days are counted
// exactly in any order of the records: one bit per day (per day and hour
// for hour-of-day) over every date a 32-bit time can fall on, set when a
// record first lands on it: about 6 KB for weekday and 150 KB for
// hour-of-day, taken once, whatever the records. A record's day (and hour)
// is nearly always the last record's, which `add` checks first.
class ProfileTotals {
 public:
  explicit ProfileTotals(Profile profile, const TimeZone& zone = utc_zone());

  void add(LogTime time, const RecordBuffer& body) { add_at(time, body); }
  // `add` for a record whose covered time counts, and a record outside the
  // range, as PeriodTotals' add_timed and pass.
  void add_timed(LogTime time, const RecordBuffer& body) { pending_.next(time, &cover_[add_at(time, body)].tally); }
  void pass(LogTime time) { pending_.next(time, nullptr); }
  // The same without the check of the last record's day: every record's
  // day looked up, and its slot from the zone's own day_slot. The plain
  // twin that the tests hold `add` to.
  void add_by_lookup(LogTime time, const RecordBuffer& body);
  // Adds an hour's records at once, `sums` of those of the UTC hour that
  // starts at `hour_start`, to the slot and day of the hour's start; their
  // covered time settled at once, as PeriodTotals::add_hour does.
  void add_hour(std::int64_t hour_start, const CounterSums& sums, std::optional<std::uint64_t> covered = {},
                std::uint64_t log = 0);

  // As PeriodTotals' end_log and end_run, for the slots.
  void end_log(std::uint32_t interval) {
    pending_.end_log();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      cover_[i].end_log(slots_[i].sums.records - marks_[i], interval);
      marks_[i] = slots_[i].sums.records;
    }
  }
  void end_run(std::uint32_t interval) {
    for (Coverage& cover : cover_) cover.end_run(interval);
  }

  Profile profile() const { return profile_; }
  // Every slot of the profile, in order (00 to 23, Monday to Sunday), those
  // with no record too, so that a profile always has the same rows.
  std::vector<ProfileRow> rows() const;

 private:
  // The first and last day numbers that the bits cover: every UTC date of
  // a 32-bit time, and one more each side for dates of a zone off UTC.
  static constexpr std::int64_t first_day = -1;
  static constexpr std::int64_t last_day = 0xFFFFFFFFLL / 86400 + 1;

  // Adds the record to its slot, which it returns.
  std::size_t add_at(LogTime time, const RecordBuffer& body) {
    const DaySlot at = cursor_.day_slot(time);
    const std::size_t key = key_of(at);
    const std::size_t slot = slot_of(at);
    if (key != last_key_) [[unlikely]] {
      note_day(key, slot);
      last_key_ = key;
    }
    slots_[slot].sums.add(body);
    return slot;
  }

  std::size_t key_of(const DaySlot& at) const {
    const std::int64_t day = at.day < first_day ? first_day : at.day > last_day ? last_day : at.day;
    const auto index = static_cast<std::size_t>(day - first_day);
    return profile_ == Profile::hour_of_day ? index * 24 + static_cast<std::size_t>(at.hour) : index;
  }
  std::size_t slot_of(const DaySlot& at) const {
    return static_cast<std::size_t>(profile_ == Profile::hour_of_day ? at.hour : at.weekday);
  }
  // Counts the key's day for its slot, once.
  void note_day(std::size_t key, std::size_t slot) {
    std::uint64_t& word = seen_[key / 64];
    const std::uint64_t bit = std::uint64_t{1} << (key % 64);
    if ((word & bit) == 0) ++slots_[slot].days;
    word |= bit;
  }

  Profile profile_;
  const TimeZone* zone_;
  ZoneCursor cursor_;
  std::array<ProfileRow, 24> slots_{};  // the first profile_slots(profile_) in use
  std::array<Coverage, 24> cover_{};
  std::array<std::uint64_t, 24> marks_{};  // each slot's records when the log being read began
  PendingCover pending_;                   // the last timed record of the log being read
  std::vector<std::uint64_t> seen_;        // a bit per key: the days that hold records
  std::size_t last_key_ = SIZE_MAX;        // the last record's key
};

// One log's row for --by log: its name as given and the sums and times of
// its records.
struct LogRow {
  std::string name;
  LogSums sums;
  std::uint64_t covered = 0;  // the seconds its records cover, at most its span and one interval
  std::uint64_t claimed = 0;  // the same before the cap

  // Settles the row's covered time: `claimed` seconds, the log's usual
  // interval (or the run's) `interval`.
  void settle(std::uint64_t claimed_seconds, std::uint32_t interval) {
    claimed = claimed_seconds;
    covered = sums.records == 0 ? 0 : at_most(claimed, std::uint64_t{sums.last} - sums.first + interval);
  }
};

// What --top ranks rows by: a counter's sum, or its sum per second of the
// time the row covers (sum --per; a row that covers none ranks last).
enum class RankBy { sum, average };

// The `n` rows with the largest `counter` sums (or averages), largest
// first; rows of equal sums keep their order (time order, a profile's slot
// order, or the order logs were given).
template <typename Row>
std::vector<Row> top_rows(std::vector<Row> rows, std::size_t n, Counter counter, RankBy by = RankBy::sum);

// The same by sorting every row with a comparison that names the tie
// order outright: the plain twin that the tests hold top_rows to.
template <typename Row>
std::vector<Row> top_rows_by_sorting(std::vector<Row> rows, std::size_t n, Counter counter, RankBy by = RankBy::sum);

extern template std::vector<PeriodRow> top_rows(std::vector<PeriodRow>, std::size_t, Counter, RankBy);
extern template std::vector<LogRow> top_rows(std::vector<LogRow>, std::size_t, Counter, RankBy);
extern template std::vector<ProfileRow> top_rows(std::vector<ProfileRow>, std::size_t, Counter, RankBy);
extern template std::vector<PeriodRow> top_rows_by_sorting(std::vector<PeriodRow>, std::size_t, Counter, RankBy);
extern template std::vector<LogRow> top_rows_by_sorting(std::vector<LogRow>, std::size_t, Counter, RankBy);
extern template std::vector<ProfileRow> top_rows_by_sorting(std::vector<ProfileRow>, std::size_t, Counter, RankBy);

}  // namespace airtally
