// The running figures of an archive or of logs read in order: what
// Prometheus's metrics of them show, all cumulative but the logs and the
// newest record's time.
#pragma once

#include <cstdint>

#include "analysis/counter_sums.h"
#include "log/log_record.h"

namespace airtally {

struct RecordTally {
  CounterSums sums;                // the records and every counter's sum
  std::uint64_t problems = 0;      // the problems check found in the logs
  std::uint64_t records_lost = 0;  // about how many records the skips and holes among them lost
  std::uint64_t logs = 0;
  bool has_record = false;  // last_record is known
  LogTime last_record = 0;  // the newest record's time
  // The usual seconds between the records of the log that holds the
  // newest record (of the last log read, for logs read in order); 0 when
  // not known.
  std::uint32_t usual_interval = 0;
};

}  // namespace airtally
