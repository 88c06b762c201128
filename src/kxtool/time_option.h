// The TIME values of --from and --to: UTC dates and times, or @SECONDS;
// and the two options, for the commands that take a time range.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include <cstdint>
#include <optional>
#include <string_view>

#include "log/log_record.h"

namespace airtally::kxtool {

// Reads YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (UTC, an
// optional trailing Z) or @SECONDS since 1970; nothing when the text is
// none of these or lies outside the log's 32-bit range.
std::optional<LogTime> parse_time(std::string_view text);

// A time range: from inclusive, to exclusive.
struct TimeRange {
  std::uint64_t from = 0;
  std::uint64_t to = std::uint64_t{1} << 32;
  bool holds(LogTime time) const { return time >= from && time < to; }
};

// The --from and --to of one command, as given.
struct RangeOptions {
  std::string from;
  std::string to;

  // Declares both options on `command`.
  void declare(CLI::App& command);
  // Reads them into `range`; the usage error when one is malformed, empty
  // when both are good.
  std::string read(TimeRange& range) const;
};

}  // namespace airtally::kxtool
