/*
 * Converts between seconds since 1970 and Gregorian dates in UTC using integer arithmetic alone,
 * with no C library calls. Both directions count days to the new year with the same function, and
 * divisions that may meet negative values round down, so dates before 1970 work too.
 */
#include "log/utc_calendar.h"

namespace airtally {
namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to the first of January of `year`.
constexpr std::int64_t days_to_new_year(std::int64_t year) {
  const std::int64_t y = year - 1;
  // The subtracted constant is the number of leap days up to the end of 1969: 1969 / 4 = 492, less
  // 19 centuries, plus 4 multiples of 400. For 2000 this gives 10950 + 484 - 477 = 10957.
  return 365 * (year - 1970) + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) - (492 - 19 + 4);
}
static_assert(days_to_new_year(1970) == 0);

constexpr bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
static_assert(days_to_new_year(2000) == 10957);

}  // namespace

CalendarTime utc_breakdown(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t second_of_day = seconds - days * 86400;

  // Civil date from a day count, in a calendar whose years start on 1 March
  // so that the leap day falls at the end of the year.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  // Taking out the leap days first lets a division by 365 give the year, even on a leap day.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_march_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March have 153 days. For 1 January 1970 the day of the March year is 306,
  // which gives month 10 from March and day 1, so January of the following year.
  const std::int64_t month_from_march = (5 * day_of_march_year + 2) / 153;
  const std::int64_t day = day_of_march_year - (153 * month_from_march + 2) / 5 + 1;
  const std::int64_t month = month_from_march < 10 ? month_from_march + 2 : month_from_march - 10;
  const std::int64_t year = year_of_era + era * 400 + (month <= 1 ? 1 : 0);

  CalendarTime t;
  t.seconds = static_cast<int>(second_of_day % 60);
  t.minutes = static_cast<int>(second_of_day / 60 % 60);
  t.hours = static_cast<int>(second_of_day / 3600);
  t.day_of_month = static_cast<int>(day);
  t.month = static_cast<int>(month);
  t.years_since_1900 = static_cast<int>(year - 1900);
  t.day_of_week = static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
  t.day_of_year = static_cast<int>(days - days_to_new_year(year));
  t.daylight_saving = 0;
  return t;
}

std::int64_t utc_seconds(int year, int month, int day, int hours, int minutes, int seconds) {
  static constexpr int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The leap day counts only from March on: 1 March 1992 has 31 + 28 + 1 = 60 days before it in
  // its year.
  const std::int64_t days =
      days_to_new_year(year) + days_before_month[month - 1] + (is_leap_year(year) && month > 2 ? 1 : 0) + (day - 1);
  return days * 86400 + hours * 3600 + minutes * 60 + seconds;
}

int days_in_month(int year, int month) {
  static constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month_days[month - 1] + (is_leap_year(year) && month == 2 ? 1 : 0);
}

bool is_valid_date(int year, int month, int day) {
  // The month is checked first, because days_in_month uses it as an index.
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

}  // namespace airtally
