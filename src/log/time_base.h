// The time base: log times to and from the platform's calendar, whatever its
// epoch, and the generation cutover read in local time.
#pragma once

#include <cstdint>

#include "log/day_cache.h"
#include "log/log_record.h"
#include "log/utc_calendar.h"

namespace airtally {

// The platform's calendar conversions, behind a seam so that the epoch probe
// can run against calendars that count from another epoch. Platform time
// values are 32 bits wide and wrap; they count seconds from a midnight, 86400
// to a day, as every calendar without leap seconds does.
struct PlatformCalendar {
  // Breaks a platform time value down into UTC fields.
  CalendarTime (*utc_breakdown)(std::uint32_t value);
  // Composes a platform time value from local fields under TZ, honouring
  // the daylight-saving flag; may normalise `fields`.
  std::uint32_t (*compose_local)(CalendarTime& fields);
};

// This host's calendar: counts from 1970; UTC by exact arithmetic, local
// time by the C library's mktime.
const PlatformCalendar& host_calendar();

// The C library's own gmtime and mktime, for checking the host calendar.
const PlatformCalendar& c_library_calendar();

// Converts between LogTime and calendar fields on one platform calendar. The
// epoch offset is found out by a probe on first use and then stays fixed.
class TimeBase {
 public:
  static constexpr std::uint32_t epoch_offset_1899 = 2209075200u;

  explicit TimeBase(const PlatformCalendar& calendar = host_calendar()) : calendar_(&calendar) {}

  // The record time in UTC fields, as the table shows it: the day's fields
  // are broken down once a day, the time of day per record.
  CalendarTime log_time_to_utc(LogTime time) {
    const std::uint32_t value = time + epoch_offset();
    const std::uint32_t second_of_day =
        day_.second_of_day(value, [this](std::uint32_t midnight) { return calendar_->utc_breakdown(midnight); });
    const std::uint32_t minute_of_day = second_of_day / 60;
    const std::uint32_t hours = minute_of_day / 60;
    CalendarTime t = day_.day();
    t.hours = static_cast<int>(hours);
    t.minutes = static_cast<int>(minute_of_day - hours * 60);
    t.seconds = static_cast<int>(second_of_day - minute_of_day * 60);
    return t;
  }

  // The LogTime of `calendar` read as local time (TZ) in the daylight-saving
  // state that its flag gives.
  LogTime local_calendar_to_log_time(CalendarTime& calendar);

  // The generation cutover, 6 March 1992 00:00:00 in local standard time
  // (TZ), as a LogTime: zones of one standard offset give the same.
  LogTime generation_cutover();

  // True when `time` lies strictly after the generation cutover.
  bool is_current_generation(LogTime time);

  // Seconds added to a LogTime to get the platform time value of the same
  // instant: 0 or epoch_offset_1899.
  std::uint32_t epoch_offset() {
    if (!offset_decided_) [[unlikely]]
      decide_offset();
    return epoch_offset_;
  }

 private:
  void decide_offset();

  const PlatformCalendar* calendar_;
  std::uint32_t epoch_offset_ = 0;
  bool offset_decided_ = false;
  DayCache<CalendarTime> day_;
};

}  // namespace airtally
