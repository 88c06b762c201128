// The run driver: command line, the run sequence, messages and exit statuses.
#pragma once

#include <optional>

#include "airtally/activity_table.h"
#include "log/generation.h"
#include "log/log_stream.h"

namespace airtally {

// Exit statuses of a run.
inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 1;
inline constexpr int exit_input = 2;     // the log cannot be opened or read
inline constexpr int exit_output = 255;  // an output could not be written

// What one pass over a log found.
struct LogPass {
  LogTime last_time = 0;  // the last time read, 0 when none was read in full
  FirstTime first;        // the first time read in full
  LogGeneration generation = LogGeneration::current;
  CounterBlock totals;
  bool read_failed = false;  // the log stopped on a read error
};

// The counter group that an option names: the option is lower-cased in
// place (ASCII letters only) and must then be exactly -b, -c or -d; any
// other names none, and the table shows the times alone.
std::optional<CounterGroup> table_group_of(char* option);

// Reads every record of `log` to its end: decides the generation from the
// first time read in full, prints a table row for each complete record and
// sums it into the totals. Stops at once on a read error.
LogPass tally_log(LogStream& log, ActivityTable& table);

// The whole program on its command line; returns the exit status. Messages
// go to standard error, the table to standard output.
int run(int argc, char** argv);

}  // namespace airtally
