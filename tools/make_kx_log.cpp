// make_kx_log: writes a synthetic KX log of complete records, one per
// interval, with a day's rhythm in its counters and days that differ.
// Deterministic: the same arguments always give the same bytes. The log is
// made and written a block at a time, so any length takes the same memory.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "log/time_zone.h"
#include "log/utc_calendar.h"
#include "log/zone_database.h"
#include "log_gen/synthetic_log.h"
#include "text/time_text.h"

namespace {

using airtally::LogTime;
namespace log_gen = airtally::log_gen;

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;  // the log could not be written
constexpr int exit_usage = 2;   // a command-line error

constexpr const char* usage_text =
    "usage: make_kx_log [--seed N] [--steady] [--tz ZONE] OUTPUT RECORDS [START [INTERVAL]]\n";

constexpr const char* help_text =
    "Writes OUTPUT: a KX log of RECORDS complete records, one every INTERVAL\n"
    "seconds (default 60) from START (default 1992-05-14). The counters follow\n"
    "a day's rhythm, quiet at night and busiest in the afternoon, and days\n"
    "differ: weekends are quieter, winter busier than summer, and each day has\n"
    "its own share of chance, drawn from the seed and the date, so that no two\n"
    "days repeat and a day's records are the same in a daily log as in a long one.\n"
    "\n"
    "  START       YYYY-MM-DD, or YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or\n"
    "              YYYY-MM-DDTHH:MM:SS (a space for the T allowed), on ZONE's\n"
    "              clock unless a Z or UTC offset follows (+02:00, -0500, +02);\n"
    "              or @SECONDS since 1970\n"
    "  --seed N    the random sequence, 0 (the default) to 18446744073709551615\n"
    "  --steady    every day the same rhythm, from one random sequence\n"
    "  --tz ZONE   the clock that hours, weekdays and dates follow: an IANA name\n"
    "              such as America/New_York, local or UTC (the default)\n"
    "\n"
    "Status: 0 written, 1 OUTPUT could not be written, 2 usage error.\n";

constexpr const char* time_range = "1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z";
constexpr std::uint64_t max_log_time = 0xFFFFFFFFu;

// Thrown for a command-line error; main prints it and exits with 2.
struct UsageError {
  std::string message;
  bool with_usage = false;
};

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// A whole decimal number up to `max`; nothing for anything else.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A time as YYYY-MM-DDTHH:MM:SSZ, also past the log's last one.
std::string iso_time(std::uint64_t seconds) {
  const airtally::CalendarTime t = airtally::utc_breakdown(static_cast<std::int64_t>(seconds));
  char text[80];  // room for any int fields, as the compiler sees them
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.years_since_1900 + 1900, t.month + 1,
                t.day_of_month, t.hours, t.minutes, t.seconds);
  return text;
}

// START: a date or date-time (on the zone's clock unless an offset is
// given), or @SECONDS; a UsageError saying what is wrong with anything else.
LogTime parse_start(std::string_view text, const airtally::TimeZone& zone) {
  const std::string bad = "bad START " + quoted(text) + ": ";
  const airtally::TimeText read = airtally::read_time_text(text, zone);
  using airtally::TimeTextFault;
  if (read.fault == TimeTextFault::none) return read.time;
  if (text.starts_with('@'))
    throw UsageError{bad + "expected @SECONDS, a whole number of seconds since 1970 from 0 to 4294967295"};
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos)
    throw UsageError{bad + "seconds since 1970 are written @" + std::string(text)};
  // The date is always the first ten characters; the time of day follows
  // the "T" or space, up to any Z or offset.
  const std::string_view date = text.substr(0, 10);
  const std::string_view time_of_day = text.size() > 11 ? text.substr(11, text.find_first_of("Z+-", 11) - 11) : "";
  switch (read.fault) {
    case TimeTextFault::no_such_month:
    case TimeTextFault::no_such_day:
      throw UsageError{bad + "there is no " + std::string(date)};
    case TimeTextFault::no_such_hour:
    case TimeTextFault::no_such_minute:
    case TimeTextFault::no_such_second:
      throw UsageError{bad + "there is no " + std::string(time_of_day) + " in a day"};
    case TimeTextFault::no_such_offset:
      throw UsageError{bad + "there is no UTC offset " + std::string(text.substr(11 + time_of_day.size()))};
    case TimeTextFault::out_of_range:
      throw UsageError{bad + "outside the times a log can hold, " + time_range};
    default:
      throw UsageError{bad +
                       "expected YYYY-MM-DD, or YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS "
                       "(a space for the T allowed) with an optional Z or UTC offset, or @SECONDS"};
  }
}

// The zone named by --tz; a UsageError naming it when there is none.
airtally::TimeZone parse_zone(std::string_view name) {
  const airtally::ZoneLookup found = airtally::load_zone(name);
  const std::string bad = "bad --tz " + quoted(name) + ": ";
  switch (found.fault) {
    case airtally::ZoneFault::none:
      return found.zone;
    case airtally::ZoneFault::bad_name:
      throw UsageError{bad + "expected a zone's name, an IANA name such as America/New_York, local or UTC"};
    case airtally::ZoneFault::unknown:
      throw UsageError{bad + "no time zone this system knows (its zones are named as in /usr/share/zoneinfo)"};
    case airtally::ZoneFault::unsupported:
      break;
  }
  throw UsageError{bad + "this make_kx_log is built without time zones: only UTC is known"};
}

struct Arguments {
  std::string output;
  std::uint64_t records = 0;
  log_gen::SyntheticLogOptions options;  // its zone is set from `zone` when the log is written
  airtally::TimeZone zone;
};

// The arguments, checked; a UsageError for the first that is wrong.
// `help` is set, and nothing else read, for --help.
Arguments parse_arguments(int argc, char** argv, bool& help) {
  Arguments arguments;
  std::vector<std::string_view> positional;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || !arg.starts_with("--")) {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      help = true;
      return arguments;
    } else if (arg == "--steady") {
      arguments.options.steady = true;
    } else if (arg == "--seed" || arg.starts_with("--seed=")) {
      std::string_view value;
      if (arg == "--seed") {
        if (++i == argc) throw UsageError{"--seed needs a number", true};
        value = argv[i];
      } else {
        value = arg.substr(7);
      }
      const auto seed = whole_number(value, UINT64_MAX);
      if (!seed)
        throw UsageError{"bad --seed " + quoted(value) + ": expected a whole number from 0 to 18446744073709551615"};
      arguments.options.seed = *seed;
    } else if (arg == "--tz" || arg.starts_with("--tz=")) {
      std::string_view value;
      if (arg == "--tz") {
        if (++i == argc) throw UsageError{"--tz needs a zone", true};
        value = argv[i];
      } else {
        value = arg.substr(5);
      }
      arguments.zone = parse_zone(value);
    } else {
      throw UsageError{"unknown option " + quoted(arg), true};
    }
  }
  if (positional.size() < 2 || positional.size() > 4)
    throw UsageError{positional.size() < 2 ? "expected OUTPUT and RECORDS" : "too many arguments", true};

  arguments.output = positional[0];
  if (arguments.output.empty()) throw UsageError{"OUTPUT is empty"};
  const auto records = whole_number(positional[1], std::uint64_t{1} << 32);
  if (!records || *records == 0)
    throw UsageError{"bad RECORDS " + quoted(positional[1]) + ": expected a whole number from 1 to 4294967296"};
  arguments.records = *records;
  if (positional.size() > 2)
    arguments.options.start = parse_start(positional[2], arguments.zone);
  else  // the default day's midnight on the zone's clock
    arguments.options.start = static_cast<LogTime>(arguments.zone.first_at_local(log_gen::default_start));
  if (positional.size() > 3) {
    const auto interval = whole_number(positional[3], max_log_time);
    if (!interval || *interval == 0)
      throw UsageError{"bad INTERVAL " + quoted(positional[3]) +
                       ": expected a whole number of seconds from 1 to 4294967295"};
    arguments.options.interval = static_cast<LogTime>(*interval);
  }

  const log_gen::SyntheticLogOptions& o = arguments.options;
  const std::uint64_t last = log_gen::last_record_time(o.start, o.interval, arguments.records);
  if (last > max_log_time)
    throw UsageError{"the last of " + std::to_string(arguments.records) + " records, one every " +
                     (o.interval == 1 ? std::string("second") : std::to_string(o.interval) + " seconds") + " from " +
                     iso_time(o.start) + ", would be at " + iso_time(last) +
                     ", past 2106-02-07T06:28:15Z, the last time a log can hold; nothing written"};
  return arguments;
}

// Writes the log a block at a time; false, with errno set, when it fails,
// and then no half-written log is left behind.
bool write_log(const Arguments& arguments) {
  std::FILE* file = std::fopen(arguments.output.c_str(), "wb");
  if (file == nullptr) return false;
  constexpr std::uint64_t block_records = 1024;
  log_gen::SyntheticLogOptions options = arguments.options;
  options.zone = &arguments.zone;
  log_gen::SyntheticLog log(options);
  log_gen::Bytes block;
  bool ok = true;
  for (std::uint64_t left = arguments.records; left > 0 && ok;) {
    const std::uint64_t count = left < block_records ? left : block_records;
    block.clear();
    log.append(block, static_cast<std::size_t>(count));
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    left -= count;
  }
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(arguments.output, ignored)) std::remove(arguments.output.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  Arguments arguments;
  try {
    arguments = parse_arguments(argc, argv, help);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "make_kx_log: %s\n%s", error.message.c_str(), error.with_usage ? usage_text : "");
    return exit_usage;
  }
  if (help) {
    std::fputs(usage_text, stdout);
    std::fputs(help_text, stdout);
    return exit_ok;
  }
  if (!write_log(arguments)) {
    std::fprintf(stderr, "make_kx_log: %s: %s\n", arguments.output.c_str(), std::strerror(errno));
    return exit_failed;
  }
  return exit_ok;
}
