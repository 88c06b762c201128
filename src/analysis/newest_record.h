// The archive's newest record and the usual interval of the log that holds
// it: what every page's freshness line, the monitor's age limits and the
// metrics' record interval all go by, chosen from the logs by one rule.
#pragma once

#include <cstdint>

namespace airtally {

// What the choice weighs of one log.
struct LogEnd {
  bool held = false;      // an early copy whose records another log holds
  bool has_last = false;  // its last record's time is known
  std::uint64_t records = 0;
  std::int64_t last_time = 0;
  std::uint32_t usual_interval = 0;  // 0 when not known
};

// The newest record of the logs weighed so far.
struct NewestRecord {
  bool known = false;  // some log weighed holds a record
  std::int64_t time = 0;
  std::uint32_t usual_interval = 0;  // of the log that holds it; 0 when not known

  // Takes `log` into account. A held copy takes no part: its records are
  // its holder's. Of logs whose last records are of the same second, the
  // longest usual interval counts (an unknown one least): the archive is
  // not late while one of them may still be on time, and the choice goes
  // by the logs' figures alone, never by their names or order.
  void weigh(const LogEnd& log) {
    if (log.held || !log.has_last || log.records == 0) return;
    if (known && (log.last_time < time || (log.last_time == time && log.usual_interval <= usual_interval))) return;
    known = true;
    time = log.last_time;
    usual_interval = log.usual_interval;
  }
};

}  // namespace airtally
