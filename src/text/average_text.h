// sum --per's averages: a counter's sum per unit of the time its records
// cover (bytes per second, commands per hour), written with three decimals,
// rounded half up, worked out exactly in 128-bit integers so that no sum a
// row can hold loses a digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace airtally {

// Room enough for any average put_average writes: 2^64 - 1 times a day's
// 86400 seconds is 25 digits, then the point and three decimals.
inline constexpr std::size_t average_room = 32;

// Writes `sum` per `unit` seconds of `covered` seconds ("1234.500") at
// `out`, `covered` above 0; returns the end of what it wrote.
char* put_average(char* out, std::uint64_t sum, std::uint64_t covered, std::uint32_t unit);

// The same average for a reader of the pages: thousands separators, and as
// many decimals as its size calls for, three below 10, one below 1,000 and
// none from there ("0.017", "12.3", "1,235"), each rounded half up from the
// exact average (never from put_average's thousandths); `covered` above 0.
std::string readable_average(std::uint64_t sum, std::uint64_t covered, std::uint32_t unit);

}  // namespace airtally
