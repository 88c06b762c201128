// What is asked of kxtool, read alike from the command line and from a
// URL: one reader per parameter, the only one, each giving one wording per
// fault. A fault names its parameter as the one who asked does: "--tz" on
// the command line, "parameter 'tz'" on the web; the words after the name
// are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/period_sums.h"
#include "log/counters.h"
#include "log/log_record.h"
#include "log/time_zone.h"

namespace airtally {

// A range of time, from inclusive to exclusive, over the log's clock.
struct TimeRange {
  std::uint64_t from = 0;
  std::uint64_t to = std::uint64_t{1} << 32;
  bool holds(LogTime time) const { return time >= from && time < to; }
};

namespace request {

// How a fault names its parameter.
enum class ParameterNaming {
  option,  // the command line's: "--tz"
  query,   // a URL's: "parameter 'tz'"
};

// The parameter `name` ("tz") as `naming` names it.
std::string parameter_named(ParameterNaming naming, std::string_view name);

// A fault in the parameter `name`: "--tz: WHY" or "parameter 'tz': WHY".
std::string parameter_fault(ParameterNaming naming, std::string_view name, std::string_view why);

// A value as a fault's words show it: quoted, with whatever would break or
// hide in a line shown visibly.
std::string quoted_value(std::string_view text);

// Each reader below reads its parameter's text; the fault's words (after
// the parameter's name), or empty when the text is good.

// tz: an IANA zone's name, local (the zone TZ or the system sets) or UTC.
std::string read_zone(std::string_view text, TimeZone& zone);

// from, to: a TIME (a date, or a date and time, with an optional Z or UTC
// offset, or @SECONDS), read on `zone`'s clock when it has no offset.
std::string read_time(std::string_view text, const TimeZone& zone, LogTime& time);

// from and to, as given (empty: not given), on `zone`'s clock: the whole
// fault with the parameter's name (from and to may both be named), or
// empty when the range holds time.
std::string read_range(ParameterNaming naming, std::string_view from, std::string_view to, const TimeZone& zone,
                       TimeRange& range);

// by, for sum: hour, day, week, month, year or log, or hour-of-day or
// weekday.
inline constexpr std::string_view sum_by_names[] = {"hour", "day", "week",        "month",
                                                    "year", "log", "hour-of-day", "weekday"};
std::string read_sum_by(std::string_view text, SumBy& by);

// per: second, minute, hour or day, as `seconds`.
inline constexpr std::string_view per_names[] = {"second", "minute", "hour", "day"};
std::string read_per(std::string_view text, std::uint32_t& seconds);

// "{hour,day,...}": the names a parameter takes, as its help shows them.
template <std::size_t N>
std::string choices(const std::string_view (&names)[N]) {
  std::string text = "{";
  for (std::size_t i = 0; i < N; ++i) text += (i > 0 ? "," : "") + std::string(names[i]);
  return text + "}";
}

// top: a count of rows, 1 or more; one past any number of rows keeps them
// all.
std::string read_top(std::string_view text, std::size_t& top);

// rank: a counter, by dump's name of it.
std::string read_rank(std::string_view text, Counter& rank);

// A DURATION (15m, 1h, 1d, 1w), at most the longest a bucket or gap may be.
std::string read_duration(std::string_view text, std::uint32_t& seconds);

}  // namespace request
}  // namespace airtally
