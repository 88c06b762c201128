// Times as they are written on a command line: a UTC date or date and time,
// or @SECONDS since 1970, read into a log time.
#pragma once

#include <string_view>

#include "log/log_record.h"

namespace airtally {

// What is wrong with a time's text.
enum class TimeTextFault {
  none,
  malformed,     // none of the forms
  no_such_date,  // a well-formed date that the calendar does not have
  no_such_time,  // a well-formed time of day past 23:59:59
  out_of_range,  // before 1970 or after the log's last time, 2106-02-07T06:28:15Z
};

struct TimeText {
  LogTime time = 0;  // when `fault` is none
  TimeTextFault fault = TimeTextFault::none;
};

// Reads YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (UTC, an
// optional trailing Z) or @SECONDS (one to ten digits).
TimeText read_time_text(std::string_view text);

}  // namespace airtally
