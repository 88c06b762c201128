// Times as they are written on a command line: a date, or a date and time
// with an optional UTC offset, or @SECONDS since 1970, read into a log time.
#pragma once

#include <cstdint>
#include <string_view>

#include "log/log_record.h"
#include "log/time_zone.h"

namespace airtally {

// What is wrong with a time's text: its form, the field that names no
// such thing, or where it falls.
enum class TimeTextFault {
  none,
  malformed,       // none of the forms
  no_such_month,   // month 00 or past 12
  no_such_day,     // day 00 or past the last of its month
  no_such_hour,    // hour past 23
  no_such_minute,  // minute past 59
  no_such_second,  // second past 59
  no_such_offset,  // a UTC offset's hours past 23 or its minutes past 59
  out_of_range,    // before 1970 or after the log's last time, 2106-02-07T06:28:15Z
  skipped,         // a clock time of the zone's that a change of offset skips (spring forward)
  repeated,        // a clock time of the zone's that a change of offset repeats (fall back)
};

// The fields of a date and time as written, for saying which one is wrong.
struct TimeFields {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  char offset_sign = '+';  // '+' or '-'; "Z" and no offset are +00:00
  int offset_hours = 0, offset_minutes = 0;
  bool absolute = false;   // Z, an offset or @SECONDS given: the time is the same in every zone
  bool has_clock = false;  // an hour given, not a date alone
};

// The change of a zone's offset that skips or repeats a clock time: the
// moment of the change and the offsets either side of it.
struct ClockChange {
  std::int64_t at = 0;
  std::int32_t before = 0, after = 0;
};

struct TimeText {
  LogTime time = 0;  // when `fault` is none
  TimeTextFault fault = TimeTextFault::none;
  TimeFields fields;   // once the text has one of the date forms
  ClockChange change;  // skipped, repeated: the change that does it
};

// Reads YYYY-MM-DD (a trailing Z allowed), or that date, "T" or a space,
// and HH, HH:MM or HH:MM:SS, then optionally Z or a UTC offset (+HH:MM,
// +HHMM or +HH, or the same with -) that is taken off to give UTC; or
// @SECONDS (one to ten digits).
TimeText read_time_text(std::string_view text);

// The same, a date or date and time without Z or offset read as the clock
// of `zone`. A clock time that a change of offset skips or repeats is no
// one instant: skipped or repeated, with the change. A date alone is the
// day's first moment, whatever its midnight.
TimeText read_time_text(std::string_view text, const TimeZone& zone);

}  // namespace airtally
