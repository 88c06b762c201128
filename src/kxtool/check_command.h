// kxtool check: an integrity report per log.
#pragma once

#include <string>
#include <vector>

#include "kxtool/command_result.h"
#include "text/text_buffer.h"

namespace airtally::kxtool {

enum class CheckFormat { text, ndjson };

struct CheckOptions {
  CheckFormat format = CheckFormat::text;
  std::vector<std::string> logs;
};

// Writes the report of every log in order into `out`. A log that cannot be
// opened or read in full gets no report; it is noted in the result.
CommandResult run_check(const CheckOptions& options, TextBuffer& out);

}  // namespace airtally::kxtool
