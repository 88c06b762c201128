// The archive's newest record and its log's usual interval, read once for
// the monitor, the metrics and the pages alike (newest_record.h's rule).
#pragma once

#include <span>

#include "analysis/newest_record.h"
#include "store/archive_rows.h"
#include "store/archive_sums.h"

namespace airtally::store {

// The newest record of the logs in the open archive `sums`, read from its
// logs table alone (a row per log, no record read).
ArchiveError read_newest_record(ArchiveSums& sums, NewestRecord& newest);

// The newest record of `logs`, as ArchiveSnapshot::logs() gives them.
NewestRecord newest_record(std::span<const LogSummary> logs);

}  // namespace airtally::store
