// Log times as ISO 8601 UTC text ("1992-05-14T10:05:59Z"), for the rows,
// the check report and the chart.
#pragma once

#include <string>

#include <cstdint>
#include <cstring>

#include "log/day_cache.h"
#include "log/log_record.h"
#include "log/utc_calendar.h"
#include "text/decimal.h"

namespace airtally {

// Characters in an ISO time.
inline constexpr std::size_t iso_time_size = 20;

// Writes ISO times of log times. Rows come a day's worth at a time, so the
// date part is worked out once per day and the time of day per row.
class IsoTimeWriter {
 public:
  // Writes the 20 characters of `time`; returns the end.
  char* put(char* out, LogTime time) {
    const std::uint32_t second_of_day = days_.second_of_day(time, date_text);
    std::memcpy(out, days_.day().text, 11);
    const std::uint32_t minute = second_of_day / 60;
    const std::uint32_t second = second_of_day - minute * 60;
    // "HH:MM:00", whose last two bytes the seconds overwrite.
    std::memcpy(out + 11, minute_table<':', '0', '0'>.text[minute], 8);
    put_two_digits(out + 17, static_cast<int>(second));
    out[19] = 'Z';
    return out + iso_time_size;
  }

 private:
  // "YYYY-MM-DDT" of a day.
  struct DateText {
    char text[11] = {};
  };

  // Out of line: it runs once a day, and the row's own path stays short.
  [[gnu::noinline]] static DateText date_text(std::uint32_t midnight) {
    const CalendarTime t = utc_breakdown(midnight);
    DateText date;
    char* out = put_two_digits(date.text, (t.years_since_1900 + 1900) / 100);
    out = put_two_digits(out, (t.years_since_1900 + 1900) % 100);
    *out++ = '-';
    out = put_two_digits(out, t.month + 1);
    *out++ = '-';
    out = put_two_digits(out, t.day_of_month);
    *out = 'T';
    return date;
  }

  DayCache<DateText> days_;
};

// `seconds` since 1970 as an ISO 8601 UTC string, the calendar's own
// breakdown field by field: for messages, reports and sum's period bounds
// (which run past the log's 32-bit times), and the plain twin that the
// tests hold IsoTimeWriter to.
std::string iso_text(std::int64_t seconds);

}  // namespace airtally
