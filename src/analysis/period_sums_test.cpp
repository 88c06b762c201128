// Calendar periods held to their definitions, the summing's fast path to
// its plain twin on random and edge inputs, and --top's choice to a
// stable sort.
#include "analysis/period_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

constexpr std::int64_t day = 86400;

// 2020-02-29T00:00:00Z and the like, for readable cases.
std::int64_t at(int year, int month, int d, int h = 0) {
  return utc_seconds(year, month, d, h, 0, 0);
}

TEST(PeriodBounds, FixedCasesAcrossMonthsYearsAndTheClocksEnds) {
  const struct {
    Period period;
    std::int64_t time, start, end;
  } cases[] = {
      {Period::hour, at(1992, 5, 14, 10) + 3599, at(1992, 5, 14, 10), at(1992, 5, 14, 11)},
      {Period::day, at(1992, 12, 31, 23) + 3599, at(1992, 12, 31), at(1993, 1, 1)},
      // A week from Monday 29 June 1992 into July, and one across a new year.
      {Period::week, at(1992, 7, 1, 12), at(1992, 6, 29), at(1992, 7, 6)},
      {Period::week, at(1993, 1, 3, 23), at(1992, 12, 28), at(1993, 1, 4)},
      {Period::week, at(1992, 6, 29), at(1992, 6, 29), at(1992, 7, 6)},  // a Monday's midnight starts it
      {Period::week, 0, at(1969, 12, 29), at(1970, 1, 5)},               // before the first Monday
      {Period::month, at(1992, 2, 29, 23), at(1992, 2, 1), at(1992, 3, 1)},
      {Period::month, at(1992, 12, 31, 23), at(1992, 12, 1), at(1993, 1, 1)},
      {Period::year, at(1992, 12, 31, 23) + 3599, at(1992, 1, 1), at(1993, 1, 1)},
      {Period::year, at(1993, 1, 1), at(1993, 1, 1), at(1994, 1, 1)},
      {Period::year, 4294967295, at(2106, 1, 1), at(2107, 1, 1)},  // past the 32-bit times
      {Period::month, 4294967295, at(2106, 2, 1), at(2106, 3, 1)},
      {Period::hour, 0, 0, 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(period_name(c.period)) + " of " + std::to_string(c.time));
    const PeriodBounds b = period_bounds(c.period, static_cast<LogTime>(c.time));
    EXPECT_EQ(b.start, c.start);
    EXPECT_EQ(b.end, c.end);
  }
}

// What a period is, said once per field: where it starts, and how long it is.
void expect_period(Period period, LogTime time) {
  const PeriodBounds b = period_bounds(period, time);
  ASSERT_LE(b.start, time);
  ASSERT_GT(b.end, time);
  const CalendarTime s = utc_breakdown(b.start);
  const int year = s.years_since_1900 + 1900;
  EXPECT_EQ(s.seconds + s.minutes, 0);
  if (period != Period::hour) {
    EXPECT_EQ(s.hours, 0);
  }
  switch (period) {
    case Period::hour:
      EXPECT_EQ(b.end - b.start, 3600);
      break;
    case Period::day:
      EXPECT_EQ(b.end - b.start, day);
      break;
    case Period::week:
      EXPECT_EQ(s.day_of_week, 1);  // Monday
      EXPECT_EQ(b.end - b.start, 7 * day);
      break;
    case Period::month:
      EXPECT_EQ(s.day_of_month, 1);
      EXPECT_EQ(b.end - b.start, days_in_month(year, s.month + 1) * day);
      break;
    case Period::year:
      EXPECT_EQ(s.day_of_year, 0);
      EXPECT_EQ(b.end - b.start, (days_in_month(year, 2) == 29 ? 366 : 365) * day);
      break;
    case Period::log:
      break;
  }
}

TEST(PeriodBounds, EveryPeriodHoldsItsTimeAndStartsWhereTheCalendarSays) {
  std::mt19937 rng(7);
  std::vector<LogTime> times = {0, 1, 4294967295u, 951782400 /* 2000-02-29 */, 4102444799u /* 2099-12-31 */};
  for (int i = 0; i < 20000; ++i) times.push_back(static_cast<LogTime>(rng()));
  for (Period period : {Period::hour, Period::day, Period::week, Period::month, Period::year})
    for (LogTime t : times) {
      SCOPED_TRACE(std::string(period_name(period)) + " of " + std::to_string(t));
      expect_period(period, t);
    }
}

TEST(PeriodBounds, NamesReadBack) {
  for (Period period : {Period::hour, Period::day, Period::week, Period::month, Period::year, Period::log})
    EXPECT_EQ(period_named(period_name(period)), period);
  EXPECT_EQ(period_named("days"), std::nullopt);
  EXPECT_EQ(period_named(""), std::nullopt);
}

// A random body, its counters often at the top of 32 bits so that a
// wrapped sum would show.
RecordBuffer random_body(std::mt19937& rng) {
  CounterBlock c;
  for (std::uint32_t& v : c.values)
    v = static_cast<std::uint32_t>(rng() % 4 == 0 ? 4294967295u : rng() % 5 == 0 ? rng() : rng() % 1000);
  return encode_counter_block(c);
}

// A zone that changes its offset every 20 to 40 days over all the log's
// times, between an hour or two east (as Berlin) or five or four hours
// west (as New York), so that random times fall near its changes often.
TimeZone changing_zone(bool east) {
  std::mt19937 rng(east ? 5 : 6);
  std::vector<OffsetSpan> spans = {{0, east ? 3600 : -18000}};  // changes at 01:00 UTC, as Europe's
  for (std::int64_t t = 20 * day + 3600; t < (std::int64_t{1} << 32) + 40 * day;
       t += (20 + static_cast<std::int64_t>(rng() % 20)) * day)
    spans.push_back({t, spans.back().offset + (spans.size() % 2 == 1 ? 3600 : -3600)});
  return TimeZone(east ? "East/Changing" : "West/Changing", std::move(spans));
}

TEST(PeriodTotals, TheLastPeriodsShortcutSumsAsLookingUpEveryRecord) {
  std::mt19937 rng(11);
  const TimeZone east = changing_zone(true), west = changing_zone(false);
  for (const TimeZone* zone : {&utc_zone(), &east, &west})
    for (Period period : {Period::hour, Period::day, Period::week, Period::month, Period::year}) {
      for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(zone->name() + " " + std::string(period_name(period)) + " round " + std::to_string(round));
        PeriodTotals fast(period, *zone), plain(period, *zone);
        // The covered time worked out here, record by record: each the
        // time to its log's next record at most the log's interval, known
        // at its end, or the run's for interval 0.
        // Each log's time in a period is at most the period's length.
        std::map<std::int64_t, std::uint64_t> covered, claimed, unsettled;
        std::vector<std::pair<PeriodBounds, LogTime>> log_records;  // the log's periods and times
        const auto end_log = [&](std::uint32_t interval) {
          fast.end_log(interval);
          plain.end_log(interval);
          std::map<std::int64_t, std::uint64_t> log_covered, lengths;
          for (std::size_t r = 0; r < log_records.size(); ++r) {
            const auto [bounds, time] = log_records[r];
            lengths[bounds.start] = static_cast<std::uint64_t>(bounds.end - bounds.start);
            if (interval == 0)
              ++unsettled[bounds.start];
            else
              log_covered[bounds.start] += record_cover(
                  time, r + 1 < log_records.size() ? std::optional{log_records[r + 1].second} : std::nullopt, interval);
          }
          for (const auto& [start, seconds] : log_covered) {
            claimed[start] += seconds;
            covered[start] += std::min(seconds, lengths[start]);
          }
          log_records.clear();
        };
        // Mostly in order a minute to a day apart; now and then a step back,
        // a wild time, or the clock's ends.
        LogTime t = static_cast<LogTime>(rng() % 4000000000u);
        for (int i = 0; i < 3000; ++i) {
          switch (rng() % 50) {
            case 0:
              t = static_cast<LogTime>(rng());
              break;
            case 1:
              t -= std::min<LogTime>(t, static_cast<LogTime>(rng() % (40 * 86400)));
              break;
            case 2:
              t = rng() % 2 ? 0 : 4294967295u;
              break;
            default:
              t += std::min<LogTime>(4294967295u - t, static_cast<LogTime>(rng() % 2 ? 60 : rng() % 86400));
          }
          const RecordBuffer body = random_body(rng);
          fast.add_timed(t, body);
          plain.add_by_lookup(t, body);
          log_records.emplace_back(period_bounds(period, t, *zone), t);
          if (rng() % 400 == 0) end_log(rng() % 4 == 0 ? 0 : static_cast<std::uint32_t>(1 + rng() % 3600));
        }
        end_log(600);
        constexpr std::uint32_t run_interval = 300;
        fast.end_run(run_interval);
        plain.end_run(run_interval);
        const std::vector<PeriodRow> a = fast.rows(), b = plain.rows();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          EXPECT_EQ(a[i].bounds.start, b[i].bounds.start);
          EXPECT_EQ(a[i].bounds.end, b[i].bounds.end);
          EXPECT_EQ(a[i].sums, b[i].sums);
          const std::int64_t start = a[i].bounds.start;
          EXPECT_EQ(a[i].claimed, claimed[start] + unsettled[start] * run_interval);
          EXPECT_EQ(a[i].covered, covered[start] + unsettled[start] * run_interval) << "each log's at most the length";
          // A zone's period, read back on its own clock, starts where its
          // calendar does: a midnight, a Monday, a first of the month.
          if (period != Period::hour) {
            const CalendarTime local = utc_breakdown(zone->local_seconds(start));
            EXPECT_EQ(local.hours + local.minutes + local.seconds, 0);
            if (period == Period::week) {
              EXPECT_EQ(local.day_of_week, 1);
            }
            if (period == Period::month || period == Period::year) {
              EXPECT_EQ(local.day_of_month, 1);
            }
          }
          if (i > 0) {
            EXPECT_LE(a[i - 1].bounds.end, a[i].bounds.start) << "rows in time order, not overlapping";
          }
        }
      }
    }
}

// Records summed per UTC hour first, each hour then added at once, give
// every period and profile slot what adding each record gives: an
// archive's hourly sums stand in for its records. The hours come in a
// random order, some in more than one part, as an archive may give them.
TEST(HourSums, AddingHoursAtOnceSumsAsAddingEveryRecord) {
  std::mt19937 rng(13);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::pair<LogTime, RecordBuffer>> records;
    LogTime t = static_cast<LogTime>(rng() % 4000000000u);
    for (int i = 0; i < 4000; ++i) {
      if (rng() % 60 == 0)
        t = static_cast<LogTime>(rng() % 10 == 0 ? 4294967295u - rng() % 7200 : rng());
      else
        t += std::min<LogTime>(4294967295u - t, static_cast<LogTime>(rng() % 3 ? 60 : rng() % 20000));
      records.emplace_back(t, random_body(rng));
    }
    // Each hour's records in one part, or two where a bound might cut it.
    // Each part's covered time by the plain rule, one log 60 s apart.
    std::map<std::pair<std::int64_t, bool>, CounterSums> hours;
    std::map<std::pair<std::int64_t, bool>, std::uint64_t> hour_cover;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const LogTime time = records[r].first;
      const std::pair<std::int64_t, bool> key{time - time % 3600, time % 3600 < 1800 && rng() % 2};
      hours[key].add(records[r].second);
      hour_cover[key] +=
          record_cover(time, r + 1 < records.size() ? std::optional{records[r + 1].first} : std::nullopt, 60);
    }
    std::vector<std::tuple<std::int64_t, CounterSums, std::uint64_t>> parts;
    parts.reserve(hours.size());
    for (const auto& [key, sums] : hours) parts.emplace_back(key.first, sums, hour_cover[key]);
    std::shuffle(parts.begin(), parts.end(), rng);

    for (Period period : {Period::hour, Period::day, Period::week, Period::month, Period::year}) {
      SCOPED_TRACE(std::string(period_name(period)));
      PeriodTotals by_record(period), by_hour(period);
      for (const auto& [time, body] : records) by_record.add_timed(time, body);
      by_record.end_log(60);  // one log, 60 s apart: each hour's covered time as the archive keeps it
      for (const auto& [start, sums, cover] : parts) by_hour.add_hour(start, sums, cover);
      const std::vector<PeriodRow> a = by_record.rows(), b = by_hour.rows();
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bounds.start, b[i].bounds.start);
        EXPECT_EQ(a[i].bounds.end, b[i].bounds.end);
        EXPECT_EQ(a[i].sums, b[i].sums);
        EXPECT_EQ(a[i].covered, b[i].covered);
        EXPECT_EQ(a[i].claimed, b[i].claimed);
      }
    }
    for (Profile profile : {Profile::hour_of_day, Profile::weekday}) {
      SCOPED_TRACE(std::string(profile_name(profile)));
      ProfileTotals by_record(profile), by_hour(profile);
      for (const auto& [time, body] : records) by_record.add_timed(time, body);
      by_record.end_log(60);  // one log, 60 s apart: each hour's covered time as the archive keeps it
      for (const auto& [start, sums, cover] : parts) by_hour.add_hour(start, sums, cover);
      const std::vector<ProfileRow> a = by_record.rows(), b = by_hour.rows();
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].days, b[i].days) << "slot " << i;
        EXPECT_EQ(a[i].sums, b[i].sums) << "slot " << i;
        EXPECT_EQ(a[i].covered, b[i].covered) << "slot " << i;
      }
    }
  }
}

TEST(PeriodTotals, SumsAreNeverWrapped) {
  CounterBlock top;
  top.values.fill(4294967295u);
  const RecordBuffer body = encode_counter_block(top);
  PeriodTotals totals(Period::day);
  for (LogTime t : {705837600u, 705801600u, 705887999u}) totals.add(t, body);
  ASSERT_EQ(totals.size(), 1u);
  const PeriodRow row = totals.rows().front();
  EXPECT_EQ(row.sums.records, 3u);
  for (std::uint64_t sum : row.sums.counters) EXPECT_EQ(sum, 3 * std::uint64_t{4294967295u});
}

// A profile's slot of `t` and its day, by the C library's calendar.
struct PlainSlot {
  std::size_t slot;
  std::int64_t day;
};
PlainSlot plain_slot(Profile profile, std::int64_t t) {
  const std::time_t seconds = t;
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  const int slot = profile == Profile::hour_of_day ? fields.tm_hour : (fields.tm_wday + 6) % 7;
  return {static_cast<std::size_t>(slot), t >= 0 ? t / day : -((-t + day - 1) / day)};
}

// Both ways of adding, on times mostly in order with steps back, wild
// times and the clock's ends, give every slot the sums and the distinct
// days that a set of days per slot gives.
TEST(ProfileTotals, DaysAndSumsInAnyOrderAreASetOfDaysPerSlot) {
  std::mt19937 rng(12);
  const TimeZone east = changing_zone(true), west = changing_zone(false);
  for (const TimeZone* zone : {&utc_zone(), &east, &west})
    for (Profile profile : {Profile::hour_of_day, Profile::weekday}) {
      for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(zone->name() + " " + std::string(profile_name(profile)) + " round " + std::to_string(round));
        ProfileTotals fast(profile, *zone), lookup(profile, *zone);
        std::vector<std::set<std::int64_t>> days(profile_slots(profile));
        std::vector<CounterSums> sums(profile_slots(profile));
        std::vector<std::uint64_t> covered(profile_slots(profile)), log_counts(profile_slots(profile));
        LogTime t = static_cast<LogTime>(rng() % 4000000000u);
        for (int i = 0; i < 3000; ++i) {
          switch (rng() % 40) {
            case 0:
              t = static_cast<LogTime>(rng());
              break;
            case 1:
              t -= std::min<LogTime>(t, static_cast<LogTime>(rng() % (20 * 86400)));
              break;
            case 2:
              t = rng() % 2 ? 0 : 4294967295u;
              break;
            default:
              t += std::min<LogTime>(4294967295u - t, static_cast<LogTime>(rng() % 2 ? 600 : rng() % 86400));
          }
          const RecordBuffer body = random_body(rng);
          fast.add(t, body);
          lookup.add_by_lookup(t, body);
          // The slot by the C library's calendar on the zone's clock, its
          // offset found by the plain scan.
          const PlainSlot at = plain_slot(profile, std::int64_t{t} + zone->offset_by_scan(t));
          days[at.slot].insert(at.day);
          sums[at.slot].add(body);
          ++log_counts[at.slot];
          if (rng() % 300 == 0 || i == 2999) {
            const auto interval = static_cast<std::uint32_t>(rng() % 1000);
            fast.end_log(interval);
            lookup.end_log(interval);
            for (std::size_t s = 0; s < covered.size(); ++s) covered[s] += std::exchange(log_counts[s], 0) * interval;
          }
        }
        fast.end_run(0);
        lookup.end_run(0);
        for (const ProfileTotals* totals : {&fast, &lookup}) {
          const std::vector<ProfileRow> rows = totals->rows();
          ASSERT_EQ(rows.size(), profile_slots(profile));
          for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].profile, profile);
            EXPECT_EQ(rows[i].slot, static_cast<int>(i));
            EXPECT_EQ(rows[i].days, days[i].size()) << "slot " << i;
            EXPECT_EQ(rows[i].sums, sums[i]) << "slot " << i;
            EXPECT_EQ(rows[i].covered, covered[i]) << "slot " << i;
          }
        }
      }
    }
}

// A day comes back to a slot after other days: counted once, where a
// count of changes of day would count it again.
TEST(ProfileTotals, ADayThatComesBackCountsOnce) {
  const RecordBuffer body = encode_counter_block(CounterBlock{});
  const std::int64_t monday = at(1992, 6, 29), next_monday = at(1992, 7, 6);
  ProfileTotals hours(Profile::hour_of_day), weekdays(Profile::weekday);
  for (std::int64_t t : {monday + 36000, next_monday + 36000, monday + 36600, next_monday + 37000, monday + 39599}) {
    hours.add(static_cast<LogTime>(t), body);
    weekdays.add(static_cast<LogTime>(t), body);
  }
  EXPECT_EQ(hours.rows()[10].days, 2u);
  EXPECT_EQ(hours.rows()[10].sums.records, 5u);
  EXPECT_EQ(weekdays.rows()[0].days, 2u);
  for (int slot : {9, 11}) EXPECT_EQ(hours.rows()[static_cast<std::size_t>(slot)].days, 0u);
  EXPECT_EQ(weekdays.rows()[6].sums.records, 0u) << "every slot is a row, an empty one too";
}

TEST(ProfileTotals, NamesReadBack) {
  for (Profile profile : {Profile::hour_of_day, Profile::weekday})
    EXPECT_EQ(profile_named(profile_name(profile)), profile);
  EXPECT_EQ(profile_named("hour"), std::nullopt);
  EXPECT_EQ(profile_named("weekdays"), std::nullopt);
}

TEST(TopRows, LargestFirstTiesInTheirOrderAsAStableSort) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::vector<PeriodRow> rows(rng() % 40);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].bounds = {static_cast<std::int64_t>(i) * day, static_cast<std::int64_t>(i + 1) * day};
      for (std::uint64_t& v : rows[i].sums.counters) v = rng() % 4;  // many ties
    }
    const Counter counter = static_cast<Counter>(rng() % counter_count);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, rows.size(), rows.size() + 5}) {
      const std::vector<PeriodRow> fast = top_rows(rows, n, counter), plain = top_rows_by_sorting(rows, n, counter);
      ASSERT_EQ(fast.size(), plain.size());
      for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i].bounds.start, plain[i].bounds.start);
    }
  }
  // By average: covered times of 0 (last), 1 to 3, and sums that give
  // equal averages by different fractions (2/2 and 1/1), the largest sums
  // too, where a product of two would need 128 bits.
  for (int round = 0; round < 300; ++round) {
    std::vector<PeriodRow> rows(rng() % 40);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].bounds = {static_cast<std::int64_t>(i) * day, static_cast<std::int64_t>(i + 1) * day};
      rows[i].covered = rng() % 4;
      for (std::uint64_t& v : rows[i].sums.counters) v = rng() % 3 == 0 ? UINT64_MAX - rng() % 3 : rng() % 7;
      if (rng() % 5 == 0) rows[i].covered = UINT64_MAX - rng() % 2;
    }
    const Counter counter = static_cast<Counter>(rng() % counter_count);
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, rows.size()}) {
      const std::vector<PeriodRow> fast = top_rows(rows, n, counter, RankBy::average),
                                   plain = top_rows_by_sorting(rows, n, counter, RankBy::average);
      ASSERT_EQ(fast.size(), plain.size());
      for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i].bounds.start, plain[i].bounds.start);
    }
  }
  {
    // By hand: 10/4 above 9/4, 2/1 and 4/2 tied in their order, nothing
    // covered last even with the largest sum.
    std::vector<LogRow> logs = {{"none", {}}, {"two", {}}, {"also-two", {}}, {"2.25", {}}, {"2.5", {}}};
    const std::uint64_t sums[] = {1000, 2, 4, 9, 10}, covered[] = {0, 1, 2, 4, 4};
    for (std::size_t i = 0; i < logs.size(); ++i) {
      logs[i].sums.counters[position(Counter::bytes_requested)] = sums[i];
      logs[i].covered = covered[i];
    }
    const std::vector<LogRow> top = top_rows(logs, 5, Counter::bytes_requested, RankBy::average);
    std::vector<std::string> names(top.size());
    for (std::size_t i = 0; i < top.size(); ++i) names[i] = top[i].name;
    EXPECT_EQ(names, (std::vector<std::string>{"2.5", "2.25", "two", "also-two", "none"}));
  }
  // By hand: three days, the last two tied.
  std::vector<LogRow> logs = {{"a", {}}, {"b", {}}, {"c", {}}};
  logs[0].sums.counters[position(Counter::bytes_requested)] = 5;
  logs[1].sums.counters[position(Counter::bytes_requested)] = 9;
  logs[2].sums.counters[position(Counter::bytes_requested)] = 9;
  const std::vector<LogRow> top = top_rows(logs, 2, Counter::bytes_requested);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].name, "b");
  EXPECT_EQ(top[1].name, "c");
}

}  // namespace
}  // namespace airtally

namespace airtally {
namespace {

// What one hour's covered time is on small logs, each read as sum --per
// reads it: the rule's cases, and the row's cap at its length.
TEST(PeriodTotals, AnHoursCoveredTimeIsItsRecordsEachToTheNextAtMostTheInterval) {
  constexpr LogTime hour_start = 1700002800;  // 2023-11-14T23:00:00Z
  // Times as offsets into the hour, then the log's usual interval.
  struct Case {
    const char* name;
    std::vector<std::int64_t> times;
    std::uint32_t interval;
    std::uint64_t covered, claimed;
  };
  std::vector<std::int64_t> minutes, set_back, to_seconds;
  for (int i = 0; i < 60; ++i) minutes.push_back(i * 60);
  set_back = minutes;
  set_back.insert(set_back.end(), minutes.begin(), minutes.end());  // the clock set back an hour at its end
  for (int i = 0; i < 19; ++i) to_seconds.push_back(i * 60);        // 60 s apart to 18:00, then 1 s apart
  for (int i = 0; i < 4000; ++i) to_seconds.push_back(19 * 60 + i);
  const Case cases[] = {
      {"a minute log's whole hour", minutes, 60, 3600, 3600},
      {"a hole of 10 minutes: the record before it covers one interval", {0, 60, 660, 720}, 60, 240, 240},
      {"records closer than the interval cover the time to the next", {0, 10, 20}, 60, 80, 80},
      {"a time not later than the one before: the interval", {0, 0, 60}, 60, 180, 180},
      {"the clock set back: more than the hour, capped", set_back, 60, 3600, 7200},
      // 19 minute records (to 18:00), then 1 s records from 19:00 to the hour's end
      // (2,460 of the 4,000) and on into the next.
      {"the interval down from 60 s to 1 s, the usual 1 s", to_seconds, 1, 19 * 1 + 2460, 19 + 2460},
      {"the interval down from 60 s to 1 s, the usual 60 s", to_seconds, 60, 19 * 60 + 2460, 19 * 60 + 2460},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeriodTotals totals(Period::hour);
    std::mt19937 rng(3);
    for (const std::int64_t t : c.times) totals.add_timed(static_cast<LogTime>(hour_start + t), random_body(rng));
    totals.end_log(c.interval);
    totals.end_run(0);
    const std::vector<PeriodRow> rows = totals.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].bounds.start, hour_start);
    EXPECT_EQ(rows[0].covered, c.covered);
    EXPECT_EQ(rows[0].claimed, c.claimed);
  }
}

}  // namespace
}  // namespace airtally
