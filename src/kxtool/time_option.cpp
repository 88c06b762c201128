/*
 * Turns the texts of --from, --to, --tz and duration options into values, or into the usage error
 * to show. A command declares its options first, then loads the zone, then reads the range with
 * that zone, because times without an offset depend on it. The readers return an empty string for
 * success and write their output only for a value that was good, so defaults set by the caller
 * survive an absent option. The parsing itself is done by the text and log helpers; the code here
 * picks the wording for each fault.
 */
#include "kxtool/time_option.h"

#include <cstdlib>

#include "log/utc_calendar.h"
#include "log/zone_database.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/time_text.h"

namespace airtally::kxtool {

// Gives no reason for a failure; read_time below is the variant that explains it. No zone is
// passed, so a text without an offset is UTC.
std::optional<LogTime> parse_time(std::string_view text) {
  const TimeText read = read_time_text(text);
  if (read.fault != TimeTextFault::none) return std::nullopt;
  return read.time;
}

namespace {

constexpr const char* time_help =
    "UTC unless an offset is given: YYYY-MM-DD, or YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS "
    "(a space for the T allowed) with an optional Z or UTC offset (+02:00, -0500, +02); or @SECONDS since 1970";

// Why a time's text is no time, after "bad time 'TEXT': ".
std::string time_fault_reason(const TimeText& read) {
  // Indexed by month - 1, which needs a month from 1 to 12: the day's message relies on a bad
  // month having been reported as its own fault.
  static constexpr const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  const TimeFields& f = read.fields;
  switch (read.fault) {
    case TimeTextFault::no_such_month:
      return "month " + two_digits(f.month) + " is out of range (01 to 12)";
    case TimeTextFault::no_such_day:
      return "no such day: " + std::string(months[f.month - 1]) + " " + std::to_string(f.year) + " has " +
             std::to_string(days_in_month(f.year, f.month)) + " days";
    case TimeTextFault::no_such_hour:
      return "hour " + two_digits(f.hour) + " is out of range (00 to 23)";
    case TimeTextFault::no_such_minute:
      return "minute " + two_digits(f.minute) + " is out of range (00 to 59)";
    case TimeTextFault::no_such_second:
      return "second " + two_digits(f.second) + " is out of range (00 to 59)";
    case TimeTextFault::no_such_offset:
      // Printed from the fields as typed, not normalised: -0560 is shown as -05:60.
      return "UTC offset " + std::string(1, f.offset_sign) + two_digits(f.offset_hours) + ":" +
             two_digits(f.offset_minutes) + " is out of range (-23:59 to +23:59)";
    case TimeTextFault::out_of_range:
      return "outside the times a log can hold, from " + iso_text(0) + " to " + iso_text(0xFFFFFFFF);
    default:
      return "expected YYYY-MM-DD, YYYY-MM-DDTHH[:MM[:SS]] or YYYY-MM-DD HH[:MM[:SS]] with an optional Z or "
             "UTC offset (+HH:MM, +HHMM, +HH, or -), or @SECONDS";
  }
}

// Reads one option's TIME into `into`; the usage error when it is bad.
std::string read_time(const char* option, const std::string& text, const TimeZone& zone, std::uint64_t& into) {
  // An option not given leaves the bound as it was, so a default TimeRange stays open on that
  // side.
  if (text.empty()) return {};
  const TimeText read = read_time_text(text, zone);
  if (read.fault != TimeTextFault::none)
    return std::string(option) + ": bad time '" + text + "': " + time_fault_reason(read);
  into = read.time;
  return {};
}

// "--from '1992-05-14T12:00+02:00' (1992-05-14T10:00:00Z)".
std::string named(const char* option, const std::string& text, std::uint64_t time) {
  // The time is repeated in UTC because two texts with different offsets can't be compared by eye:
  // 12:00+02:00 and 10:00 are the same moment.
  return std::string(option) + " '" + text + "' (" + iso_text(static_cast<std::int64_t>(time)) + ")";
}

}  // namespace

void RangeOptions::declare(CLI::App& command) {
  command.add_option("--from", from, std::string("keep records at or after TIME; ") + time_help)->type_name("TIME");
  command.add_option("--to", to, "keep records before TIME (exclusive), which must be after --from")->type_name("TIME");
}

std::string RangeOptions::read(TimeRange& range, const TimeZone& zone) const {
  if (std::string error = read_time("--from", from, zone, range.from); !error.empty()) return error;
  if (std::string error = read_time("--to", to, zone, range.to); !error.empty()) return error;
  // With a default range, one bound alone fails only for a --to of 0: a lone --from is at most
  // 4294967295, still below the default end of 4294967296.
  if (range.from < range.to) return {};
  // Without --from the start is 0, so only a --to of 0, such as 1970-01-01, gets here.
  if (from.empty()) return named("--to", to, range.to) + " is the first time a log can hold: no record is before it";
  return named("--from", from, range.from) + " is not before " + named("--to", to, range.to) +
         ": no record can be in the range";
}

void ZoneOption::declare(CLI::App& command) {
  command
      .add_option("--tz", name,
                  "the time zone of days, weeks, months, hours and every time written: an IANA name such as "
                  "Europe/Berlin, local (the zone TZ or the system sets) or UTC (the default); --from and --to "
                  "without an offset are read on its clock")
      ->type_name("ZONE");
}

std::string ZoneOption::read(TimeZone& zone) const {
  const ZoneLookup found = load_zone(name);
  // For local the name at fault is the one in TZ, not the word the user typed, so the message
  // shows TZ's value. getenv gives null when TZ is unset, and a std::string can't be made from
  // null.
  if (name == "local" && (found.fault == ZoneFault::unknown || found.fault == ZoneFault::bad_name)) {
    const char* tz = std::getenv("TZ");
    return "--tz local: TZ='" + std::string(tz != nullptr ? tz : "") + "' names no time zone this system knows";
  }
  switch (found.fault) {
    case ZoneFault::none:
      zone = found.zone;
      return {};
    case ZoneFault::bad_name:
      return "--tz: '" + name + "' is no zone's name: expected an IANA name such as Europe/Berlin, local or UTC";
    case ZoneFault::unknown:
      return "--tz: '" + name + "' is no time zone this system knows: its zones are named as in /usr/share/zoneinfo";
    // Leaves the switch for the return at the end, which words this fault.
    case ZoneFault::unsupported:
      break;
  }
  return "--tz: this kxtool is built without time zones: only UTC is known";
}

std::string read_duration_option(std::string_view option, const std::string& text, std::uint32_t& seconds) {
  const std::string named(option);
  const DurationText read = read_duration(text);
  // seconds is set only in the good case; after a fault it keeps the caller's value.
  switch (read.fault) {
    case DurationFault::none:
      seconds = read.seconds;
      return {};
    case DurationFault::over_limit:
      // The limit is worded from max_duration: 31449600 seconds gives 52 weeks of 604800 seconds,
      // or 364 days of 86400.
      return named + ": " + text + " is over the limit of " + std::to_string(max_duration / 604800) + "w (" +
             std::to_string(max_duration / 86400) + " days)";
    case DurationFault::zero:
      return named + ": " + text + " is no time: the shortest is 1m";
    default:
      return named + ": bad duration '" + text + "': expected a number and m, h, d or w (15m, 1h, 1d, 1w), up to " +
             std::to_string(max_duration / 604800) + "w";
  }
}

}  // namespace airtally::kxtool
