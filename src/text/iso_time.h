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

// "YYYY-MM-DDT" of a day, the date part of an ISO time.
struct IsoDateText {
  char text[11] = {};
};

// The date part of the day that starts at `midnight` (seconds since 1970 on
// the clock being written). Out of line: the writers below run it once a
// day, and a row's own path stays short.
[[gnu::noinline]] IsoDateText iso_date_text(std::int64_t midnight);

// Writes ISO times of log times. Rows come a day's worth at a time, so the
// date part is worked out once per day and the time of day per row.
class IsoTimeWriter {
 public:
  // Writes the 20 characters of `time`; returns the end.
  char* put(char* out, LogTime time) {
    const std::uint32_t second_of_day =
        days_.second_of_day(time, [](std::uint32_t midnight) { return iso_date_text(midnight); });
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
  DayCache<IsoDateText> days_;
};

// The most characters that ZonedIsoTimeWriter writes, and the room it needs
// at `out`: the date and time, and an offset with seconds ("+00:53:28").
inline constexpr std::size_t zoned_iso_time_room = 28;

// Writes ISO times of log times in a zone with its offset
// ("2024-03-31T03:00:00+02:00"), as iso_text(seconds, zone) does: the
// offset through a ZoneCursor (two comparisons while it holds), its text
// made again only when it changes, and the date part once per local day.
// For a zone other than UTC, whose times keep IsoTimeWriter's Z form.
class ZonedIsoTimeWriter {
 public:
  // `zone` outlives the writer.
  explicit ZonedIsoTimeWriter(const TimeZone& zone) : cursor_(zone) {}

  // Writes the 25 characters of `time` (28 with an offset with seconds);
  // returns the end.
  char* put(char* out, LogTime time) {
    const std::int32_t offset = cursor_.offset_at(time);
    if (offset != offset_) [[unlikely]]
      set_offset(offset);
    const std::int64_t local = std::int64_t{time} + offset;
    auto second_of_day = static_cast<std::uint64_t>(local - midnight_);
    if (second_of_day >= 86400) [[unlikely]]
      second_of_day = set_day(local);
    std::memcpy(out, date_.text, 11);
    const auto minute = static_cast<std::uint32_t>(second_of_day / 60);
    const auto second = static_cast<std::uint32_t>(second_of_day - std::uint64_t{minute} * 60);
    std::memcpy(out + 11, minute_table<':', '0', '0'>.text[minute], 8);
    put_two_digits(out + 17, static_cast<int>(second));
    std::memcpy(out + 19, offset_text_, sizeof offset_text_);
    return out + 19 + offset_size_;
  }

 private:
  // Takes the text of a new offset.
  [[gnu::noinline]] void set_offset(std::int32_t offset);
  // Takes the local day that holds `local`; returns its second of the day.
  [[gnu::noinline]] std::uint64_t set_day(std::int64_t local);

  ZoneCursor cursor_;
  std::int64_t offset_ = std::int64_t{1} << 40;       // no offset's: the first time sets it
  std::int64_t midnight_ = -(std::int64_t{1} << 62);  // the local day held; none at first
  IsoDateText date_;
  char offset_text_[9] = {};  // "+02:00" or "+00:53:28", padded with zeros
  std::size_t offset_size_ = 0;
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
// ("2024-03-31T03:00:00+02:00"), or iso_text's Z form when the zone is UTC:
// check's times, and the plain twin of ZonedIsoTimeWriter.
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
