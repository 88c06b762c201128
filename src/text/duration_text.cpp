/*
 * Converts between seconds and text in both directions. Reading splits off the unit letter, leaves
 * the digits to read_digits and reports failure as a fault beside a zero count. Wording divides
 * seconds by the same four unit constants, and crowded_text and per_point_text build on the two
 * general wordings. Nothing is kept between calls.
 */
#include "text/duration_text.h"

#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

constexpr std::uint32_t minute = 60, hour = 3600, day = 86400, week = 604800;

}  // namespace

DurationText read_duration(std::string_view text) {
  // Room for one digit and the unit letter, so empty text never reaches back().
  if (text.size() < 2) return {0, DurationFault::malformed};
  std::uint64_t unit = 0;
  switch (text.back()) {
    case 'm':
      unit = minute;
      break;
    case 'h':
      unit = hour;
      break;
    case 'd':
      unit = day;
      break;
    case 'w':
      unit = week;
      break;
    default:
      return {0, DurationFault::malformed};
  }
  // A count past the limit is over it in any unit, however many digits
  // it has; the digits are still all checked.
  const DigitsRead count = read_digits(text.substr(0, text.size() - 1), max_duration);
  if (count.fault == DigitsFault::not_digits) return {0, DurationFault::malformed};
  if (count.fault == DigitsFault::over_max) return {0, DurationFault::over_limit};
  // Cannot overflow: the count is at most 31,449,600 and the largest unit 604,800, about 1.9 *
  // 10^13 in 64 bits. The limit is checked again since "53w" passes as a count but makes
  // 32,054,400 seconds.
  const std::uint64_t seconds = count.value * unit;
  if (seconds == 0) return {0, DurationFault::zero};
  if (seconds > max_duration) return {0, DurationFault::over_limit};
  return {static_cast<std::uint32_t>(seconds), DurationFault::none};
}

std::string gap_length_text(std::uint64_t seconds) {
  // Days are not wrapped into weeks: 788,645 seconds give 9, 3, 4 and 5, "9d 3h 4m 5s".
  const std::uint64_t parts[] = {seconds / day, seconds / hour % 24, seconds / minute % 60, seconds % 60};
  const char* const units[] = {"d", "h", "m", "s"};
  std::string text;
  for (std::size_t i = 0; i < 4; ++i)
    if (parts[i] != 0) text += concat({text.empty() ? "" : " ", decimal_text(parts[i]), units[i]});
  return text.empty() ? std::string("0s") : text;
}

std::string crowded_text(std::uint64_t claimed, std::uint64_t length, std::string_view period) {
  if (claimed <= length) return {};
  return concat({"its records cover ", gap_length_text(claimed), " of the ", period, "'s ", gap_length_text(length),
                 " (a clock set back?)"});
}

std::string point_width_text(std::uint32_t width) {
  // The largest unit that divides the width exactly wins, so 5400 is "90 min", not a fraction of
  // hours.
  if (width % week == 0) return plural(width / week, "week", "weeks");
  if (width % day == 0) return plural(width / day, "day", "days");
  if (width % hour == 0) return decimal_text(width / hour) + " h";
  if (width % minute == 0) return decimal_text(width / minute) + " min";
  return decimal_text(width) + " s";
}

std::string per_point_text(std::uint32_t width) {
  // A width of exactly one unit drops its count: 3600 is "per hour", 10800 "per 3 h".
  switch (width) {
    case minute:
      return "per minute";
    case hour:
      return "per hour";
    case day:
      return "per day";
    case week:
      return "per week";
    default:
      return "per " + point_width_text(width);
  }
}

}  // namespace airtally
