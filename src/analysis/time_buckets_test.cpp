// The chart's buckets: the width choice, the buckets' sums and the far
// outliers.
#include "analysis/time_buckets.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "log_builder.h"
#include "log_gen/bucket_times.h"
#include "log_gen/random.h"

namespace airtally {
namespace {

using testing::LogBuilder;

constexpr LogTime may_14 = 705801600;  // 1992-05-14, a Thursday
constexpr std::uint32_t minute = 60, hour = 3600, day = 86400, week = 604800;

TEST(BucketChoice, RoundWidthsForEverySpan) {
  const struct {
    const char* what;
    std::uint64_t span;
    std::uint32_t interval, at_least, expected;
  } cases[] = {
      {"a day of minutes: at most a point per pixel", day, 60, 60, 5 * minute},
      {"an hour", hour, 0, 60, minute},
      {"a day of minutes' records, cut to 16 h", 16 * hour, 60, 60, minute},
      {"a day of 15-minute records", day, 900, 60, 15 * minute},
      {"two days", 2 * day, 60, 60, 5 * minute},
      {"a week", 7 * day, 60, 60, 15 * minute},
      {"a month", 30 * day, 60, 60, hour},
      {"two months", 59 * day, 60, 60, 3 * hour},
      {"just over two months: whole days", 61 * day, 60, 60, day},
      {"a year", 365 * day, 60, 60, day},
      {"three years", 3 * 365 * day, 60, 60, week},
      {"ten years", 3650ULL * day, 60, 60, week},
      {"the whole 32-bit range", 4294967295ULL, 60, 60, 16 * week},
      {"not finer than the buckets held", day, 60, 3 * hour, 3 * hour},
      {"records a day apart", 30 * day, 86400, 60, day},
  };
  for (const auto& c : cases) {
    const auto last = static_cast<LogTime>(std::min<std::uint64_t>(may_14 + c.span - 1, 4294967295u));
    const LogTime first = c.span > 4000000000ULL ? 0 : may_14;
    EXPECT_EQ(choose_bucket(first, last, c.interval, c.at_least), c.expected) << c.what;
  }
}

// A day of records, one a minute, with counters that wrap 32 bits in sum.
LogBuilder day_of_records(LogTime start, int records) {
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock c;
    c[Counter::start_cmds] = static_cast<std::uint32_t>(i);
    c[Counter::bytes_requested] = 4000000000u;
    c[Counter::bytes_overwritten] = 3000000000u + static_cast<std::uint32_t>(i);
    c[Counter::reserved] = 7;
    c[Counter::dir_bytes_transmitted] = static_cast<std::uint32_t>(i * i);
    b.record(start + minute * static_cast<LogTime>(i), c);
  }
  return b;
}

// Sums every complete record of `log` into `buckets`; returns airtally's totals.
CounterBlock fill(TimeBuckets& buckets, const testing::Bytes& log, LogGeneration generation = LogGeneration::current) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  CounterBlock totals;
  LogTime time = 0;
  RecordBuffer body{};
  while (!stream->at_end())
    if (read_record(*stream, time, body) == ReadOutcome::complete) {
      EXPECT_TRUE(buckets.add(time, body, generation));
      add_counters(decode_counter_block(body), totals);
    }
  return totals;
}

TEST(TimeBuckets, OneBucketOverTheWholeLogSumsToAirtallysTotals) {
  const auto buckets = std::make_unique<TimeBuckets>(week);
  const CounterBlock totals = fill(*buckets, day_of_records(may_14, 1440).bytes);
  const ChartSpan span = chart_span(*buckets, week);
  ASSERT_EQ(span.buckets.size(), 1u);
  EXPECT_EQ(span.buckets[0].records, 1440u);
  EXPECT_EQ(wrapped_totals(span.buckets[0]), totals);
  EXPECT_EQ(span.buckets[0].counters[13], 0u);  // reserved is not counted
}

TEST(TimeBuckets, EarlyLogsCountNoOverwrittenOrTooOldBytes) {
  const auto buckets = std::make_unique<TimeBuckets>(day);
  fill(*buckets, day_of_records(699000000, 10).bytes, LogGeneration::early);
  const ChartSpan span = chart_span(*buckets, day);
  ASSERT_FALSE(span.buckets.empty());
  for (const BucketSums& b : span.buckets) {
    EXPECT_EQ(b.counters[7], 0u);
    EXPECT_EQ(b.counters[8], 0u);
  }
}

TEST(TimeBuckets, MergeIntoWiderBucketsWhenTheyRunOutAndKeepEveryRecord) {
  const auto buckets = std::make_unique<TimeBuckets>(0);
  // Ten thousand minutes, more than the buckets held at one a minute.
  const testing::Bytes log = day_of_records(may_14, 10000).bytes;
  fill(*buckets, log);
  EXPECT_GT(buckets->width(), minute);
  const ChartSpan span = chart_span(*buckets, 0);
  std::uint64_t records = 0, starts = 0;
  for (const BucketSums& b : span.buckets) {
    records += b.records;
    starts += b.counters[1];
  }
  EXPECT_EQ(records, 10000u);
  EXPECT_EQ(starts, 9999ULL * 10000 / 2);
  EXPECT_LE(span.buckets.size(), target_points);
}

TEST(TimeBuckets, AChosenWidthThatNeedsTooManyBucketsFails) {
  const auto buckets = std::make_unique<TimeBuckets>(minute);
  const testing::Bytes log = day_of_records(may_14, 12000).bytes;
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  LogTime time = 0;
  RecordBuffer body{};
  bool all_added = true;
  while (!stream->at_end())
    if (read_record(*stream, time, body) == ReadOutcome::complete)
      all_added = all_added && buckets->add(time, body, LogGeneration::current);
  EXPECT_FALSE(all_added);
}

TEST(TimeBuckets, TheRecordsOwnIntervalSetsTheFinestWidth) {
  const auto buckets = std::make_unique<TimeBuckets>(0);
  LogBuilder b;
  for (LogTime t = 0; t < 96; ++t) {
    b.record(may_14 + 900 * t);
    if (t > 0) buckets->note_gap(may_14 + 900 * (t - 1), may_14 + 900 * t);
  }
  fill(*buckets, b.bytes);
  EXPECT_EQ(buckets->interval(), 900u);
  EXPECT_EQ(chart_span(*buckets, 0).width, 900u);
}

// Keys for tests that need to know where the buckets lie.
constexpr HashKey key_a{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL}, key_b{1, 2};

// Adds one record at each of `times`, with the time as its start_cmds.
void add_each(TimeBuckets& buckets, const std::vector<LogTime>& times) {
  RecordBuffer body{};
  for (LogTime time : times) {
    body[0] = static_cast<std::uint8_t>(time);
    body[1] = static_cast<std::uint8_t>(time >> 8);
    ASSERT_TRUE(buckets.add(time, body, LogGeneration::current));
  }
}

// `count` minutes whose buckets all hash to one slot of the largest table
// under `key`: what a log could make if it knew the key.
std::vector<LogTime> minutes_colliding_under(HashKey key, std::size_t count) {
  std::vector<LogTime> times;
  for (LogTime number = 0; times.size() < count; ++number)
    if ((keyed_hash(std::uint64_t{number} * 60, key) & 16383) == 0) times.push_back(number * 60);
  return times;
}

TEST(TimeBuckets, NoTimesCrowdTheBucketsIntoFewSlots) {
  // Finding a bucket passes about half a slot when the hash spreads them
  // (the table is at most three quarters full); twice a slot a bucket is
  // far above chance, and far below a crowd's half of all the buckets.
  std::vector<LogTime> in_order;
  for (LogTime t = may_14; in_order.size() < 8192; t += minute) in_order.push_back(t);
  const struct {
    const char* what;
    std::vector<LogTime> times;
  } cases[] = {
      {"minutes in order", in_order},
      {"minutes at random over the 32-bit times", log_gen::random_minutes(8192, 7)},
      {"minutes that crowd a Fibonacci-hashed table", log_gen::fibonacci_colliding_minutes(8192)},
      {"minutes that crowd this table under another key", minutes_colliding_under(key_b, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimeBuckets buckets(0, key_a);
    add_each(buckets, c.times);
    ASSERT_EQ(buckets.width(), minute);
    ASSERT_EQ(buckets.sorted().size(), c.times.size());
    EXPECT_LE(buckets.probe_steps(), 2 * c.times.size());
  }

  // The measure sees a crowd: the same times under the key they were made
  // for pile into one run of slots.
  TimeBuckets crowded(0, key_b);
  add_each(crowded, minutes_colliding_under(key_b, 500));
  EXPECT_GE(crowded.probe_steps(), 500u * 499 / 2);
}

// The buckets that summing every record of `times` at `width` gives, by
// the obvious map from each bucket's start: the plain twin of the table.
std::vector<BucketSums> plainly_summed(const std::vector<LogTime>& times,
                                       const std::function<std::int64_t(LogTime)>& start_of) {
  std::map<std::int64_t, BucketSums> by_start;
  RecordBuffer body{};
  for (LogTime time : times) {
    body[0] = static_cast<std::uint8_t>(time);
    body[1] = static_cast<std::uint8_t>(time >> 8);
    BucketSums& b = by_start[start_of(time)];
    b.start = start_of(time);
    b.add(body, LogGeneration::current);
  }
  std::vector<BucketSums> sums;
  sums.reserve(by_start.size());
  for (const auto& [start, b] : by_start) sums.push_back(b);
  return sums;
}

TEST(TimeBuckets, SumAsAPlainMapOfBucketsWhateverTheKey) {
  log_gen::Random random(5);
  std::vector<LogTime> jumbled, edges = {0, 59, 60, 0xFFFFFFFFu, 0xFFFFFFC3u, 345600, 345599, 0, 0xFFFFFFFFu};
  for (int i = 0; i < 30000; ++i) jumbled.push_back(may_14 + random.below(20 * day));
  const std::vector<LogTime> crowding = log_gen::fibonacci_colliding_minutes(3000);
  std::vector<LogTime> crowded(20000);
  for (LogTime& time : crowded) time = crowding[random.below(3000)];
  const struct {
    const char* what;
    std::vector<LogTime> times;
    std::uint32_t fixed_width;
  } cases[] = {
      {"twenty days at random: merged to wider buckets", jumbled, 0},
      {"twenty days at random by the hour", jumbled, hour},
      {"crowding minutes, back and forth", crowded, 0},
      {"crowding minutes by the week: 1970's first begun in 1969", crowded, week},
      {"the first and last seconds", edges, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (HashKey key : {key_a, key_b, run_hash_key()}) {
      TimeBuckets buckets(c.fixed_width, key);
      add_each(buckets, c.times);
      const std::vector<BucketSums> held = buckets.sorted();
      const std::vector<BucketSums> plain =
          plainly_summed(c.times, [width = buckets.width()](LogTime t) { return step_start(t, width); });
      ASSERT_EQ(held.size(), plain.size());
      for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].start, plain[i].start);
        EXPECT_EQ(static_cast<const CounterSums&>(held[i]), static_cast<const CounterSums&>(plain[i]));
      }
    }
  }
}

// Berlin's offsets over 2024: a 23-hour day on 2024-03-31 and a 25-hour
// one on 2024-10-27.
constexpr std::int64_t spring_2024 = 1711846800;  // 2024-03-31T01:00:00Z: 02:00 becomes 03:00
constexpr std::int64_t autumn_2024 = 1729990800;  // 2024-10-27T01:00:00Z: 03:00 becomes 02:00
constexpr LogTime march_25_2024 = 1711321200;     // Monday 2024-03-25 00:00 in Berlin (23:00Z)
TimeZone berlin_2024() {
  return TimeZone("Europe/Berlin", {{0, 3600}, {spring_2024, 7200}, {autumn_2024, 3600}});
}

TEST(TimeBuckets, DaysAndWeeksInAZoneRunFromItsMidnightsAndMondays) {
  const TimeZone berlin = berlin_2024();
  log_gen::Random random(11);
  std::vector<LogTime> times;
  for (LogTime t = march_25_2024 - 2 * hour; t < march_25_2024 + 20 * day; t += 300) times.push_back(t);
  for (int i = 0; i < 20000; ++i) times.push_back(march_25_2024 + random.below(230 * day));  // past autumn
  // The plain bucket of each: the zone's own day or week, or for two days
  // the pair of local dates counted from 1970-01-01 on its clock.
  const auto two_days = [&](LogTime t) {
    const std::int64_t pair = (berlin.local_seconds(t) / day) / 2;
    return berlin.first_at_local(pair * 2 * day);
  };
  const struct {
    const char* what;
    std::uint32_t width;
    std::function<std::int64_t(LogTime)> plain_start;
  } cases[] = {
      {"days", day, [&](LogTime t) { return berlin.day_of(t).start; }},
      {"weeks", week, [&](LogTime t) { return berlin.week_of(t).start; }},
      {"two days", 2 * day, two_days},
      {"hours stay on UTC's hours", hour, [](LogTime t) { return step_start(t, hour); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimeBuckets buckets(c.width, key_a, &berlin);
    add_each(buckets, times);
    const std::vector<BucketSums> held = buckets.sorted();
    const std::vector<BucketSums> plain = plainly_summed(times, c.plain_start);
    ASSERT_EQ(held.size(), plain.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(held[i].start, plain[i].start);
      EXPECT_EQ(static_cast<const CounterSums&>(held[i]), static_cast<const CounterSums&>(plain[i]));
    }
  }
  // A day's bucket ends at the next local midnight: 23 and 25 hours at the
  // changes, 24 otherwise.
  TimeBuckets days(day, key_a, &berlin);
  add_each(days, times);
  const ChartSpan span = chart_span(days, day);
  for (std::size_t i = 0; i < span.buckets.size(); ++i) {
    const std::int64_t start = span.buckets[i].start, length = span.end(i) - start;
    EXPECT_EQ(length, start == spring_2024 - 2 * hour   ? 23 * hour
                      : start == autumn_2024 - 3 * hour ? 25 * hour
                                                        : 24 * hour)
        << start;
  }
}

// Every bucket draws its traffic per second of the time its records
// cover: with the same traffic in every record, every bucket draws one
// level, a record's counter over its interval, whatever the width and
// however many of its records are missing (a hole, a partial first or last
// bucket, a 23-hour day); an hour with extra records in it draws its sum
// over the hour. A bucket with no record is no point, and the line breaks
// there.
TEST(ChartSpan, EveryWidthDrawsTheRateOverTheTimeWithRecords) {
  const TimeZone berlin = berlin_2024();
  constexpr std::uint32_t per_record = 1000;
  const auto run = [](LogTime from, LogTime to, std::uint32_t step, std::vector<std::pair<LogTime, LogTime>> holes) {
    std::vector<LogTime> times;
    for (LogTime t = from; t < to; t += step)
      if (std::none_of(holes.begin(), holes.end(), [t](auto h) { return t >= h.first && t < h.second; }))
        times.push_back(t);
    return times;
  };
  const LogTime wednesday = may_14 - day;  // 1992-05-13
  const LogTime monday = may_14 - 3 * day, next_monday = monday + week;
  const struct {
    const char* what;
    std::vector<LogTime> times;
    std::uint32_t width;
    const TimeZone* zone;
    bool averaged;
    double level;                 // what every bucket draws: bytes per second
    std::size_t buckets, breaks;  // the points, and the stretches after the first
  } cases[] = {
      {"hours from half past, five-minute records", run(may_14 + hour / 2, may_14 + day, 300, {}), hour, nullptr, true,
       per_record / 300.0, 24, 0},
      {"three weeks from a Wednesday to a Tuesday", run(wednesday, wednesday + 20 * day, 300, {}), week, nullptr, true,
       per_record / 300.0, 4, 0},
      {"a week with a day missing",
       run(monday, monday + 3 * week, 300, {{next_monday + 2 * day, next_monday + 3 * day}}), week, nullptr, true,
       per_record / 300.0, 3, 0},
      {"days with one missing: a gap", run(monday, monday + week, 300, {{monday + 3 * day, monday + 4 * day}}), day,
       nullptr, true, per_record / 300.0, 6, 1},
      {"Berlin's days over the 23-hour one", run(march_25_2024, march_25_2024 + week, 300, {}), day, &berlin, true,
       per_record / 300.0, 8, 0},
      {"buckets as wide as the records' interval", run(may_14, may_14 + day, 300, {}), 300, nullptr, false,
       per_record / 300.0, 288, 0},
      {"minutes, finer than the records: each record's five minutes", run(may_14, may_14 + hour, 300, {}), 60, nullptr,
       false, per_record / 300.0, 12, 0},
      {"records closer than the interval in places draw no more than their sum",
       [&] {
         std::vector<LogTime> t = run(may_14, may_14 + 6 * hour, 300, {});
         for (LogTime extra = may_14 + 7; extra < may_14 + 6 * hour; extra += hour) t.push_back(extra);
         std::sort(t.begin(), t.end());
         return t;
       }(),
       hour, nullptr, true, 13.0 * per_record / 3600, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimeBuckets buckets(c.width, key_a, c.zone);
    RecordBuffer body{};
    CounterBlock counters;
    counters[Counter::bytes_requested] = per_record;
    body = encode_counter_block(counters);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      if (i > 0) buckets.note_gap(c.times[i - 1], c.times[i]);
      ASSERT_TRUE(buckets.add(c.times[i], body, LogGeneration::current));
    }
    const ChartSpan span = chart_span(buckets, c.width);
    EXPECT_EQ(span.averaged(), c.averaged);
    ASSERT_EQ(span.buckets.size(), c.buckets);
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < span.buckets.size(); ++i) {
      const double drawn =
          static_cast<double>(span.buckets[i].counters[position(Counter::bytes_requested)]) / span.covered(i);
      EXPECT_NEAR(drawn, c.level, c.level * 1e-12) << "bucket " << i;
      breaks += i > 0 && !span.joined(i);
    }
    EXPECT_EQ(breaks, c.breaks);
  }
}

// Two logs of five-minute records, half a minute apart, draw their total
// rate at every width: a bucket's covered time is at most its length
// however many logs' records it holds, and a minute's two records share
// the five minutes they each cover.
TEST(ChartSpan, TwoLogsDrawTheirTotalRateAtEveryWidth) {
  constexpr std::uint32_t per_record = 600;
  for (const std::uint32_t width : {minute, 5 * minute, hour, day}) {
    SCOPED_TRACE(width);
    TimeBuckets buckets(width, key_a);
    CounterBlock counters;
    counters[Counter::bytes_requested] = per_record;
    const RecordBuffer body = encode_counter_block(counters);
    for (const LogTime offset : {0u, 30u})
      for (LogTime t = may_14 + offset; t < may_14 + day; t += 300) {
        if (t >= may_14 + 300) buckets.note_gap(t - 300, t);
        ASSERT_TRUE(buckets.add(t, body, LogGeneration::current));
      }
    const ChartSpan span = chart_span(buckets, width);
    const double level = 2.0 * per_record / 300;  // two records every five minutes
    for (std::size_t i = 0; i < span.buckets.size(); ++i)
      EXPECT_NEAR(static_cast<double>(span.buckets[i][Counter::bytes_requested]) / span.covered(i), level, 1e-9)
          << "bucket " << i;
  }
}

TEST(MergedBuckets, EachGoesIntoTheWiderBucketThatHoldsItsStart) {
  constexpr std::int64_t d = day;  // signed, for the days before 1970
  const struct {
    const char* what;
    std::vector<std::int64_t> starts;  // a record each, in time order
    std::uint32_t width;
    std::vector<std::pair<std::int64_t, std::uint64_t>> expected;  // start, records
  } cases[] = {
      {"hours into a day",
       {may_14, may_14 + hour, may_14 + 23 * hour, may_14 + day},
       day,
       {{may_14, 3}, {may_14 + day, 1}}},
      {"days into the weeks from Monday",
       {may_14 - day, may_14, may_14 + 4 * day},
       week,
       {{may_14 - 3 * day, 2}, {may_14 + 4 * day, 1}}},
      {"1970's first week, begun in 1969, into four weeks",
       {-3 * d, 4 * d, 11 * d},
       4 * week,
       {{4 * d - 28 * d, 1}, {4 * d, 2}}},
      {"the same width: kept as they are", {0, 900, 4294966500}, 900, {{0, 1}, {900, 1}, {4294966500, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BucketSums> buckets;
    for (std::int64_t start : c.starts) {
      BucketSums b;
      b.start = start;
      b.records = 1;
      b.counters[position(Counter::start_cmds)] = 5;
      buckets.push_back(b);
    }
    const std::vector<BucketSums> merged = merged_buckets(buckets, c.width);
    ASSERT_EQ(merged.size(), c.expected.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i].start, c.expected[i].first);
      EXPECT_EQ(merged[i].records, c.expected[i].second);
      EXPECT_EQ(merged[i].counters[position(Counter::start_cmds)], 5 * c.expected[i].second);
    }
  }
}

TEST(ChartSpan, LeavesOutAFewFarOutliersOnly) {
  const struct {
    const char* what;
    std::vector<std::pair<LogTime, int>> runs;  // start, records a minute apart
    std::uint64_t left_out;
  } cases[] = {
      {"a day alone", {{may_14, 1440}}, 0},
      {"a day and one record in 2106", {{may_14, 1440}, {4294967000u, 1}}, 1},
      {"a day and three records at the epoch", {{may_14, 1440}, {0, 3}}, 3},
      {"two days months apart", {{may_14, 1440}, {may_14 + 200 * day, 1440}}, 0},
      {"a stray only a week off stays", {{may_14, 1440}, {may_14 + 7 * day, 1}}, 0},
      {"nothing but strays: all kept", {{0, 1}, {4294967000u, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto buckets = std::make_unique<TimeBuckets>(0);
    std::uint64_t total = 0;
    for (const auto& [start, records] : c.runs) {
      fill(*buckets, day_of_records(start, records).bytes);
      total += static_cast<std::uint64_t>(records);
    }
    const ChartSpan span = chart_span(*buckets, 0);
    EXPECT_EQ(span.left_out_records, c.left_out);
    std::uint64_t shown = 0;
    for (const BucketSums& b : span.buckets) shown += b.records;
    EXPECT_EQ(shown + span.left_out_records, total);
    EXPECT_LE(span.buckets.size(), target_points);
  }
}

}  // namespace
}  // namespace airtally
