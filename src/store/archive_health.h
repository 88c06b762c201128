// What a monitor's check asks of a kxtool archive, read from its logs,
// log_hours and problems tables alone (never a pass over its records): the
// newest record and its log's usual interval, the sums since a time, and
// the problems found since then.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/counter_sums.h"
#include "store/archive_connection.h"

namespace airtally::store {

// An archive's figures as of one read.
struct ArchiveHealth {
  std::uint64_t logs = 0;
  bool has_records = false;    // some log holds a record: `last_time` is known
  std::int64_t last_time = 0;  // the newest record of any log
  // The usual seconds between the records of the log that holds the newest
  // record, as import learnt them; 0 when not known.
  std::uint32_t usual_interval = 0;
  // The start of the hour that holds the time asked about: the sums below
  // count whole hours from there, as log_hours keeps them.
  std::int64_t sums_from = 0;
  CounterSums sums;                  // the records at or after `sums_from`
  std::uint64_t problems_since = 0;  // the problems at or after the time asked about
};

// Reads the figures of the archive at `path` (read-only, refusing what sum
// --db refuses) for the time `since`: the records summed from the hour that
// holds it, and the problems whose time is at or after it. A problem's time
// is that of the records either side of the bytes it lost (the first record
// after them, for a skip or a hole), or else of the record where it was
// found or the last one before it; the log's last record for a log that
// holds none of its own (each looked up by offset, not scanned for).
ArchiveError read_archive_health(const std::string& path, std::int64_t since, ArchiveHealth& health);

}  // namespace airtally::store
