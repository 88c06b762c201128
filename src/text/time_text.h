// Times as they are written on a command line: a date, or a date and time
// with an optional UTC offset, or @SECONDS since 1970, read into a log time.
#pragma once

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
};

// The fields of a date and time as written, for saying which one is wrong.
struct TimeFields {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  char offset_sign = '+';  // '+' or '-'; "Z" and no offset are +00:00
  int offset_hours = 0, offset_minutes = 0;
  bool absolute = false;  // Z, an offset or @SECONDS given: the time is the same in every zone
};

struct TimeText {
  LogTime time = 0;  // when `fault` is none
  TimeTextFault fault = TimeTextFault::none;
  TimeFields fields;  // once the text has one of the date forms
};

// Reads YYYY-MM-DD (a trailing Z allowed), or that date, "T" or a space,
// and HH, HH:MM or HH:MM:SS, then optionally Z or a UTC offset (+HH:MM,
// +HHMM or +HH, or the same with -) that is taken off to give UTC; or
// @SECONDS (one to ten digits).
TimeText read_time_text(std::string_view text);

// The same, a date or date and time without Z or offset read as the clock
// of `zone` (the first moment it reads that, where summer time skips it).
TimeText read_time_text(std::string_view text, const TimeZone& zone);

}  // namespace airtally
