// The generator's pseudo-random numbers: a small fixed xorshift, so that the
// logs' bytes are the same with every compiler and standard library.
#pragma once

#include <cstdint>

namespace airtally::log_gen {

// SplitMix64's finaliser: spreads nearby inputs (seeds, day numbers) over
// all 64 bits. A bijection.
constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

class Random {
 public:
  // Seed 0 starts from the fixed state that samples/day.kx is made from;
  // any other seed from a state spread by mix64, so that nearby seeds give
  // unrelated sequences.
  explicit constexpr Random(std::uint64_t seed = 0) : state_(starting_state(seed)) {}

  constexpr std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }

  // A number from 0 to n - 1; 0 when n is 0 (and then nothing is drawn).
  constexpr std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }

 private:
  static constexpr std::uint64_t fixed_state = 0x2545F4914F6CDD1DULL;

  // xorshift never leaves the zero state; mix64 maps only 0 to 0, so no
  // seed starts there.
  static constexpr std::uint64_t starting_state(std::uint64_t seed) { return seed == 0 ? fixed_state : mix64(seed); }

  std::uint64_t state_;
};

}  // namespace airtally::log_gen
