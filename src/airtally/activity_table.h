// The activity table: one line per complete record on standard output.
#pragma once

#include "airtally/table_state.h"
#include "log/counters.h"
#include "log/log_record.h"

namespace airtally {

// Prints the title and header if still pending, then the record's line: its
// UTC time of day and the counters of the chosen group.
void print_activity_row(ActivityTable& table, LogTime time, const CounterBlock& block);

}  // namespace airtally
