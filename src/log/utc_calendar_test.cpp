// The arithmetic UTC breakdown gives the C library's fields for every LogTime.
#include "log/utc_calendar.h"

#include <gtest/gtest.h>

#include <ctime>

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
      {700012800, 92, 2, 8, 0, 0, 0, 0, 67},     // the day after a leap day
      {705842759, 92, 4, 14, 11, 25, 59, 4, 134},
      {951782400, 100, 1, 29, 0, 0, 0, 2, 59},   // 2000 is a leap year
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

}  // namespace
}  // namespace airtally
