// Broken-down calendar time, an exact UTC breakdown by arithmetic, the
// steps of whole hours, days and weeks that times are grouped into, and a
// time's day, hour and weekday for sum's profiles.
#pragma once

#include <cstdint>

namespace airtally {

// A broken-down calendar time, field for field as the C library's struct tm.
struct CalendarTime {
  int seconds = 0;       // 0-60
  int minutes = 0;       // 0-59
  int hours = 0;         // 0-23
  int day_of_month = 0;  // 1-31
  int month = 0;         // 0-11
  int years_since_1900 = 0;
  int day_of_week = 0;      // 0-6, Sunday first
  int day_of_year = 0;      // 0-365
  int daylight_saving = 0;  // >0 in effect, 0 not, <0 unknown

  bool operator==(const CalendarTime&) const = default;
};

// Breaks `seconds` (counted from 1970-01-01 00:00:00 UTC, proleptic
// Gregorian, no leap seconds) into UTC fields: the same fields as the C
// library's gmtime, without its per-call cost.
CalendarTime utc_breakdown(std::int64_t seconds);

// Seconds from 1970-01-01 00:00:00 UTC to the given UTC date and time
// (month 1-12, day 1-31; not checked): the inverse of utc_breakdown.
std::int64_t utc_seconds(int year, int month, int day, int hours, int minutes, int seconds);

// The days of `month` (1-12) in `year`: 28 to 31.
int days_in_month(int year, int month);

// True when `day` is a day of `month` (1-12) in `year`.
bool is_valid_date(int year, int month, int day);

// Where a time falls in the calendar that sum's profiles are drawn in: its
// date as a day number, its hour of the day and its day of the week.
struct DaySlot {
  std::int64_t day = 0;  // days since 1970-01-01 in that calendar's dates
  int hour = 0;          // 0-23
  int weekday = 0;       // 0-6, Monday first

  bool operator==(const DaySlot&) const = default;
};

// The slot of `seconds` (counted from 1970-01-01 00:00:00 UTC) in UTC's
// dates: the one function that gives a record its day, hour and weekday
// for sum --by hour-of-day and --by weekday, so that a time zone's dates
// can take its place.
constexpr DaySlot utc_day_slot(std::int64_t seconds) {
  const std::int64_t day = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t weekday = (day + 3) % 7;  // 1970-01-01 was a Thursday
  return {day, static_cast<int>((seconds - day * 86400) / 3600), static_cast<int>(weekday < 0 ? weekday + 7 : weekday)};
}

// 1970-01-05 00:00:00 UTC, the first Monday since 1970: where weeks start.
inline constexpr std::int64_t first_monday = 4 * 86400;

// The first second of the step of `width` seconds (> 0) that holds
// `seconds`: steps of whole weeks count from Mondays (the first week's
// start lies before 1970), any other from 1970-01-01 00:00:00 UTC, so
// that hours and days start at midnight UTC.
constexpr std::int64_t step_start(std::int64_t seconds, std::int64_t width) {
  const std::int64_t origin = width % (7 * 86400) == 0 ? first_monday : 0;
  const std::int64_t from = seconds - origin;
  return origin + (from >= 0 ? from / width : -((-from + width - 1) / width)) * width;
}

}  // namespace airtally
