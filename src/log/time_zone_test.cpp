// A zone's offsets, the first moment its clock reads a time, and its local
// hours, days, weeks, months and years, on a zone built by hand with the
// two changes of 2024 in Berlin (so the expectations can be read off a
// calendar), held to the plain scans on random times.
#include "log/time_zone.h"

#include <gtest/gtest.h>

#include <random>

#include "log/zone_database.h"

namespace airtally {
namespace {

constexpr std::int64_t hour = 3600;
constexpr std::int64_t spring = 1711846800;  // 2024-03-31T01:00:00Z: 02:00 becomes 03:00 in Berlin
constexpr std::int64_t autumn = 1729990800;  // 2024-10-27T01:00:00Z: 03:00 becomes 02:00

TimeZone berlin_2024() {
  // The first offset also holds before 1970, which the time -1 below relies on.
  return TimeZone("Europe/Berlin", {{0, 3600}, {spring, 7200}, {autumn, 3600}});
}

// Also used for clock readings, which are counted as if the local clock showed UTC.
std::int64_t utc(int year, int month, int day, int h = 0, int m = 0) {
  return utc_seconds(year, month, day, h, m, 0);
}

TEST(TimeZone, OffsetsAndTheFirstMomentOfAClockTimeAgreeWithThePlainScans) {
  const TimeZone zone = berlin_2024();
  // One cursor serves all the times, so its stored span is both reused and replaced along the way.
  ZoneCursor cursor(zone);
  std::mt19937_64 random(25);
  std::vector<std::int64_t> times = {-1, 0, spring - 1, spring, spring + 1, autumn - 1, autumn, autumn + 1};
  // The times run from 400 days before the spring change to 400 days after it. The autumn change
  // comes 210 days after spring, so both lie well inside.
  for (int i = 0; i < 20000; ++i)
    times.push_back(spring - 400 * 86400 + static_cast<std::int64_t>(random() % (800ULL * 86400)));
  for (const std::int64_t t : times) {
    EXPECT_EQ(zone.offset_at(t), zone.offset_by_scan(t)) << t;
    EXPECT_EQ(cursor.offset_at(t), zone.offset_by_scan(t)) << t;
    // Here the same number is taken as a clock reading instead of a time.
    EXPECT_EQ(zone.first_at_local(t), zone.first_at_local_by_scan(t)) << t;
  }
}

TEST(TimeZone, ClockTimesSkippedOrRepeatedAtTheChanges) {
  const TimeZone zone = berlin_2024();
  struct Case {
    const char* what;
    // The clock field is a local reading and first the UTC time expected for it. On 27 October
    // 02:30 comes round at 00:30Z and again at 01:30Z, and the earlier one is wanted.
    std::int64_t clock;
    std::int64_t first;
  } const cases[] = {
      {"before spring", utc(2024, 3, 31, 1, 59), spring - 60},
      {"skipped 02:00", utc(2024, 3, 31, 2), spring},
      {"skipped 02:59", utc(2024, 3, 31, 2, 59), spring},
      {"03:00 after the skip", utc(2024, 3, 31, 3), spring},
      {"repeated 02:30, its first time", utc(2024, 10, 27, 2, 30), autumn - hour / 2},
      {"03:00 after the repeat", utc(2024, 10, 27, 3), autumn + hour},
  };
  for (const Case& c : cases) EXPECT_EQ(zone.first_at_local(c.clock), c.first) << c.what;
}

TEST(TimeZone, LocalPeriodsRunFromLocalMidnightsAndMondays) {
  const TimeZone zone = berlin_2024();
  // The expected ends are in UTC: local midnight is 23:00Z the evening before in winter and 22:00Z
  // in summer. The day of the spring change therefore runs from 23:00Z to 22:00Z, 23 hours, and
  // the autumn one from 22:00Z to 23:00Z, 25 hours.
  struct Case {
    const char* what;
    TimeSpan span;
    TimeSpan expected;
  } const cases[] = {
      {"an ordinary day", zone.day_of(utc(2024, 1, 10, 12)), {utc(2024, 1, 9, 23), utc(2024, 1, 10, 23)}},
      {"the 23-hour day", zone.day_of(spring), {utc(2024, 3, 30, 23), utc(2024, 3, 31, 22)}},
      {"the 25-hour day", zone.day_of(autumn), {utc(2024, 10, 26, 22), utc(2024, 10, 27, 23)}},
      {"the first 02:00 hour", zone.hour_of(autumn - 1), {autumn - hour, autumn}},
      {"the second 02:00 hour", zone.hour_of(autumn), {autumn, autumn + hour}},
      {"the hour after the skip", zone.hour_of(spring), {spring, spring + hour}},
      {"the week of the change", zone.week_of(spring), {utc(2024, 3, 24, 23), utc(2024, 3, 31, 22)}},
      {"March", zone.month_of(spring), {utc(2024, 2, 29, 23), utc(2024, 3, 31, 22)}},
      {"October", zone.month_of(autumn), {utc(2024, 9, 30, 22), utc(2024, 10, 31, 23)}},
      {"a local new year's first hour",
       zone.year_of(utc(2023, 12, 31, 23, 30)),
       {utc(2023, 12, 31, 23), utc(2024, 12, 31, 23)}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.span, c.expected) << c.what;
  EXPECT_EQ(zone.day_slot(utc(2024, 3, 31, 22, 30)).day, utc(2024, 4, 1) / 86400) << "23:30Z is Monday 00:30 there";
  EXPECT_EQ(zone.day_slot(utc(2024, 3, 31, 22, 30)).weekday, 0);
  // The clock reads 02:00:00 at the change and 02:59:59 one second earlier, so both fall in hour 2
  // although they belong to different clock hours in hour_of.
  EXPECT_EQ(zone.day_slot(autumn).hour, 2);
  EXPECT_EQ(zone.day_slot(autumn - 1).hour, 2);
}

// A clock set back over midnight: on 1992-10-25 at 00:01 ADT (03:01Z)
// America/Goose_Bay went back to 23:01 AST of the 24th, so the 24th's last
// hour came twice, and the day of each of its seconds must hold it.
TEST(TimeZone, ADayHoldsEverySecondOfAClockSetBackOverMidnight) {
  const ZoneLookup found = load_zone("America/Goose_Bay");
  if (found.fault != ZoneFault::none) GTEST_SKIP() << "this build knows no zones";
  const TimeZone& zone = found.zone;
  const std::int64_t change = utc(1992, 10, 25, 3, 1);
  ASSERT_EQ(zone.offset_at(change - 1), -3 * hour);
  ASSERT_EQ(zone.offset_at(change), -4 * hour);
  for (std::int64_t t = change - 2 * hour; t < change + 2 * hour; t += 30) {
    const TimeSpan day = zone.day_of(t);
    EXPECT_TRUE(day.start <= t && t < day.end) << t << " in [" << day.start << ", " << day.end << ")";
  }
  // The 24th's second 23:01, the first second back, is on the 24th.
  EXPECT_EQ(zone.day_of(change).start, utc(1992, 10, 24, 3));
}

TEST(TimeZone, UtcHasTheCalendarsOwnSteps) {
  const TimeZone zone;
  EXPECT_TRUE(zone.is_utc());
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // The remainder covers the full range of 32-bit times.
    const auto t = static_cast<std::int64_t>(random() % 0x100000000ULL);
    EXPECT_EQ(zone.day_of(t).start, step_start(t, 86400));
    EXPECT_EQ(zone.hour_of(t).start, step_start(t, 3600));
    // Both sides count weeks from Monday. Times in the first four days of 1970 belong to a week
    // that starts before 0, and the two must agree there as well.
    EXPECT_EQ(zone.week_of(t).start, step_start(t, 7 * 86400));
    EXPECT_EQ(zone.day_slot(t), utc_day_slot(t));
  }
}

}  // namespace
}  // namespace airtally
