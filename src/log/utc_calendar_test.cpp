// The arithmetic UTC breakdown gives the C library's fields for every LogTime;
// steps of hours, days and weeks start where the calendar says.
#include "log/utc_calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

namespace airtally {
namespace {

CalendarTime gmtime_fields(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  const std::tm* tm = std::gmtime(&t);
  CalendarTime c;
  c.seconds = tm->tm_sec;
  c.minutes = tm->tm_min;
  c.hours = tm->tm_hour;
  c.day_of_month = tm->tm_mday;
  c.month = tm->tm_mon;
  c.years_since_1900 = tm->tm_year;
  c.day_of_week = tm->tm_wday;
  c.day_of_year = tm->tm_yday;
  c.daylight_saving = tm->tm_isdst;
  return c;
}

// Every day of the LogTime range, at its first, a middle and its last second:
// the date arithmetic is all in the day number, the rest is a remainder.
TEST(UtcBreakdown, MatchesGmtimeOnEveryDayUpTo2106) {
  constexpr std::int64_t last = 4294967295;
  for (std::int64_t day = 0; day * 86400 <= last; ++day) {
    for (std::int64_t second : {0, 45296, 86399}) {
      const std::int64_t t = std::min(day * 86400 + second, last);
      ASSERT_EQ(utc_breakdown(t), gmtime_fields(t)) << t;
    }
  }
}

TEST(UtcBreakdown, KnownInstants) {
  struct Case {
    std::int64_t seconds;
    int year, month, day, hour, minute, second, weekday, yearday;
  };
  const Case cases[] = {
      {0, 70, 0, 1, 0, 0, 0, 4, 0},
      {694224000, 92, 0, 1, 0, 0, 0, 3, 0},
      {700012800, 92, 2, 8, 0, 0, 0, 0, 67},  // the day after a leap day
      {705842759, 92, 4, 14, 11, 25, 59, 4, 134},
      {951782400, 100, 1, 29, 0, 0, 0, 2, 59},  // 2000 is a leap year
      {4294967295, 206, 1, 7, 6, 28, 15, 0, 37},
      {-2209075200, -1, 11, 31, 0, 0, 0, 0, 364},  // Sunday 31 December 1899
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const CalendarTime t = utc_breakdown(c.seconds);
    EXPECT_EQ(t.years_since_1900, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day_of_month, c.day);
    EXPECT_EQ(t.hours, c.hour);
    EXPECT_EQ(t.minutes, c.minute);
    EXPECT_EQ(t.seconds, c.second);
    EXPECT_EQ(t.day_of_week, c.weekday);
    EXPECT_EQ(t.day_of_year, c.yearday);
  }
}

TEST(StepStart, MidnightsAndMondays) {
  constexpr std::int64_t may_14 = 705801600, hour = 3600, day = 86400, week = 7 * day;  // 1992-05-14, a Thursday
  const struct {
    std::int64_t seconds, width, start;
  } cases[] = {
      {may_14 + 3599, hour, may_14},
      {may_14 + 3600, hour, may_14 + 3600},
      {may_14 + 1000, day, may_14},
      {may_14, week, may_14 - 3 * day},            // the Monday before
      {may_14 - 3 * day, week, may_14 - 3 * day},  // a Monday's midnight starts its week
      {may_14, 4 * week, first_monday + (may_14 - first_monday) / (4 * week) * 4 * week},
      {0, week, -3 * day},  // 1969-12-29
      {first_monday - 1, week, -3 * day},
      {first_monday, week, first_monday},
      {-1, day, -day},  // before 1970: still the floor
      {-day, day, -day},
      {4294967295, 900, 4294967295 / 900 * 900},
      {100, 7, 98},  // any width, from 1970
  };
  for (const auto& c : cases) EXPECT_EQ(step_start(c.seconds, c.width), c.start) << c.seconds << " by " << c.width;
}

// Every step holds its time and starts on the calendar's boundary: weeks on
// a Monday's midnight, days at midnight, hours on the hour.
TEST(StepStart, EveryStepHoldsItsTimeFromItsBoundary) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t t = static_cast<std::int64_t>(rng() % 4294967296u) - (i % 2 ? 0 : 400000);
    for (std::int64_t width : {60, 3600, 86400, 7 * 86400, 14 * 86400, 1000}) {
      const std::int64_t start = step_start(t, width);
      ASSERT_LE(start, t) << t << " by " << width;
      ASSERT_GT(start + width, t) << t << " by " << width;
      const CalendarTime c = utc_breakdown(start);
      if (width % 86400 == 0) {
        EXPECT_EQ(c.hours * 3600 + c.minutes * 60 + c.seconds, 0) << t;
      }
      if (width % (7 * 86400) == 0) {
        EXPECT_EQ(c.day_of_week, 1) << t;
      }
      if (width == 3600) {
        EXPECT_EQ(c.minutes * 60 + c.seconds, 0) << t;
      }
      if (width == 1000) {
        EXPECT_EQ(((start % width) + width) % width, 0) << t;
      }
    }
  }
}

TEST(UtcDaySlot, EdgesOfDaysWeeksAndTheClock) {
  constexpr std::int64_t day = 86400;
  const struct {
    std::int64_t seconds;
    DaySlot slot;  // day number, hour, weekday from Monday
  } cases[] = {
      {0, {0, 0, 3}},                           // 1970-01-01, a Thursday, at midnight
      {day - 1, {0, 23, 3}},                    // its last second
      {day, {1, 0, 4}},                         // Friday's midnight
      {3 * day + day - 1, {3, 23, 6}},          // Sunday 1970-01-04, 23:59:59
      {first_monday, {4, 0, 0}},                // Monday 1970-01-05, 00:00:00
      {first_monday + 3599, {4, 0, 0}},         // the hour's last second
      {first_monday + 3600, {4, 1, 0}},         // the next hour
      {705801600, {8169, 0, 3}},                // 1992-05-14, a Thursday
      {709776000 - 1, {8214, 23, 6}},           // Sunday 1992-06-28, 23:59:59
      {709776000, {8215, 0, 0}},                // Monday 1992-06-29
      {951782400 + 12 * 3600, {11016, 12, 1}},  // 2000-02-29, a Tuesday, noon
      {4294944000, {49710, 0, 6}},              // Sunday 2106-02-07, the clock's last day
      {4294967295, {49710, 6, 6}},              // its last second, 06:28:15
      {-1, {-1, 23, 2}},                        // Wednesday 1969-12-31, for a zone west of UTC
      {-3 * day - 1, {-4, 23, 6}},              // Sunday 1969-12-28
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(utc_day_slot(c.seconds), c.slot);
  }
}

// Every day of the LogTime range at its hours' edges: the slot's hour and
// weekday are the C library's, its day the days since 1970.
TEST(UtcDaySlot, MatchesGmtimeOnEveryDayUpTo2106) {
  constexpr std::int64_t last = 4294967295;
  for (std::int64_t day = 0; day * 86400 <= last; ++day) {
    for (std::int64_t second : {0, 3599, 3600, 43200, 86399}) {
      const std::int64_t t = std::min(day * 86400 + second, last);
      const CalendarTime c = gmtime_fields(t);
      ASSERT_EQ(utc_day_slot(t), (DaySlot{day, c.hours, (c.day_of_week + 6) % 7})) << t;
    }
  }
}

}  // namespace
}  // namespace airtally
