#include "kxtool/time_option.h"

#include "log/time_text.h"

namespace airtally::kxtool {

std::optional<LogTime> parse_time(std::string_view text) {
  const TimeText read = read_time_text(text);
  if (read.fault != TimeTextFault::none) return std::nullopt;
  return read.time;
}

namespace {

constexpr const char* time_help =
    "UTC: YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (a trailing Z allowed), or @SECONDS "
    "since 1970";

// Reads one option's TIME into `into`; the usage error when it is bad.
std::string read_time(const char* option, const std::string& text, std::uint64_t& into) {
  if (text.empty()) return {};
  const std::optional<LogTime> time = parse_time(text);
  if (!time)
    return std::string(option) + ": bad time '" + text +
           "': expected YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS][Z] or @SECONDS, from 1970-01-01T00:00:00Z to "
           "2106-02-07T06:28:15Z";
  into = *time;
  return {};
}

}  // namespace

void RangeOptions::declare(CLI::App& command) {
  command.add_option("--from", from, std::string("keep records at or after TIME; ") + time_help)->type_name("TIME");
  command.add_option("--to", to, "keep records before TIME (exclusive)")->type_name("TIME");
}

std::string RangeOptions::read(TimeRange& range) const {
  std::string error = read_time("--from", from, range.from);
  if (error.empty()) error = read_time("--to", to, range.to);
  return error;
}

}  // namespace airtally::kxtool
