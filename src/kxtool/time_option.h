// The TIME values of --from and --to and the two options, for the
// commands that take a time range; and plot's --bucket DURATION.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/request.h"
#include "log/log_record.h"
#include "log/time_zone.h"

namespace airtally::kxtool {

// Reads a TIME (see read_time_text: a UTC date or date and time, an
// optional UTC offset, or @SECONDS); nothing when the text is not one or
// lies outside the log's 32-bit range.
std::optional<LogTime> parse_time(std::string_view text);

// The --from and --to of one command, as given.
struct RangeOptions {
  std::string from;
  std::string to;

  // Declares both options on `command`.
  void declare(CLI::App& command);
  // Reads them into `range`, a time without Z or offset on `zone`'s clock;
  // the usage error when one is not a time or the range holds none, empty
  // when both are good.
  std::string read(TimeRange& range, const TimeZone& zone = TimeZone()) const;
};

// The --tz of one command, as given: the zone whose days, weeks, months
// and clock the command's periods and times are in.
// Without --tz, the environment's KXTOOL_TZ (a zone's name, or local)
// when it is set and not empty, else UTC.
struct ZoneOption {
  std::string name = "UTC";

  // Declares the option on `command`.
  void declare(CLI::App& command);
  // Loads the zone into `zone`; the usage error, naming the zone and
  // where it was given (--tz or KXTOOL_TZ), when it is unknown or this
  // build has no zones, empty when good.
  std::string read(TimeZone& zone) const;
  // The zone's name as --tz or else KXTOOL_TZ gives it; empty when neither
  // does (UTC by default).
  std::string given() const;

 private:
  CLI::Option* option_ = nullptr;
};

// Reads a DURATION option (plot's --bucket, check's --gap) into `seconds`;
// the usage error, naming `option`, when it is malformed or over the limit,
// empty when good.
std::string read_duration_option(std::string_view option, const std::string& text, std::uint32_t& seconds);

}  // namespace airtally::kxtool
