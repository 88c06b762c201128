// A keyed hash of 64-bit numbers, for tables keyed by times that a log
// chooses: with a key drawn afresh for each run, which no log can know, no
// choice of times makes their entries collide more than chance does. Two
// folded multiplies (the 128-bit product's halves xored), the first by the
// key: a few instructions, and every bit of the number reaches every bit of
// the hash.
#pragma once

#include <cstdint>

namespace airtally {

// The hash's key: 128 random bits.
struct HashKey {
  std::uint64_t k0 = 0, k1 = 0;
};

// A key drawn from the system's random source once per run (the same for
// every table of the run); from the clock and the program's addresses
// where that source fails.
HashKey run_hash_key();

// The two 64-bit halves of a * b, xored.
constexpr std::uint64_t folded_multiply(std::uint64_t a, std::uint64_t b) {
  __extension__ using Product = unsigned __int128;
  const Product p = Product{a} * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

// The hash of `value` under `key`.
constexpr std::uint64_t keyed_hash(std::uint64_t value, HashKey key) {
  return folded_multiply(folded_multiply(value ^ key.k0, key.k1 ^ 0xa0761d6478bd642fULL), 0xe7037ed1a0b428dbULL);
}

}  // namespace airtally
