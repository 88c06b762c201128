/*
 * Turns a time typed as text into a log time, or into the kind of fault found. Text starting with
 * @ is read as a plain count of seconds, and anything else as a UTC date with an optional time of
 * day. For dates the shape is checked first, then the date, then the time of day, and both forms
 * end in the same 32-bit range check.
 */
#include "log/time_text.h"

#include <cstdint>
#include <optional>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

// Reads exactly `digits` decimal digits at `at`.
std::optional<int> number(std::string_view text, std::size_t at, std::size_t digits) {
  // The length is checked before any character is read, so a field past the end of a short text
  // counts as missing.
  if (text.size() < at + digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

TimeText in_range(std::int64_t seconds) {
  if (seconds < 0 || seconds > 0xFFFFFFFFLL) return {0, TimeTextFault::out_of_range};
  return {static_cast<LogTime>(seconds), TimeTextFault::none};
}

constexpr TimeText fault(TimeTextFault f) { return {0, f}; }

}  // namespace

TimeText read_time_text(std::string_view text) {
  if (text.starts_with('@')) {
    text.remove_prefix(1);
    // Ten digits reach at most 9999999999, which fits easily in 64 bits, so the sum cannot
    // overflow before in_range judges it.
    if (text.empty() || text.size() > 10) return fault(TimeTextFault::malformed);
    std::int64_t seconds = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return fault(TimeTextFault::malformed);
      seconds = seconds * 10 + (c - '0');
    }
    return in_range(seconds);
  }
  if (text.ends_with('Z')) text.remove_suffix(1);
  const auto year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
  // A day that was read proves there are at least ten characters, so the dashes can be indexed.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return fault(TimeTextFault::malformed);
  std::optional<int> hours = 0, minutes = 0, seconds = 0;
  if (text.size() != 10) {
    hours = number(text, 11, 2);
    minutes = number(text, 14, 2);
    if (text.size() == 19 && text[16] == ':') seconds = number(text, 17, 2);
    if (!hours || !minutes || text[10] != 'T' || text[13] != ':' || !seconds ||
        (text.size() != 16 && text.size() != 19))
      return fault(TimeTextFault::malformed);
  }
  // This must come before utc_seconds, which uses the month as a table index without checking it.
  if (!is_valid_date(*year, *month, *day)) return fault(TimeTextFault::no_such_date);
  if (*hours > 23 || *minutes > 59 || *seconds > 59) return fault(TimeTextFault::no_such_time);
  return in_range(utc_seconds(*year, *month, *day, *hours, *minutes, *seconds));
}

}  // namespace airtally
