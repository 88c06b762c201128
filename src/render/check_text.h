// check's findings on one log as text or NDJSON, and the line of a log that
// could not be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/log_check.h"
#include "log/generation.h"

namespace airtally {

// The report of one log: a summary line that starts with the log's name
// (control characters escaped), then one line per listed problem.
// `generation` is the log's, once a time was read in full.
std::string check_text(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

// The same as one JSON object on one line.
std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation);

// The line of a log that could not be read: "NAME: cannot open: REASON"
// (or "cannot read"), as text or as a JSON object with the per-log keys.
std::string unreadable_text(std::string_view name, bool opened, std::string_view reason);
std::string unreadable_ndjson(std::string_view name, bool opened, std::string_view reason);

}  // namespace airtally
