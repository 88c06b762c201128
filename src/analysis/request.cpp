/*
 * Turns the text of a request's parameters into the values the program works with, and words the
 * fault when a text is no good. Each reader returns an empty string on success and the fault's
 * words otherwise, with its result in the reference it is given. The readers leave the parameter's
 * name to their caller, but read_range puts it in itself, since its fault may concern two
 * parameters at once. Apart from read_range and read_top, a reader writes its result only when the
 * text is good.
 */
#include "analysis/request.h"

#include <algorithm>
#include <cstdlib>

#include "log/utc_calendar.h"
#include "log/zone_database.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"
#include "text/time_text.h"

namespace airtally::request {
namespace {

// Why a time's text is no time, after "bad time 'TEXT': ", its times in
// `zone`, on whose clock it was read.
std::string time_fault_reason(const TimeText& read, const TimeZone& zone) {
  static constexpr const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // The fields are as they were read, so they may hold the very number that is out of range.
  const TimeFields& f = read.fields;
  switch (read.fault) {
    case TimeTextFault::no_such_month:
      return "month " + two_digits(f.month) + " is out of range (01 to 12)";
    case TimeTextFault::no_such_day:
      // The index needs a month of 1 to 12, so this fault must not be given for a bad month.
      return "no such day: " + std::string(months[f.month - 1]) + " " + std::to_string(f.year) + " has " +
             std::to_string(days_in_month(f.year, f.month)) + " days";
    case TimeTextFault::no_such_hour:
      return "hour " + two_digits(f.hour) + " is out of range (00 to 23)";
    case TimeTextFault::no_such_minute:
      return "minute " + two_digits(f.minute) + " is out of range (00 to 59)";
    case TimeTextFault::no_such_second:
      return "second " + two_digits(f.second) + " is out of range (00 to 59)";
    case TimeTextFault::no_such_offset:
      return "UTC offset " + std::string(1, f.offset_sign) + two_digits(f.offset_hours) + ":" +
             two_digits(f.offset_minutes) + " is out of range (-23:59 to +23:59)";
    case TimeTextFault::out_of_range:
      // The two ends of an unsigned 32-bit count of seconds, shown on the zone's clock as the rest
      // of the words are.
      return "outside the times a log can hold, from " + iso_text(0, zone) + " to " + iso_text(0xFFFFFFFF, zone);
    case TimeTextFault::skipped: {
      // c.at is the moment of the change, and adding an offset gives the clock's reading there. A
      // change at 01:00 UTC from 3600 to 7200 reads "from 02:00 to 03:00".
      const ClockChange& c = read.change;
      return "no such time in " + zone.name() + ": its clock goes from " + clock_text(c.at + c.before) + " to " +
             clock_text(c.at + c.after) + " on " + iso_date(c.at + c.before);
    }
    case TimeTextFault::repeated: {
      // The reading is taken as if it were UTC, and each offset is then subtracted to get the two
      // moments. For 02:30 with 7200 before and 3600 after, these are 00:30 and 01:30 UTC, the
      // earlier one first.
      const std::int64_t local = utc_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
      return zone.name() + "'s clock reads it twice, at " + iso_text(local - read.change.before, zone) + " and at " +
             iso_text(local - read.change.after, zone) + ": give the offset of the one meant";
    }
    default:
      return "expected YYYY-MM-DD, YYYY-MM-DDTHH[:MM[:SS]] or YYYY-MM-DD HH[:MM[:SS]] with an optional Z or "
             "UTC offset (+HH:MM, +HHMM, +HH, or -), or @SECONDS";
  }
}

// "--from '1992-05-14T12:00+02:00' (1992-05-14T10:00:00Z)".
std::string named_time(ParameterNaming naming, std::string_view name, std::string_view text, std::uint64_t time,
                       const TimeZone& zone) {
  return parameter_named(naming, name) + " " + quoted_value(text) + " (" +
         iso_text(static_cast<std::int64_t>(time), zone) + ")";
}

}  // namespace

std::string parameter_named(ParameterNaming naming, std::string_view name) {
  return naming == ParameterNaming::option ? "--" + std::string(name) : "parameter '" + std::string(name) + "'";
}

std::string parameter_fault(ParameterNaming naming, std::string_view name, std::string_view why) {
  return parameter_named(naming, name) + ": " + std::string(why);
}

std::string quoted_value(std::string_view text) {
  return "'" + visible_text(text) + "'";
}

std::string read_zone(std::string_view text, TimeZone& zone) {
  const std::string name(text);
  const ZoneLookup found = load_zone(name);
  // For local the name at fault is TZ's value, not the word the user gave, so that value is shown,
  // as '' when TZ is unset. A build without zones is not caught here and gets the last message
  // below.
  if (name == "local" && (found.fault == ZoneFault::unknown || found.fault == ZoneFault::bad_name)) {
    const char* tz = std::getenv("TZ");
    return "local: TZ=" + quoted_value(tz != nullptr ? tz : "") + " names no time zone this system knows";
  }
  switch (found.fault) {
    case ZoneFault::none:
      zone = found.zone;
      return {};
    case ZoneFault::bad_name:
      return quoted_value(text) + " is no zone's name: expected an IANA name such as Europe/Berlin, local or UTC";
    case ZoneFault::unknown:
      return quoted_value(text) + " is no time zone this system knows: its zones are named as in /usr/share/zoneinfo";
    case ZoneFault::unsupported:
      break;
  }
  return "this kxtool is built without time zones: only UTC is known";
}

std::string read_time(std::string_view text, const TimeZone& zone, LogTime& time) {
  const TimeText read = read_time_text(text, zone);
  if (read.fault != TimeTextFault::none) return "bad time " + quoted_value(text) + ": " + time_fault_reason(read, zone);
  time = read.time;
  return {};
}

std::string read_range(ParameterNaming naming, std::string_view from, std::string_view to, const TimeZone& zone,
                       TimeRange& range) {
  // Each entry carries a pointer to its bound, so that the loop writes to range itself. From is
  // read first, so when both texts are bad only its fault is told.
  for (const auto& [name, text, into] : {std::tuple{"from", from, &range.from}, std::tuple{"to", to, &range.to}}) {
    // A bound not given keeps the value range came with: 0 and 2^32 in a new TimeRange, which hold
    // every time of the clock.
    if (text.empty()) continue;
    LogTime time = 0;
    if (std::string why = read_time(text, zone, time); !why.empty()) return parameter_fault(naming, name, why);
    *into = time;
  }
  // The end is exclusive, so equal bounds hold nothing and are a fault too.
  if (range.from < range.to) return {};
  // With from still at 0, only a to of 0 gets here, such as @0.
  if (from.empty())
    return named_time(naming, "to", to, range.to, zone) + " is the first time a log can hold: no record is before it";
  // A from on its own always lies below the default end of 2^32, so here both were given and both
  // can be quoted.
  return named_time(naming, "from", from, range.from, zone) + " is not before " +
         named_time(naming, "to", to, range.to, zone) + ": no record can be in the range";
}

std::string read_sum_by(std::string_view text, SumBy& by) {
  // Periods are tried before profiles, and the assignment sets which of the two kinds `by` holds.
  if (const std::optional<Period> period = period_named(text)) {
    by = *period;
    return {};
  }
  if (const std::optional<Profile> profile = profile_named(text)) {
    by = *profile;
    return {};
  }
  return quoted_value(text) + " is not " + listed(sum_by_names, " or ");
}

std::string read_per(std::string_view text, std::uint32_t& seconds) {
  // In the order of per_names, since the name's place picks the seconds: "minute" is at 1 and
  // gives 60. The assertion below compares only the lengths, so a change of order must be made in
  // both.
  constexpr std::uint32_t unit_seconds[] = {1, 60, 3600, 86400};
  static_assert(std::size(unit_seconds) == std::size(per_names));
  const auto found = std::find(std::begin(per_names), std::end(per_names), text);
  if (found == std::end(per_names)) return quoted_value(text) + " is not " + listed(per_names, " or ");
  seconds = unit_seconds[found - std::begin(per_names)];
  return {};
}

std::string read_top(std::string_view text, std::size_t& top) {
  const DigitsRead read = read_digits(text, SIZE_MAX);
  // A number too big for size_t becomes SIZE_MAX and so still asks for all rows. The result is
  // written before the text is judged, so it means nothing when a fault is returned. A plain 0
  // reads as digits but fails the test for 1 or more.
  top = read.fault == DigitsFault::over_max ? SIZE_MAX : static_cast<std::size_t>(read.value);
  if (read.fault != DigitsFault::not_digits && top >= 1) return {};
  return quoted_value(text) + " is no count of rows: expected a whole number, 1 or more";
}

std::string read_rank(std::string_view text, Counter& rank) {
  const auto found = std::find(counter_names.begin(), counter_names.end(), text);
  if (found == counter_names.end())
    return quoted_value(text) + " is no counter: the counters are " + listed(counter_names, " and ");
  // The place among the names is cast to the counter, so counter_names must keep the order of
  // Counter's values.
  rank = static_cast<Counter>(found - counter_names.begin());
  return {};
}

std::string read_duration(std::string_view text, std::uint32_t& seconds) {
  // The namespace is needed: this function has the same name and hides the outer one that parses
  // the text.
  const DurationText read = airtally::read_duration(text);
  switch (read.fault) {
    case DurationFault::none:
      seconds = read.seconds;
      return {};
    case DurationFault::over_limit:
      // The limit is worked out from max_duration in whole weeks and days, so the words follow
      // when it changes.
      return std::string(text) + " is over the limit of " + std::to_string(max_duration / 604800) + "w (" +
             std::to_string(max_duration / 86400) + " days)";
    case DurationFault::zero:
      return std::string(text) + " is no time: the shortest is 1m";
    default:
      return "bad duration " + quoted_value(text) + ": expected a number and m, h, d or w (15m, 1h, 1d, 1w), up to " +
             std::to_string(max_duration / 604800) + "w";
  }
}

}  // namespace airtally::request
