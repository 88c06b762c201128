// The activity table: one line per complete record on standard output.
#pragma once

#include "log/log_record.h"
#include "log/time_base.h"
#include "text/text_buffer.h"

namespace airtally {

// Which counter group the table shows.
enum class DisplayMode { none, commands, bytes, directories };

// The table's state for one run: where it goes, what it shows, and whether
// the title line and column header are still to come.
struct ActivityTable {
  TextBuffer* out = nullptr;
  TimeBase* time_base = nullptr;
  DisplayMode mode = DisplayMode::none;
  LogGeneration generation = LogGeneration::current;
  bool title_pending = true;
};

// Prints the title and header if still pending, then the record's line: its
// UTC time of day and the counters of the chosen group.
void print_activity_row(ActivityTable& table, LogTime time,
                        const CounterBlock& block);

}  // namespace airtally
