// Durations: read as a command line writes them (DURATION: "15m", "1h",
// "1d", "1w"), and worded the two ways the outputs word them, the length of
// a gap in DURATION's own units ("1d 15m") and the time a chart's point
// covers ("15 min", "per 15 min").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace airtally {

// The longest DURATION a command line may give: 52 weeks.
inline constexpr std::uint32_t max_duration = 52 * 604800;

// What is wrong with a DURATION's text.
enum class DurationFault {
  none,
  malformed,   // not a number and one of m, h, d, w
  zero,        // a number and unit that make no time
  over_limit,  // longer than max_duration
};

// A DURATION read from its text.
struct DurationText {
  std::uint32_t seconds = 0;  // when `fault` is none
  DurationFault fault = DurationFault::none;
};

// Reads "15m", "1h", "1d", "1w": a number (any count of digits) and a
// unit, up to max_duration in whichever unit it is written; for plot's
// --bucket and check's --gap.
DurationText read_duration(std::string_view text);

// "1d 15m", "4h", "90s" as "1m 30s", "0s": the nonzero days, hours,
// minutes and seconds, as DURATION is written; for the length of check's
// gaps and its --gap.
std::string gap_length_text(std::uint64_t seconds);

// "its records cover 2h of the hour's 1h (a clock set back?)": what a
// peak's row says when the seconds its records claim, `claimed`, pass its
// `length` (`period` names it: "hour", "period"); empty when they do not.
std::string crowded_text(std::uint64_t claimed, std::uint64_t length, std::string_view period);

// "1 min", "15 min", "3 h", "1 day", "2 weeks", or "90 s" for the rest:
// the time one point of a chart covers, for its subtitle and plot's
// messages.
std::string point_width_text(std::uint32_t width);

// What a point of that width counts, for a chart's value axis: "per
// minute", "per 15 min", "per hour", "per 3 h", "per day", "per week",
// "per 4 weeks".
std::string per_point_text(std::uint32_t width);

}  // namespace airtally
