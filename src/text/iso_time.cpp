/*
 * Formats second counts as ISO dates, times and shorter labels. A count is broken into UTC
 * calendar fields, and small writers put fixed-width pieces into a stack buffer, each returning
 * the position after its piece, so the last pointer marks the end and no terminator is needed.
 * Zoned text takes the same path with the count shifted by the offset first. The writer class's
 * setters store an offset's text and a day's date for reuse.
 */
#include "text/iso_time.h"

#include <algorithm>

namespace airtally {
namespace {

// Writes the year of `t` as four digits; returns the end.
char* put_year(char* out, const CalendarTime& t) {
  const int year = t.years_since_1900 + 1900;
  out = put_two_digits(out, year / 100);
  return put_two_digits(out, year % 100);
}

// Writes "05-14" of `t`; returns the end.
char* put_month_day(char* out, const CalendarTime& t) {
  out = put_two_digits(out, t.month + 1);
  *out++ = '-';
  return put_two_digits(out, t.day_of_month);
}

// Writes "1992-05-14" of `t`; returns the end.
char* put_date(char* out, const CalendarTime& t) {
  out = put_year(out, t);
  *out++ = '-';
  return put_month_day(out, t);
}

// Writes "10:05" of `t`; returns the end.
char* put_clock(char* out, const CalendarTime& t) {
  out = put_two_digits(out, t.hours);
  *out++ = ':';
  return put_two_digits(out, t.minutes);
}

// Room for any of the texts below, whatever the fields hold.
using TextRoom = char[64];

}  // namespace

IsoDateText iso_date_text(std::int64_t midnight) {
  const CalendarTime t = utc_breakdown(midnight);
  IsoDateText date;
  char* out = put_date(date.text, t);
  *out = 'T';
  return date;
}

// The text is cut to the member's size. Zeroing the whole array first keeps the tail of a longer
// text, such as +00:19:32, from staying behind a shorter one.
void ZonedIsoTimeWriter::set_offset(std::int32_t offset) {
  const std::string text = offset_text(offset);
  std::memset(offset_text_, 0, sizeof offset_text_);
  offset_size_ = std::min(text.size(), sizeof offset_text_);
  std::memcpy(offset_text_, text.data(), offset_size_);
  offset_ = offset;
}

std::uint64_t ZonedIsoTimeWriter::set_day(std::int64_t local) {
  // Division truncates toward zero, so a negative count is first lowered by 86399 to reach the
  // midnight at or before it: -1 gives midnight -86400, and 86399 is returned as the second of the
  // day.
  const std::int64_t midnight = (local >= 0 ? local : local - 86399) / 86400 * 86400;
  date_ = iso_date_text(midnight);
  midnight_ = midnight;
  return static_cast<std::uint64_t>(local - midnight);
}

std::string iso_text(std::int64_t seconds) {
  const CalendarTime t = utc_breakdown(seconds);
  TextRoom text;
  char* out = put_date(text, t);
  *out++ = 'T';
  out = put_clock(out, t);
  *out++ = ':';
  out = put_two_digits(out, t.seconds);
  *out++ = 'Z';
  return std::string(text, out);
}

std::string iso_date(std::int64_t seconds) {
  TextRoom text;
  return std::string(text, put_date(text, utc_breakdown(seconds)));
}

std::string iso_month(std::int64_t seconds) {
  const CalendarTime t = utc_breakdown(seconds);
  TextRoom text;
  char* out = put_year(text, t);
  *out++ = '-';
  return std::string(text, put_two_digits(out, t.month + 1));
}

std::string year_text(std::int64_t seconds) {
  TextRoom text;
  return std::string(text, put_year(text, utc_breakdown(seconds)));
}

std::string month_day_text(std::int64_t seconds) {
  TextRoom text;
  return std::string(text, put_month_day(text, utc_breakdown(seconds)));
}

std::string clock_text(std::int64_t seconds) {
  TextRoom text;
  return std::string(text, put_clock(text, utc_breakdown(seconds)));
}

std::string weekday_text(std::int64_t seconds) {
  static constexpr const char* weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return weekdays[utc_breakdown(seconds).day_of_week];
}

std::string date_and_time(std::int64_t seconds) {
  const CalendarTime t = utc_breakdown(seconds);
  TextRoom text;
  char* out = put_date(text, t);
  *out++ = ' ';
  return std::string(text, put_clock(out, t));
}

// Only the start's date is written and the minutes are fixed at 00, so a span ending at the next
// midnight reads 23:00 to 00:00 UTC under the first day's date.
std::string hour_span_text(std::int64_t start, std::int64_t end) {
  const CalendarTime from = utc_breakdown(start), to = utc_breakdown(end);
  TextRoom text;
  char* out = put_date(text, from);
  *out++ = ' ';
  out = put_two_digits(out, from.hours);
  std::memcpy(out, ":00 to ", 7);
  out = put_two_digits(out + 7, to.hours);
  std::memcpy(out, ":00 UTC", 7);
  return std::string(text, out + 7);
}

// The sign is split off first so that the divisions work on a positive size: -12600 is 210
// minutes, giving -03:30. Seconds appear only when the offset is not whole minutes, as 1172 gives
// +00:19:32.
std::string offset_text(std::int32_t offset) {
  const std::int32_t size = offset < 0 ? -offset : offset;
  const std::int32_t minutes = size / 60;
  TextRoom text;
  char* out = text;
  *out++ = offset < 0 ? '-' : '+';
  out = put_two_digits(out, minutes / 60);
  *out++ = ':';
  out = put_two_digits(out, minutes % 60);
  if (size % 60 != 0) {
    *out++ = ':';
    out = put_two_digits(out, size % 60);
  }
  return std::string(text, out);
}

std::string iso_text(std::int64_t seconds, const TimeZone& zone) {
  // UTC keeps its Z, while another zone whose offset is 0 at this instant gets +00:00.
  if (zone.is_utc()) return iso_text(seconds);
  const std::int32_t offset = zone.offset_at(seconds);
  // The offset belongs to the unshifted instant; adding it makes the UTC breakdown yield the
  // zone's local clock.
  std::string text = iso_text(seconds + offset);
  text.pop_back();  // its Z
  text.append(offset_text(offset));
  return text;
}

}  // namespace airtally
