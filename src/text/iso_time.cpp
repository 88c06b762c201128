#include "text/iso_time.h"

namespace airtally {

std::string iso_text(std::int64_t seconds) {
  const CalendarTime t = utc_breakdown(seconds);
  const int year = t.years_since_1900 + 1900;
  char text[iso_time_size];
  char* out = put_two_digits(text, year / 100);
  out = put_two_digits(out, year % 100);
  *out++ = '-';
  out = put_two_digits(out, t.month + 1);
  *out++ = '-';
  out = put_two_digits(out, t.day_of_month);
  *out++ = 'T';
  out = put_two_digits(out, t.hours);
  *out++ = ':';
  out = put_two_digits(out, t.minutes);
  *out++ = ':';
  out = put_two_digits(out, t.seconds);
  *out++ = 'Z';
  return std::string(text, out);
}

}  // namespace airtally
