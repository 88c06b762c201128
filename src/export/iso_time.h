// Log times as ISO 8601 UTC text ("1992-05-14T10:05:59Z"), for the rows,
// the check report and the chart.
#pragma once

#include <cstdint>
#include <cstring>

#include "log/log_record.h"
#include "log/utc_calendar.h"

namespace airtally {

// Characters in an ISO time.
inline constexpr std::size_t iso_time_size = 20;

// "HH:MM:" of every minute of a day, eight bytes apart.
struct MinuteTexts {
  char text[24 * 60][8];
};

inline constexpr MinuteTexts minute_texts = [] {
  MinuteTexts m{};
  for (int i = 0; i < 24 * 60; ++i) {
    const int h = i / 60, n = i % 60;
    const char t[8] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                       static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), ':', '0', '0'};
    for (int k = 0; k < 8; ++k) m.text[i][k] = t[k];
  }
  return m;
}();

// Writes ISO times of log times. Rows come a day's worth at a time, so the
// date part is worked out once per day and the time of day per row.
class IsoTimeWriter {
 public:
  // Writes the 20 characters of `time`; returns the end.
  char* put(char* out, LogTime time) {
    if (!day_cached_ || !in_day_from(midnight_, time)) cache_day(time);
    std::memcpy(out, date_, 11);
    const std::uint32_t second_of_day = time - midnight_;
    const std::uint32_t minute = second_of_day / 60;
    const std::uint32_t second = second_of_day - minute * 60;
    std::memcpy(out + 11, minute_texts.text[minute], 8);  // "HH:MM:" and two bytes to overwrite
    put_pair(out + 17, second);
    out[19] = 'Z';
    return out + iso_time_size;
  }

 private:
  static void put_pair(char* out, std::uint32_t value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
  }

  void cache_day(LogTime time) {
    midnight_ = time / 86400 * 86400;
    const CalendarTime t = utc_breakdown(midnight_);
    const int year = t.years_since_1900 + 1900;
    date_[0] = static_cast<char>('0' + year / 1000);
    date_[1] = static_cast<char>('0' + year / 100 % 10);
    date_[2] = static_cast<char>('0' + year / 10 % 10);
    date_[3] = static_cast<char>('0' + year % 10);
    date_[4] = '-';
    put_pair(date_ + 5, static_cast<std::uint32_t>(t.month + 1));
    date_[7] = '-';
    put_pair(date_ + 8, static_cast<std::uint32_t>(t.day_of_month));
    date_[10] = 'T';
    day_cached_ = true;
  }

  bool day_cached_ = false;
  LogTime midnight_ = 0;
  char date_[11] = {};
};

}  // namespace airtally
