// Amounts as a person reads them: bytes in decimal units with one decimal
// ("829.7 GB") for the cells of the pages, and round values of an axis in
// three significant digits with a unit prefix ("1.25M", "250 kB") for the
// charts. Every digit is written by the digit core (text/decimal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace airtally {

// Room enough for anything put_byte_units writes ("999.9 kB", "18.4 EB").
inline constexpr std::size_t byte_units_room = 16;

// Writes `bytes` at `out` and returns the end: below 1000 as the count and
// " B" ("999 B"); else in the largest unit of kB, MB, GB, TB, PB and EB
// (powers of 1000) that it reaches, with one decimal rounded half up, and in
// the next unit where that rounding reaches 1000 (999,950 bytes are
// "1.0 MB", never "1000.0 kB").
char* put_byte_units(char* out, std::uint64_t bytes);

// The same as a string.
std::string byte_units(std::uint64_t bytes);

// `value` (the tick of an axis, any sign) in three significant digits at
// most, trailing zeros dropped, with k, M, G, T, P for powers of 1000 and
// `unit` after: "950", "1.5k", "12.3M", "0.25" with no unit; "950 B",
// "1.5 kB", "12.3 MB" with "B" (a space before the unit).
std::string short_units(double value, std::string_view unit = {});

}  // namespace airtally
