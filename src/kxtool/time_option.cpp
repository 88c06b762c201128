#include "kxtool/time_option.h"

#include "log/utc_calendar.h"

namespace airtally::kxtool {
namespace {

// Reads exactly `digits` decimal digits at `at`.
std::optional<int> number(std::string_view text, std::size_t at, std::size_t digits) {
  if (text.size() < at + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<LogTime> in_range(std::int64_t seconds) {
  if (seconds < 0 || seconds > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<LogTime>(seconds);
}

}  // namespace

std::optional<LogTime> parse_time(std::string_view text) {
  if (text.starts_with('@')) {
    text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      seconds = seconds * 10 + (c - '0');
    }
    return in_range(seconds);
  }
  if (text.ends_with('Z')) text.remove_suffix(1);
  const auto year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!is_valid_date(*year, *month, *day)) return std::nullopt;
  int hours = 0, minutes = 0, seconds = 0;
  if (text.size() != 10) {
    const auto h = number(text, 11, 2), m = number(text, 14, 2);
    if (text[10] != 'T' || !h || !m || text[13] != ':') return std::nullopt;
    hours = *h;
    minutes = *m;
    if (text.size() != 16) {
      const auto s = number(text, 17, 2);
      if (text.size() != 19 || text[16] != ':' || !s) return std::nullopt;
      seconds = *s;
    }
  }
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return in_range(utc_seconds(*year, *month, *day, hours, minutes, seconds));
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
