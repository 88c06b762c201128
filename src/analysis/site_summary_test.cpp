// What report's site gathers: the hours held to sum's hours, plot's
// buckets and a plain map of hours, the peaks, and the days, months and
// logs of the span.
#include "analysis/site_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

constexpr LogTime may_14 = 705801600;  // 1992-05-14T00:00:00Z
constexpr std::int64_t hour = 3600, day = 86400;

RecordBuffer body_of(std::uint32_t requested, std::uint32_t transmitted, std::uint32_t overwritten = 0) {
  CounterBlock c;
  c[Counter::bytes_requested] = requested;
  c[Counter::bytes_transmitted] = transmitted;
  c[Counter::bytes_overwritten] = overwritten;
  c[Counter::reserved] = 9;
  return encode_counter_block(c);
}

constexpr PeriodBounds whole_clock{0, std::int64_t{1} << 33};

// The hours, once, give the busiest hour as sum --by hour --top 1 ranks
// the hours, and the chart's buckets as plot's hourly buckets: the two ways
// of summing that the site once kept side by side.
TEST(HourSums, TheBusiestHourAsSumRanksItAndTheBucketsAsPlotSumsThem) {
  std::mt19937 rng(23);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    HourSums hours;
    PeriodTotals sum_hours(Period::hour);
    TimeBuckets plot_hours(3600);
    LogTime t = may_14 + static_cast<LogTime>(rng() % day);
    for (int i = 0; i < 2000; ++i) {
      t += static_cast<LogTime>(rng() % 3 == 0 ? 0 : rng() % 600);
      CounterBlock c;
      for (std::uint32_t& v : c.values)  // many ties
        v = static_cast<std::uint32_t>(rng() % 4 == 0 ? 4294967295u : rng() % 50);
      const RecordBuffer body = encode_counter_block(c);
      const LogGeneration generation = rng() % 2 ? LogGeneration::early : LogGeneration::current;
      hours.add(t, body, generation);
      sum_hours.add(t, body);
      ASSERT_TRUE(plot_hours.add(t, body, generation));
    }
    const std::vector<PeriodRow> ranked = top_rows(sum_hours.rows(), 1, Counter::bytes_requested);
    const ChartSpan span = hours.span(whole_clock);
    const std::optional<PeriodRow> busiest = busiest_hour(span.buckets);
    ASSERT_TRUE(busiest);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(busiest->bounds.start, ranked[0].bounds.start);
    EXPECT_EQ(busiest->bounds.end, ranked[0].bounds.end);
    EXPECT_EQ(busiest->sums.records, ranked[0].sums.records);
    for (Counter c : {Counter::bytes_requested, Counter::bytes_transmitted})
      EXPECT_EQ(busiest->sums[c], ranked[0].sums[c]);

    const std::vector<BucketSums> plotted = plot_hours.sorted();
    EXPECT_EQ(span.width, 3600u);
    ASSERT_EQ(span.buckets.size(), plotted.size());
    for (std::size_t i = 0; i < plotted.size(); ++i) {
      EXPECT_EQ(span.buckets[i].start, plotted[i].start);
      EXPECT_EQ(static_cast<const CounterSums&>(span.buckets[i]), static_cast<const CounterSums&>(plotted[i]));
    }
  }
  EXPECT_FALSE(busiest_hour(HourSums{}.span(whole_clock).buckets));
}

// Records at any times, in any order, from the clock's first second to its
// last: every period's hours are those a plain map of hours holds, in time
// order, with the same sums.
TEST(HourSums, AnyTimesInAnyOrderAsAPlainMapOfHoursSumsThem) {
  std::mt19937 rng(41);
  const std::int64_t june = utc_seconds(1992, 6, 1, 0, 0, 0);
  const std::vector<std::int64_t> edges = {
      0, 1, 3599, 3600, june - hour - 1, june - hour, june - 1, june, june + 1, 0xFFFFFFFFLL - 3600, 0xFFFFFFFFLL};
  HourSums hours;
  std::map<std::int64_t, BucketSums> plain;
  const auto add = [&](std::int64_t t, std::uint32_t requested) {
    const RecordBuffer body = body_of(requested, requested / 2, 7);
    const LogGeneration generation = requested % 2 ? LogGeneration::early : LogGeneration::current;
    hours.add(static_cast<LogTime>(t), body, generation);
    BucketSums& sums = plain[t / hour * hour];
    sums.start = t / hour * hour;
    sums.add(body, generation);
  };
  for (std::int64_t t : edges) add(t, 3);
  for (int i = 0; i < 20000; ++i) {
    // Mostly a few crowded hours about June, else anywhere on the clock.
    const std::int64_t t = rng() % 4 ? june + static_cast<std::int64_t>(rng() % (40 * hour)) - 20 * hour
                                     : static_cast<std::int64_t>(rng());
    add(t, static_cast<std::uint32_t>(rng() % 1000));
  }
  EXPECT_EQ(hours.size(), plain.size());

  std::vector<PeriodBounds> periods = {whole_clock,
                                       period_bounds(Period::month, static_cast<LogTime>(june)),
                                       period_bounds(Period::month, static_cast<LogTime>(june - 1)),
                                       period_bounds(Period::month, 0),
                                       period_bounds(Period::month, 0xFFFFFFFFu),
                                       {june - hour + 1, june + 1},  // from within an hour: only those that start in it
                                       {-hour, hour}};
  for (int i = 0; i < 200; ++i) {
    const auto a = static_cast<std::int64_t>(rng()), b = static_cast<std::int64_t>(rng());
    periods.push_back({std::min(a, b), std::max(a, b)});
  }
  for (const PeriodBounds& period : periods) {
    SCOPED_TRACE(period.start);
    const ChartSpan span = hours.span(period);
    EXPECT_EQ(span.width, 3600u);
    std::vector<BucketSums> expected;
    for (auto at = plain.lower_bound(period.start); at != plain.end() && at->first < period.end; ++at)
      expected.push_back(at->second);
    ASSERT_EQ(span.buckets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(span.buckets[i].start, expected[i].start);
      EXPECT_EQ(static_cast<const CounterSums&>(span.buckets[i]), static_cast<const CounterSums&>(expected[i]));
    }
  }
  EXPECT_EQ(hours.span({june - hour + 1, june}).buckets.size(), 0u);
}

// Zones made of spans, as the zone database makes them: a Berlin-like
// zone across the autumn change of 1992 (its 02:00 twice) and one half an
// hour off the hour. Each zone's clock hours, days and months are those a
// plain map keyed by the zone's own hour_of, day_of and month_of holds.
TEST(HourSums, AZonesClockHoursAndDaysAsAPlainMapOfThemSumsThem) {
  const std::int64_t autumn = utc_seconds(1992, 9, 27, 1, 0, 0);  // 03:00 CEST is 02:00 CET
  const TimeZone zones[] = {TimeZone("Test/Berlin", {{0, 7200}, {autumn, 3600}}), TimeZone("Test/Half", {{0, 19800}})};
  std::mt19937 rng(43);
  for (const TimeZone& zone : zones) {
    SCOPED_TRACE(zone.name());
    HourSums hours(zone);
    PeriodTotals days(Period::day, zone), days_plain(Period::day, zone), months(Period::month, zone),
        months_plain(Period::month, zone);
    std::map<std::int64_t, BucketSums> plain;
    for (int i = 0; i < 20000; ++i) {
      const std::int64_t t = rng() % 4 ? autumn + static_cast<std::int64_t>(rng() % (80 * hour)) - 40 * hour
                                       : static_cast<std::int64_t>(rng());
      const auto requested = static_cast<std::uint32_t>(rng() % 1000);
      const RecordBuffer body = body_of(requested, requested / 2);
      hours.add(static_cast<LogTime>(t), body, LogGeneration::current);
      days.add(static_cast<LogTime>(t), body);
      days_plain.add_by_lookup(static_cast<LogTime>(t), body);
      months.add(static_cast<LogTime>(t), body);
      months_plain.add_by_lookup(static_cast<LogTime>(t), body);
      const std::int64_t start = zone.hour_of(t).start;
      plain[start].start = start;
      plain[start].add(body, LogGeneration::current);
    }
    const ChartSpan span = hours.span(whole_clock);
    ASSERT_EQ(span.buckets.size(), plain.size());
    std::size_t i = 0;
    for (const auto& [start, sums] : plain) {
      EXPECT_EQ(span.buckets[i].start, start);
      EXPECT_EQ(static_cast<const CounterSums&>(span.buckets[i]), static_cast<const CounterSums&>(sums));
      ++i;
    }
    for (const auto& [fast, lookup] : {std::pair{&days, &days_plain}, std::pair{&months, &months_plain}}) {
      const std::vector<PeriodRow> a = fast->rows(), b = lookup->rows();
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(a[r].bounds.start, b[r].bounds.start);
        EXPECT_EQ(a[r].bounds.end, b[r].bounds.end);
        EXPECT_EQ(a[r].sums, b[r].sums);
      }
    }
  }
  // The autumn change's 02:00 is two hours, 23:00 to 01:00 UTC, each whole.
  HourSums berlin(zones[0]);
  for (std::int64_t t = autumn - 2 * hour; t < autumn + 2 * hour; t += 900)
    berlin.add(static_cast<LogTime>(t), body_of(1, 1), LogGeneration::current);
  const ChartSpan around = berlin.span(whole_clock);
  ASSERT_EQ(around.buckets.size(), 4u);
  for (std::size_t h = 0; h < 4; ++h) {
    EXPECT_EQ(around.buckets[h].start, autumn - 2 * hour + static_cast<std::int64_t>(h) * hour);
    EXPECT_EQ(around.buckets[h].records, 4u);
  }
  // Half an hour off: the hours start at half past UTC's.
  HourSums half(zones[1]);
  half.add(static_cast<LogTime>(may_14), body_of(1, 1), LogGeneration::current);
  EXPECT_EQ(half.span(whole_clock).buckets.at(0).start, may_14 - 1800);
}

PeriodRow day_row(std::int64_t start, std::uint64_t requested, std::uint64_t transmitted) {
  PeriodRow row{{start, start + day}, {}};
  row.sums.records = 1;
  row.sums.counters[position(Counter::bytes_requested)] = requested;
  row.sums.counters[position(Counter::bytes_transmitted)] = transmitted;
  return row;
}

TEST(SitePeaks, TheFirstOfTheBusiestAndTheLargestShareNotSent) {
  const std::vector<PeriodRow> days = {
      day_row(may_14, 0, 0),                // none requested: no share
      day_row(may_14 + day, 100, 50),       // half not sent
      day_row(may_14 + 2 * day, 400, 200),  // half too, later: not chosen
      day_row(may_14 + 3 * day, 400, 400),  // as busy, later: not the busiest
      day_row(may_14 + 4 * day, 10, 20),    // more sent than asked
  };
  const std::vector<PeriodRow> months = {day_row(utc_seconds(1992, 5, 1, 0, 0, 0), 900, 670)};
  SitePeaks peaks = day_and_month_peaks(days, months);
  ASSERT_TRUE(peaks.busiest_day && peaks.busiest_month && peaks.least_sent_day);
  EXPECT_EQ(peaks.busiest_day->bounds.start, may_14 + 2 * day);
  EXPECT_EQ(peaks.least_sent_day->bounds.start, may_14 + day);
  EXPECT_EQ(peaks.busiest_month->bounds.start, months[0].bounds.start);
  EXPECT_FALSE(peaks.busiest_hour);

  // Months' hours in time order: a later month must have more to take the peak.
  HourSums may, june, july;
  may.add(may_14 + 5, body_of(70, 0), LogGeneration::current);
  june.add(may_14 + 40 * day, body_of(70, 0), LogGeneration::current);
  july.add(may_14 + 70 * day, body_of(71, 0), LogGeneration::current);
  peaks.note_hours({});
  EXPECT_FALSE(peaks.busiest_hour);
  peaks.note_hours(may.span(whole_clock).buckets);
  peaks.note_hours(june.span(whole_clock).buckets);
  ASSERT_TRUE(peaks.busiest_hour);
  EXPECT_EQ(peaks.busiest_hour->bounds.start, may_14);
  peaks.note_hours(july.span(whole_clock).buckets);
  EXPECT_EQ(peaks.busiest_hour->bounds.start, may_14 + 70 * day);

  const SitePeaks none = day_and_month_peaks({}, {});
  EXPECT_FALSE(none.busiest_day || none.busiest_month || none.least_sent_day);
}

// Each hour claims the time its records cover, log by log, each record the
// time to its log's next at most the log's usual interval: two logs of
// different rhythms sharing an hour fill it and no more, in either order,
// and so does a minute log gone to one-second records; a clock set back
// doubles an hour it came back to (reached twice, claimed once per
// record); a log without an interval claims nothing. The busiest hour
// carries its claim.
TEST(HourSums, EachHourClaimsTheTimeItsRecordsCover) {
  const LogTime ten = may_14 + 10 * 3600;
  // A log: its records `count` of them `step` apart from `from`, its usual
  // interval `interval`.
  struct Run {
    LogTime from, step;
    int count;
  };
  struct Log {
    std::vector<Run> runs;
    std::uint32_t interval;
  };
  const Log minutes{{{ten, 60, 30}}, 60};                   // 10:00 to 10:29
  const Log seconds{{{ten + 1800, 1, 1800}}, 1};            // 10:30:00 to 10:59:59
  const Log set_back{{{ten, 60, 120}, {ten, 60, 60}}, 60};  // 10:00 to 11:59, then 10:00 to 10:59 again
  const Log lone{{{ten, 60, 1}}, 0};
  const Log to_seconds{{{ten, 60, 30}, {ten + 1800, 1, 1800}, {ten + 3600, 60, 1}}, 60};
  struct Case {
    const char* what;
    std::vector<Log> logs;
    std::map<std::int64_t, std::uint64_t> claimed;  // by hour
  };
  const Case cases[] = {
      {"minutes then seconds", {minutes, seconds}, {{ten, 3600}}},
      {"seconds then minutes", {seconds, minutes}, {{ten, 3600}}},
      {"a clock set back", {set_back}, {{ten, 7200}, {ten + 3600, 3600}}},
      {"no interval", {lone}, {{ten, 0}}},
      {"minutes to seconds", {to_seconds}, {{ten, 3600}, {ten + 3600, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HourSums hours;
    for (const Log& log : c.logs) {
      hours.start_log();
      for (const Run& run : log.runs)
        for (int i = 0; i < run.count; ++i)
          hours.add(run.from + run.step * static_cast<LogTime>(i), body_of(10, 10), LogGeneration::current);
      hours.end_log(log.interval);
    }
    std::map<std::int64_t, std::uint64_t> claimed;
    const ChartSpan span = hours.span(whole_clock);
    for (const BucketSums& h : span.buckets) claimed[h.start] = h.claimed;
    EXPECT_EQ(claimed, c.claimed);
    const std::optional<PeriodRow> busiest = busiest_hour(span.buckets);
    ASSERT_TRUE(busiest);
    EXPECT_EQ(busiest->claimed, c.claimed.at(busiest->bounds.start));
  }
}

// Three logs: one over a month's end, read out of order; a damaged one of a
// single day; an early one. What each keeps, and the days and logs of a
// month.
TEST(SiteSummary, KeepsEachLogsDaysAndTheMonthsDaysAndLogs) {
  const std::int64_t june = utc_seconds(1992, 6, 1, 0, 0, 0);
  SiteSummary summary;
  const auto check = std::make_unique<LogCheck>();

  summary.start_log("a.kx", "log-a");
  for (std::int64_t t : {june + 3600, june - day + 5, june - day + 7, june + 2 * day})
    summary.add_record(static_cast<LogTime>(t), body_of(10, 8), LogGeneration::current);
  check->has_span = true;
  check->first_time = static_cast<LogTime>(june - day + 5);
  check->last_time = static_cast<LogTime>(june + 2 * day);
  const SiteLog& a = summary.end_log(true, *check);
  EXPECT_EQ(a.sums.records, 4u);
  EXPECT_EQ(a.sums.first, june - day + 5);
  EXPECT_EQ(a.sums.last, june + 2 * day);
  EXPECT_EQ(a.days, (std::vector<std::int64_t>{june - day, june, june + 2 * day}));
  EXPECT_EQ(months_of(a), (std::vector<std::int64_t>{utc_seconds(1992, 5, 1, 0, 0, 0), june}));

  *check = LogCheck{};
  check->problem_count = 2;
  summary.start_log("b.kx", "log-b");
  summary.add_record(static_cast<LogTime>(june + 3 * day), body_of(1, 1), LogGeneration::current);
  summary.end_log(true, *check);  // no span: its records were out of order

  *check = LogCheck{};
  check->has_span = true;
  check->first_time = check->last_time = static_cast<LogTime>(june + 5 * day);
  summary.start_log("-", "log-standard-input");
  summary.add_record(static_cast<LogTime>(june + 5 * day), body_of(3, 0, 4), LogGeneration::early);
  summary.end_log(true, *check);

  EXPECT_EQ(summary.totals().records, 6u);
  EXPECT_EQ(summary.totals()[Counter::bytes_requested], 44u);
  EXPECT_EQ(summary.totals()[Counter::bytes_overwritten], 4u);  // as the log holds it
  const ChartSpan early_hours = summary.hours().span({june + 5 * day, june + 6 * day});
  ASSERT_EQ(early_hours.buckets.size(), 1u);
  EXPECT_EQ(early_hours.buckets[0][Counter::bytes_overwritten], 0u);  // as an early log counts it
  EXPECT_EQ(summary.hours().size(), 5u);

  const SpanDays span = summary.span_days();
  EXPECT_TRUE(span.any);
  EXPECT_EQ(span.first, june - day);
  EXPECT_EQ(span.last, june + 5 * day);
  EXPECT_EQ(span.damaged, (std::set<std::int64_t>{june + 3 * day}));
  EXPECT_TRUE(span.holds(june + 4 * day));
  EXPECT_FALSE(span.holds(june + 6 * day));

  const std::vector<PeriodRow> days = summary.days(), months = summary.months();
  ASSERT_EQ(months.size(), 2u);
  const MonthLogs may = summary.month_logs(months[0], days), in_june = summary.month_logs(months[1], days);
  ASSERT_EQ(may.days.size(), 1u);
  EXPECT_EQ(may.days[0].sums.records, 2u);
  ASSERT_EQ(may.logs.size(), 1u);
  EXPECT_EQ(may.logs[0]->name, "a.kx");
  ASSERT_EQ(in_june.days.size(), 4u);
  ASSERT_EQ(in_june.logs.size(), 3u);
  EXPECT_EQ(in_june.logs[2]->name, "-");
  EXPECT_EQ(in_june.day_logs[2].size(), 1u);
  EXPECT_EQ(in_june.day_logs[2][0]->name, "b.kx");
}

// Logs of random days in any order, given in no order of time, some on the
// clock's first and last days: each log's days are a plain set's, and a
// month's logs those a plain search of every log finds, each listed where
// the first of its days in the month comes, logs of one day in the order
// given.
TEST(SiteSummary, DaysInAnyOrderAndAMonthsLogsAsAPlainSearchFindsThem) {
  std::mt19937 rng(5);
  const std::int64_t may = utc_seconds(1992, 5, 1, 0, 0, 0);
  SiteSummary summary;
  const auto check = std::make_unique<LogCheck>();
  std::vector<std::set<std::int64_t>> plain;
  for (int log = 0; log < 16; ++log) {
    const std::string name = "log" + std::to_string(log);
    summary.start_log(name, "page-" + name);
    std::set<std::int64_t> days;
    const std::int64_t from = may + static_cast<std::int64_t>(rng() % 80) * day;
    const std::int64_t length = static_cast<std::int64_t>(rng() % 20 + 1) * day;
    for (int i = 0; log != 3 && i < 300; ++i) {
      std::int64_t t = from + static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(length));
      if (log % 5 == 0 && i % 50 == 0) t = i % 100 == 0 ? 0 : 0xFFFFFFFFLL;
      summary.add_record(static_cast<LogTime>(t), body_of(1, 1), LogGeneration::current);
      days.insert(t / day * day);
    }
    const SiteLog& kept = summary.end_log(true, *check);
    EXPECT_EQ(kept.days, std::vector<std::int64_t>(days.begin(), days.end())) << name;
    plain.push_back(std::move(days));
  }

  const std::vector<PeriodRow> days = summary.days();
  const std::vector<PeriodRow> months = summary.months();
  ASSERT_GE(months.size(), 5u);
  for (const PeriodRow& month : months) {
    SCOPED_TRACE(month.bounds.start);
    std::vector<std::int64_t> month_days;
    std::vector<std::vector<std::string>> day_logs;
    std::vector<std::string> logs;
    for (const PeriodRow& d : days) {
      if (d.bounds.start < month.bounds.start || d.bounds.start >= month.bounds.end) continue;
      month_days.push_back(d.bounds.start);
      day_logs.emplace_back();
      for (std::size_t l = 0; l < plain.size(); ++l)
        if (plain[l].count(d.bounds.start) != 0) {
          day_logs.back().push_back(summary.logs()[l].name);
          if (std::find(logs.begin(), logs.end(), summary.logs()[l].name) == logs.end())
            logs.push_back(summary.logs()[l].name);
        }
    }
    const MonthLogs got = summary.month_logs(month, days);
    ASSERT_EQ(got.days.size(), month_days.size());
    ASSERT_EQ(got.day_logs.size(), day_logs.size());
    for (std::size_t d = 0; d < month_days.size(); ++d) {
      EXPECT_EQ(got.days[d].bounds.start, month_days[d]);
      std::vector<std::string> names;
      for (const SiteLog* log : got.day_logs[d]) names.push_back(log->name);
      EXPECT_EQ(names, day_logs[d]);
    }
    std::vector<std::string> names;
    for (const SiteLog* log : got.logs) names.push_back(log->name);
    EXPECT_EQ(names, logs);
  }
}

}  // namespace
}  // namespace airtally
