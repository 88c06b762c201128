#include "log_gen/bucket_times.h"

#include <algorithm>
#include <unordered_set>

#include "log_gen/random.h"

namespace airtally::log_gen {
namespace {

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t minutes = (std::uint64_t{1} << 32) / 60;  // minute numbers within the 32-bit times

// The inverse of `odd` modulo 2^64, by Newton's steps (each doubles the
// bits that are right; an odd number is its own inverse to 3 bits).
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
static_assert(golden * inverse(golden) == 1);

}  // namespace

std::uint64_t fibonacci_slot(std::uint64_t minute, unsigned bits) {
  return (minute * golden >> 20) & ((std::uint64_t{1} << bits) - 1);
}

std::vector<LogTime> fibonacci_colliding_minutes(std::size_t count) {
  // The slot in 2^14 slots is bits 20 to 33 of minute * golden, which only
  // the product's low 34 bits decide: each product u below 2^34, in
  // ascending order (and so ascending slots), names the one minute number
  // below 2^34 that gives it, minute = u / golden mod 2^34. About one in
  // 240 of those is a minute of the 32-bit times.
  constexpr std::uint64_t low_34 = (std::uint64_t{1} << 34) - 1;
  constexpr std::uint64_t golden_inverse = inverse(golden);
  std::vector<LogTime> times;
  times.reserve(count);
  for (std::uint64_t u = 0; times.size() < count && u <= low_34; ++u) {
    const std::uint64_t minute = u * golden_inverse & low_34;
    if (minute < minutes) times.push_back(static_cast<LogTime>(minute * 60));
  }
  return times;
}

std::vector<LogTime> random_minutes(std::size_t count, std::uint64_t seed) {
  Random random(seed);
  std::unordered_set<LogTime> seen;
  std::vector<LogTime> times;
  times.reserve(count);
  while (times.size() < count) {
    const LogTime time = random.below(static_cast<std::uint32_t>(minutes)) * 60;
    if (seen.insert(time).second) times.push_back(time);
  }
  return times;
}

}  // namespace airtally::log_gen
