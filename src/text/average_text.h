// sum --per's averages: a counter's sum per unit of the time its records
// cover (bytes per second, commands per hour), written with three decimals,
// rounded half up, worked out exactly in 128-bit integers so that no sum a
// row can hold loses a digit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace airtally {

// Room enough for any average put_average writes: 2^64 - 1 times a day's
// 86400 seconds is 25 digits, then the point and three decimals.
inline constexpr std::size_t average_room = 32;

// Writes `sum` per `unit` seconds of `covered` seconds ("1234.500") at
// `out`, `covered` above 0; returns the end of what it wrote.
char* put_average(char* out, std::uint64_t sum, std::uint64_t covered, std::uint32_t unit);

}  // namespace airtally
