// Every date and time text the programs' outputs write, made from the UTC
// calendar: ISO 8601 times ("1992-05-14T10:05:59Z") for the rows, check's
// report, sum's period bounds and messages, with the fast writer for rows;
// and the dates, months, years and times of day of report's pages and of
// the charts' titles and ticks.
#pragma once

#include <string>

#include <cstdint>
#include <cstring>

#include "log/day_cache.h"
#include "log/log_record.h"
#include "log/time_zone.h"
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

// "+01:00", "-05:00", "+05:45": a UTC offset in seconds east of UTC, with
// ":SS" only when it has seconds (zones' rules of long ago).
std::string offset_text(std::int32_t offset);

// `seconds` as an ISO 8601 time in `zone` with its offset there
// ("2024-03-31T03:00:00+02:00"), or iso_text's Z form when the zone is UTC.
std::string iso_text(std::int64_t seconds, const TimeZone& zone);

// "1992-05-14": a day, for report's pages, their anchors and calendar, and
// the chart ticks of spans that cross a new year.
std::string iso_date(std::int64_t seconds);

// "1992-05": a month, for report's month pages, their names and links, and
// the chart ticks of months.
std::string iso_month(std::int64_t seconds);

// "1992": a year, for the chart ticks of years.
std::string year_text(std::int64_t seconds);

// "05-14": a day without its year, for the chart ticks of spans within one.
std::string month_day_text(std::int64_t seconds);

// "10:05": a time of day to the minute, for the chart ticks within a day.
std::string clock_text(std::int64_t seconds);

// "Thu": the day of the week, for the chart ticks of days.
std::string weekday_text(std::int64_t seconds);

// "1992-05-14 10:05": a date and time to the minute, for chart titles.
std::string date_and_time(std::int64_t seconds);

// "1992-05-14 10:00 to 11:00 UTC": the hour from `start` to `end`, as
// report names its busiest hour.
std::string hour_span_text(std::int64_t start, std::int64_t end);

}  // namespace airtally
