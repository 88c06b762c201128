// check's findings on one log as text or NDJSON, and the line of a log that
// could not be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/log_check.h"
#include "log/generation.h"
#include "log/log_reading.h"
#include "log/time_zone.h"
#include "render/findings_text.h"
#include "render/row_format.h"

namespace airtally {

// The report of one log: a summary line that starts with the log's name
// (control characters escaped), then one line per listed problem.
// `generation` is the log's, once a time was read in full. Times are in
// `zone` with its offset (Z in UTC).
std::string check_text(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation,
                       const TimeZone& zone = TimeZone());

// The same as one JSON object on one line.
std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation,
                         const TimeZone& zone = TimeZone());

// The line of a log that could not be read: "NAME: cannot open: REASON"
// (or "cannot read", or "not a KX log" and what the file is), as text or as
// a JSON object with the per-log keys.
std::string unreadable_text(std::string_view name, LogFault fault, std::string_view reason);
std::string unreadable_ndjson(std::string_view name, LogFault fault, std::string_view reason);

// check's writers in one format: a readable log's report, an unreadable
// log's line and the findings across the logs, their times in a zone.
struct CheckWriters {
  std::string (*log)(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation,
                     const TimeZone& zone);
  std::string (*unreadable)(std::string_view name, LogFault fault, std::string_view reason);
  std::string (*findings)(const ArchiveFindings& archive, const Findings& findings, bool with_totals,
                          const TimeZone& zone);
};

// The writers of `Format`: text and ndjson have them, csv none.
template <RowFormat Format>
inline constexpr CheckWriters check_writers = {};
template <>
inline constexpr CheckWriters check_writers<RowFormat::text> = {check_text, unreadable_text, findings_text};
template <>
inline constexpr CheckWriters check_writers<RowFormat::ndjson> = {check_ndjson, unreadable_ndjson, findings_ndjson};

}  // namespace airtally
