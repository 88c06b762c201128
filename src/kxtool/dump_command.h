// kxtool dump: every complete record of the logs as CSV or NDJSON rows.
#pragma once

#include <string>
#include <vector>

#include "export/record_rows.h"
#include "kxtool/command_result.h"
#include "kxtool/time_option.h"
#include "text/text_buffer.h"

namespace airtally::kxtool {

struct DumpOptions {
  RowFormat format = RowFormat::csv;
  TimeRange range;
  std::vector<std::string> logs;
};

// Writes the rows of every log in order into `out`; a log that fails is
// noted and the next one read. Stops when the output fails.
CommandResult run_dump(const DumpOptions& options, TextBuffer& out);

}  // namespace airtally::kxtool
