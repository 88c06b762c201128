/*
 * Turns log times into calendar fields and back through a pair of function pointers, so one
 * TimeBase can run on either calendar defined here. The two differ only in the UTC breakdown; both
 * compose local time with mktime. The first conversion probes the calendar for its epoch, and the
 * offset found shifts each later one.
 */
#include "log/time_base.h"

#include <ctime>
#include <utility>

namespace airtally {
namespace {

// CalendarTime's fields and the C library's, pair by pair.
constexpr std::pair<int CalendarTime::*, int std::tm::*> tm_fields[] = {
    {&CalendarTime::seconds, &std::tm::tm_sec},
    {&CalendarTime::minutes, &std::tm::tm_min},
    {&CalendarTime::hours, &std::tm::tm_hour},
    {&CalendarTime::day_of_month, &std::tm::tm_mday},
    {&CalendarTime::month, &std::tm::tm_mon},
    {&CalendarTime::years_since_1900, &std::tm::tm_year},
    {&CalendarTime::day_of_week, &std::tm::tm_wday},
    {&CalendarTime::day_of_year, &std::tm::tm_yday},
    {&CalendarTime::daylight_saving, &std::tm::tm_isdst}};

CalendarTime from_tm(const std::tm& tm) {
  CalendarTime t;
  for (const auto& [ours, theirs] : tm_fields) t.*ours = tm.*theirs;
  return t;
}

std::tm to_tm(const CalendarTime& t) {
  // Zeroed first, since std::tm may have platform fields that the table does not list.
  std::tm tm{};
  for (const auto& [ours, theirs] : tm_fields) tm.*theirs = t.*ours;
  return tm;
}

CalendarTime host_utc(std::uint32_t value) {
  return utc_breakdown(value);
}

CalendarTime c_library_utc(std::uint32_t value) {
  const std::time_t t = static_cast<std::time_t>(value);
  const std::tm* tm = std::gmtime(&t);
  // gmtime's result lies in storage that later calls may overwrite, so it is copied out at once;
  // null gives default fields.
  return tm ? from_tm(*tm) : CalendarTime{};
}

std::uint32_t c_library_local(CalendarTime& fields) {
  std::tm tm = to_tm(fields);
  const std::time_t t = std::mktime(&tm);
  // mktime normalises out-of-range fields, and the caller gets them back.
  fields = from_tm(tm);
  return static_cast<std::uint32_t>(t);
}

constexpr PlatformCalendar host{host_utc, c_library_local};
constexpr PlatformCalendar c_library{c_library_utc, c_library_local};

}  // namespace

const PlatformCalendar& host_calendar() {
  return host;
}
const PlatformCalendar& c_library_calendar() {
  return c_library;
}

// 694224000 is 1992-01-01 00:00:00 UTC when counted from 1970; a calendar
// that counts from 1899-12-31 sees a date in 1921 instead.
void TimeBase::decide_offset() {
  const CalendarTime probe = calendar_->utc_breakdown(694224000u);
  epoch_offset_ = probe.years_since_1900 == 92 ? 0 : epoch_offset_1899;
  offset_decided_ = true;
}

LogTime TimeBase::local_calendar_to_log_time(CalendarTime& calendar) {
  const std::uint32_t offset = epoch_offset();
  // Unsigned wraparound makes this the exact inverse of adding the offset: 2903299200 - 2209075200
  // = 694224000.
  return calendar_->compose_local(calendar) - offset;
}

// The cutover is 6 March 1992, 00:00:00 local standard time: the flag 0
// keeps daylight saving out of it.
LogTime TimeBase::generation_cutover() {
  CalendarTime cutover;
  cutover.day_of_month = 6;
  // Months count from 0, so 2 is March.
  cutover.month = 2;
  cutover.years_since_1900 = 92;
  return local_calendar_to_log_time(cutover);
}

bool TimeBase::is_current_generation(LogTime time) {
  // Under UTC the cutover is 699840000: that second gives false, 699840001 true. It is composed
  // anew on each call, so it follows TZ.
  return time > generation_cutover();
}

}  // namespace airtally
