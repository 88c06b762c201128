// Minute times for holding a table of time buckets to its worst case: times
// whose buckets crowd into a few neighbouring slots of a table indexed by
// the usual unkeyed hash of the minute's number (the Fibonacci multiply by
// 2^64 / golden ratio, bits 20 up), and random minutes of the same span to
// hold them against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "log/log_record.h"

namespace airtally::log_gen {

// The slot of minute number `minute` in a table of 2^bits slots indexed by
// the unkeyed Fibonacci hash: bits 20 to 20 + bits - 1 of minute * 2^64/phi.
std::uint64_t fibonacci_slot(std::uint64_t minute, unsigned bits);

// `count` distinct minute times (multiples of 60 within the 32-bit times)
// whose minute numbers have the smallest Fibonacci slots in a table of 2^14
// slots, and so in every smaller table of a power of two: up to some 13,000
// of them lie in slots 0 to 2, and every one in one run from slot 0. In no
// order of time.
std::vector<LogTime> fibonacci_colliding_minutes(std::size_t count);

// `count` distinct minute times drawn at random over the 32-bit times.
std::vector<LogTime> random_minutes(std::size_t count, std::uint64_t seed);

}  // namespace airtally::log_gen
