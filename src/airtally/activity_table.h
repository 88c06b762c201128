// The activity table: one line per complete record on standard output.
#pragma once

#include <optional>

#include "log/counter_groups.h"
#include "log/generation.h"
#include "log/log_record.h"
#include "log/time_base.h"
#include "text/text_buffer.h"

namespace airtally {

// The table's state for one run: where it goes, the group it shows (none:
// the times of day alone), and whether the title line and column header
// are still to come.
struct ActivityTable {
  TextBuffer* out = nullptr;
  TimeBase* time_base = nullptr;
  std::optional<CounterGroup> group;
  LogGeneration generation = LogGeneration::current;
  bool title_pending = true;
};

// Prints the title and header if still pending, then the record's line: its
// UTC time of day and the counters of the chosen group.
void print_activity_row(ActivityTable& table, LogTime time,
                        const CounterBlock& block);

}  // namespace airtally
