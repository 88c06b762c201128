// Synthetic archives read back with the core's reader: their records, the
// counters' rules, the day's rhythm, the differences between days (none
// repeating, however the days are made), the zone whose clock the rhythm
// follows, and the same bytes for the same options however they are asked for.
#include "log_gen/synthetic_log.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "log/utc_calendar.h"
#include "log/zone_database.h"

namespace airtally::log_gen {
namespace {

constexpr LogTime day_seconds = 86400;
constexpr LogTime jan_1_1993 = 725846400;

struct ReadBack {
  std::vector<SyntheticRecord> records;
  std::size_t incomplete = 0;  // reads that were not complete records
};

ReadBack read_back(const Bytes& log) {
  ReadBack back;
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  LogTime time = 0;
  RecordBuffer body{};
  for (;;) {
    const std::uint64_t before = stream->position();
    const ReadOutcome outcome = read_record(*stream, time, body);
    if (outcome == ReadOutcome::complete)
      back.records.push_back({time, decode_counter_block(body)});
    else if (stream->position() == before)
      break;  // nothing left
    else
      ++back.incomplete;
  }
  return back;
}

// A year from 1 January 1993 (a Friday), one record every 15 minutes.
SyntheticLogOptions year_options(bool steady, std::uint64_t seed = 0) {
  SyntheticLogOptions o;
  o.start = jan_1_1993;
  o.interval = 900;
  o.seed = seed;
  o.steady = steady;
  return o;
}
constexpr std::size_t year_records = 365 * 96;

std::string describe(const SyntheticLogOptions& o) {
  return "start " + std::to_string(o.start) + ", interval " + std::to_string(o.interval) + ", seed " +
         std::to_string(o.seed) + (o.steady ? ", steady" : "");
}

TEST(SyntheticLog, RecordsAreCompleteAndOneIntervalApart) {
  SyntheticLogOptions mid_day;
  mid_day.start = 705837600 + 17;  // 1992-05-14T10:00:17Z
  mid_day.interval = 7;
  SyntheticLogOptions far;
  far.start = 4000000000u;
  far.interval = 3600;
  far.seed = 99;
  for (const SyntheticLogOptions& o : {SyntheticLogOptions{}, mid_day, far, year_options(true)}) {
    SCOPED_TRACE(describe(o));
    const std::size_t records = 5000;
    const Bytes log = synthetic_log(records, o);
    EXPECT_EQ(log.size(), records * 70);
    const ReadBack back = read_back(log);
    EXPECT_EQ(back.incomplete, 0u);
    ASSERT_EQ(back.records.size(), records);
    for (std::size_t i = 0; i < records; ++i)
      ASSERT_EQ(back.records[i].time, o.start + static_cast<LogTime>(i) * o.interval) << "record " << i;
  }
}

TEST(SyntheticLog, SameOptionsSameBytesHoweverTheRecordsAreAskedFor) {
  for (const SyntheticLogOptions& o : {year_options(false), year_options(true), year_options(false, 12345)}) {
    SCOPED_TRACE(describe(o));
    const Bytes whole = synthetic_log(3000, o);
    EXPECT_EQ(synthetic_log(3000, o), whole);
    // In blocks of uneven sizes, as a streaming writer asks for them.
    SyntheticLog log(o);
    Bytes pieces;
    for (std::size_t size : {1u, 0u, 2u, 997u, 1000u, 1000u}) log.append(pieces, size);
    EXPECT_EQ(pieces, whole);
  }
}

TEST(SyntheticLog, DifferentSeedsGiveDifferentLogs) {
  for (bool steady : {false, true}) {
    SCOPED_TRACE(steady ? "steady" : "varied");
    std::set<Bytes> logs;
    for (std::uint64_t seed : {0u, 1u, 2u, 3u, 1000u}) logs.insert(synthetic_log(500, year_options(steady, seed)));
    EXPECT_EQ(logs.size(), 5u);
  }
}

// What was requested is what was transmitted plus every loss, the logged
// ones and at most 511 bytes lost without a counter; and the other
// counters stay in their ranges.
TEST(SyntheticLog, CountersAreConsistent) {
  for (const SyntheticLogOptions& o : {year_options(false), year_options(true), year_options(false, 7)}) {
    SCOPED_TRACE(describe(o));
    std::size_t with_losses = 0;
    for (const SyntheticRecord& r : read_back(synthetic_log(year_records, o)).records) {
      const CounterBlock& c = r.counters;
      SCOPED_TRACE("record at " + std::to_string(r.time));
      const std::uint64_t logged = std::uint64_t{c[Counter::bytes_overwritten]} + c[Counter::bytes_too_old] +
                                   c[Counter::bytes_pfh_error] + c[Counter::bytes_fopen_error] +
                                   c[Counter::bytes_ended];
      const std::uint64_t accounted = logged + c[Counter::bytes_transmitted];
      ASSERT_LE(accounted, c[Counter::bytes_requested]);
      ASSERT_LT(c[Counter::bytes_requested] - accounted, 512u);
      ASSERT_GT(c[Counter::bytes_requested], 0u);
      with_losses += logged > 0;
      ASSERT_LE(c[Counter::end_cmds], c[Counter::start_cmds]);
      ASSERT_LE(c[Counter::start_cmds], c[Counter::end_cmds] + 1);
      ASSERT_LT(c[Counter::no_first], 3u);
      ASSERT_LT(c[Counter::no_second], 2u);
      ASSERT_LT(c[Counter::no_third], 2u);
      ASSERT_EQ(c[Counter::reserved], 0u);
      ASSERT_GE(c[Counter::dir_bytes_transmitted], 300 * c[Counter::dir_requests]);
      ASSERT_LT(c[Counter::dir_bytes_transmitted], 1500 * c[Counter::dir_requests] + 1);
    }
    // Some records have logged losses and some have none.
    EXPECT_GT(with_losses, year_records / 4);
    EXPECT_LT(with_losses, year_records * 3 / 4);
  }
}

// Mean bytes requested per day, over the days that `pick` chooses.
struct DailyTotals {
  std::map<LogTime, double> by_day;  // day number since 1970 -> bytes requested

  double mean(bool (*pick)(const CalendarTime&)) const {
    double sum = 0;
    int days = 0;
    for (const auto& [day, total] : by_day)
      if (pick(utc_breakdown(std::int64_t{day} * day_seconds))) {
        sum += total;
        ++days;
      }
    return days == 0 ? 0 : sum / days;
  }
};

DailyTotals daily_totals(const SyntheticLogOptions& o) {
  DailyTotals totals;
  for (const SyntheticRecord& r : read_back(synthetic_log(year_records, o)).records)
    totals.by_day[r.time / day_seconds] += r.counters[Counter::bytes_requested];
  return totals;
}

bool weekend(const CalendarTime& t) {
  return t.day_of_week == 0 || t.day_of_week == 6;
}
bool weekday(const CalendarTime& t) {
  return !weekend(t);
}
bool january(const CalendarTime& t) {
  return t.month == 0;
}
bool july(const CalendarTime& t) {
  return t.month == 6;
}

TEST(SyntheticLog, DaysDifferByWeekdaySeasonAndChance) {
  const DailyTotals year = daily_totals(year_options(false));
  ASSERT_EQ(year.by_day.size(), 365u);
  std::set<double> distinct;
  for (const auto& [day, total] : year.by_day) distinct.insert(total);
  EXPECT_GT(distinct.size(), 360u);
  EXPECT_LT(year.mean(weekend), 0.75 * year.mean(weekday));
  EXPECT_GT(year.mean(january), 1.3 * year.mean(july));
  // Among the weekdays of one month, the day's own chance still shows.
  double lowest = 1e300, highest = 0;
  for (const auto& [day, total] : year.by_day) {
    const CalendarTime t = utc_breakdown(std::int64_t{day} * day_seconds);
    if (t.month == 2 && weekday(t)) {
      lowest = std::min(lowest, total);
      highest = std::max(highest, total);
    }
  }
  EXPECT_GT(highest, 1.2 * lowest);
}

TEST(SyntheticLog, SteadyDaysShareOneRhythm) {
  const DailyTotals year = daily_totals(year_options(true));
  const double weekdays = year.mean(weekday);
  EXPECT_NEAR(year.mean(weekend), weekdays, 0.05 * weekdays);
  EXPECT_NEAR(year.mean(january), year.mean(july), 0.05 * weekdays);
}

TEST(SyntheticLog, NightsAreQuietAndAfternoonsBusy) {
  for (bool steady : {false, true}) {
    SCOPED_TRACE(steady ? "steady" : "varied");
    std::map<int, double> by_hour;
    for (const SyntheticRecord& r : read_back(synthetic_log(year_records, year_options(steady))).records)
      by_hour[utc_breakdown(r.time).hours] += r.counters[Counter::bytes_requested];
    EXPECT_LT(by_hour[3], 0.1 * by_hour[14]);
    EXPECT_LT(by_hour[8], by_hour[13]);
    EXPECT_GT(by_hour[16], by_hour[22]);
  }
}

// Two years of daily logs of one seed, each made alone from its midnight
// as a nightly job would, have no two days alike; and a day made alone is
// the same day as in one long log of the same seed.
TEST(SyntheticLog, DailyLogsOfOneSeedNeverRepeatADay) {
  constexpr std::size_t days = 730;
  constexpr std::size_t day_records = 96;
  for (std::uint64_t seed : {0u, 7u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Bytes daily;
    std::set<std::uint64_t> totals;
    for (std::size_t d = 0; d < days; ++d) {
      SyntheticLogOptions o = year_options(false, seed);
      o.start = jan_1_1993 + static_cast<LogTime>(d) * day_seconds;
      const Bytes day = synthetic_log(day_records, o);
      daily.insert(daily.end(), day.begin(), day.end());
      std::uint64_t total = 0;
      for (const SyntheticRecord& r : read_back(day).records) total += r.counters[Counter::bytes_requested];
      totals.insert(total);
    }
    EXPECT_EQ(totals.size(), days);
    EXPECT_TRUE(daily == synthetic_log(days * day_records, year_options(false, seed)));
  }
}

// A log from 1992-05-14, the default start, begins as it always has: the
// day that the README's import example shows, which the kxtool tests' logs
// of a day are cut from too.
TEST(SyntheticLog, TheDefaultFirstDayIsAsItWas) {
  std::uint64_t requested = 0, transmitted = 0;
  for (const SyntheticRecord& r : read_back(synthetic_log(1440)).records) {
    requested += r.counters[Counter::bytes_requested];
    transmitted += r.counters[Counter::bytes_transmitted];
  }
  EXPECT_EQ(requested, 1310523277u);
  EXPECT_EQ(transmitted, 1300430584u);
}

// The mean bytes requested per record in each hour of the zone's clock,
// and the busiest of those hours.
struct HourMeans {
  std::map<int, double> by_hour;
  int busiest = -1;
};

HourMeans hour_means(const Bytes& log, const TimeZone& zone) {
  std::map<int, std::pair<double, int>> sums;
  for (const SyntheticRecord& r : read_back(log).records) {
    auto& [sum, count] = sums[zone.day_slot(r.time).hour];
    sum += r.counters[Counter::bytes_requested];
    ++count;
  }
  HourMeans means;
  for (const auto& [hour, sum_count] : sums) {
    const double mean = sum_count.first / sum_count.second;
    means.by_hour[hour] = mean;
    if (means.busiest < 0 || mean > means.by_hour[means.busiest]) means.busiest = hour;
  }
  return means;
}

// With a zone, the day's rhythm, weekday and date follow its clock: a day
// from local midnight is the UTC log of the same date moved by the offset,
// record for record, so its busiest hour is the same hour of the clock;
// and across a change to or from summer time (a day of 23 or 25 hours) each
// hour of the clock keeps its share of the rhythm.
TEST(SyntheticLog, TheDayFollowsTheZonesClock) {
  if (!zone_rules_available()) GTEST_SKIP() << "no zone rules in this build";
  const ZoneLookup found = load_zone("America/New_York");
  ASSERT_EQ(found.fault, ZoneFault::none);
  const TimeZone& new_york = found.zone;
  const TimeZone utc;
  const auto day_log = [](LogTime start, std::size_t records, LogTime interval, bool steady, const TimeZone* zone) {
    SyntheticLogOptions o;
    o.start = start;
    o.interval = interval;
    o.seed = 11;
    o.steady = steady;
    o.zone = zone;
    return synthetic_log(records, o);
  };

  // A winter weekday, a summer weekday and a Saturday, whose last local
  // hours fall on Sunday in UTC.
  const struct {
    int month, day;
    std::int64_t offset;  // New York's, all day
  } plain_days[] = {{1, 12, -5 * 3600}, {6, 15, -4 * 3600}, {6, 19, -4 * 3600}};
  for (const auto& c : plain_days) {
    for (bool steady : {false, true}) {
      SCOPED_TRACE("2021-" + std::to_string(c.month) + "-" + std::to_string(c.day) + (steady ? ", steady" : ""));
      const auto midnight = static_cast<LogTime>(utc_seconds(2021, c.month, c.day, 0, 0, 0));
      const auto local_midnight = static_cast<LogTime>(new_york.first_at_local(midnight));
      ASSERT_EQ(std::int64_t{local_midnight}, midnight - c.offset);
      const Bytes local_log = day_log(local_midnight, 288, 300, steady, &new_york);
      const Bytes plain_log = day_log(midnight, 288, 300, steady, nullptr);
      const ReadBack local = read_back(local_log);
      const ReadBack plain = read_back(plain_log);
      ASSERT_EQ(local.records.size(), plain.records.size());
      for (std::size_t i = 0; i < local.records.size(); ++i) {
        ASSERT_EQ(std::int64_t{local.records[i].time}, plain.records[i].time - c.offset) << "record " << i;
        ASSERT_TRUE(local.records[i].counters == plain.records[i].counters) << "record " << i;
      }
      EXPECT_EQ(hour_means(local_log, new_york).busiest, hour_means(plain_log, utc).busiest);
    }
  }

  // A record a second, so that each hour's mean is held to about 1%.
  const struct {
    int month, day;
    std::size_t seconds;  // in the local day
    int missing_hour;     // skipped by the clock, or -1
  } change_days[] = {{3, 14, 23 * 3600, 2}, {11, 7, 25 * 3600, -1}};
  for (const auto& c : change_days) {
    SCOPED_TRACE("2021-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    const auto midnight = static_cast<LogTime>(utc_seconds(2021, c.month, c.day, 0, 0, 0));
    const TimeSpan day = new_york.day_of(new_york.first_at_local(midnight));
    ASSERT_EQ(static_cast<std::size_t>(day.end - day.start), c.seconds);
    const HourMeans local =
        hour_means(day_log(static_cast<LogTime>(day.start), c.seconds, 1, false, &new_york), new_york);
    const HourMeans plain = hour_means(day_log(midnight, 86400, 1, false, nullptr), utc);
    EXPECT_EQ(local.by_hour.size(), c.missing_hour < 0 ? 24u : 23u);
    for (const auto& [hour, mean] : plain.by_hour) {
      SCOPED_TRACE("hour " + std::to_string(hour));
      if (hour == c.missing_hour) {
        EXPECT_EQ(local.by_hour.count(hour), 0u);
        continue;
      }
      ASSERT_EQ(local.by_hour.count(hour), 1u);
      EXPECT_NEAR(local.by_hour.at(hour), mean, 0.05 * mean);
    }
    // The busiest hour is one of the rhythm's two peak hours, on either clock.
    EXPECT_TRUE(local.busiest == 13 || local.busiest == 14) << local.busiest;
    EXPECT_TRUE(plain.busiest == 13 || plain.busiest == 14) << plain.busiest;
  }
}

TEST(SyntheticLog, LastRecordTimeCountsPastTheTopOfTheClock) {
  const struct {
    LogTime start, interval;
    std::uint64_t records, last;
  } cases[] = {
      {705801600, 60, 1, 705801600},
      {705801600, 900, 96, 705801600 + 95 * 900},
      {4294967295u - 60, 60, 2, 4294967295u},
      {4294967295u - 59, 60, 2, 4294967296u},
      {0, 1, std::uint64_t{1} << 32, 4294967295u},
      {4294967295u, 4294967295u, std::uint64_t{1} << 32, 4294967295u * (std::uint64_t{1} << 32)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(last_record_time(c.start, c.interval, c.records), c.last)
        << c.start << " + " << c.interval << " x (" << c.records << " - 1)";
}

}  // namespace
}  // namespace airtally::log_gen
