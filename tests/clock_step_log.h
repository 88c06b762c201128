// Logs whose busiest hour holds more records than usual, one a clock set
// back and one gone from minute to second records.
//
// A day of minute records from 2026-07-06T00:00:00Z, each with the same
// bytes requested, whose clock is set back an hour at 16:00 (or not): the
// 15:00 hour then holds 120 records, twice any other's bytes.
#pragma once

#include <vector>

#include "log_builder.h"

namespace airtally::testing {

inline constexpr LogTime step_day = 1783296000;  // 2026-07-06T00:00:00Z

// `count` minute records from `start`, each with the same bytes requested.
inline Bytes minute_records(LogTime start, LogTime count) {
  LogBuilder b;
  CounterBlock c;
  c[Counter::bytes_requested] = 1000;
  for (LogTime i = 0; i < count; ++i) b.record(start + 60 * i, c);
  return b.bytes;
}

// The same day in two logs, the clock set back an hour as the second
// began: 00:00 to 15:59, then 15:00 to 22:59.
inline std::vector<Bytes> set_back_between_logs() {
  return {minute_records(step_day, 960), minute_records(step_day + 15 * 3600, 480)};
}

inline Bytes minute_day(bool set_back) {
  LogBuilder b;
  for (LogTime i = 0; i < 1440; ++i) {
    CounterBlock c;
    c[Counter::bytes_requested] = 1000;
    const LogTime time = step_day + 60 * i;
    b.record(set_back && i >= 16 * 60 ? time - 3600 : time, c);
  }
  return b.bytes;
}

// Two days of minute records from 2026-07-06T00:00:00Z but for its 10:00
// hour: 30 minute records, then one a second from 10:30: its 1,830 records
// cover the hour and no more, though 1,830 minute records would be 30 h.
inline Bytes interval_change_log() {
  LogBuilder b;
  CounterBlock c;
  c[Counter::bytes_requested] = 1000;
  for (LogTime minute = 0; minute < 2 * 1440; ++minute) {
    const LogTime time = step_day + 60 * minute;
    if (minute < 630 || minute >= 660) b.record(time, c);
    if (minute == 630)
      for (LogTime second = 0; second < 1800; ++second) b.record(time + second, c);
  }
  return b.bytes;
}

}  // namespace airtally::testing
