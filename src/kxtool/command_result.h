// What a kxtool command did, as values: the driver alone turns them into
// messages and the exit status.
#pragma once

#include <string>
#include <vector>

#include "kxtool/log_input.h"

namespace airtally::kxtool {

// A log that could not be opened or read.
struct LogFailure {
  std::string name;
  LogOutcome outcome;
};

struct CommandResult {
  std::vector<LogFailure> failed_logs;
  bool output_failed = false;
  int output_error = 0;         // errno of the failed write to a file
  std::string output_file;      // the file that could not be written; empty: standard output
  bool problems_found = false;  // check: a log is not clean
  std::string refusal;          // plot: why no chart was made (no record in range, ...)
};

}  // namespace airtally::kxtool
