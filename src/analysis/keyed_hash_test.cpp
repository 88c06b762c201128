// The keyed hash, held to the same steps done the plain way: the 128-bit
// product by 32-bit halves, as on paper.
#include "analysis/keyed_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "log_gen/random.h"

namespace airtally {
namespace {

// The halves of a * b, xored, from four 32-bit partial products.
std::uint64_t plain_folded_multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo, lo_hi = a_lo * b_hi, hi_lo = a_hi * b_lo, hi_hi = a_hi * b_hi;
  const std::uint64_t middle = (lo_lo >> 32) + (lo_hi & 0xFFFFFFFF) + (hi_lo & 0xFFFFFFFF);  // no wrap: < 3 * 2^32
  const std::uint64_t low = (middle << 32) | (lo_lo & 0xFFFFFFFF);
  const std::uint64_t high = hi_hi + (lo_hi >> 32) + (hi_lo >> 32) + (middle >> 32);
  return low ^ high;
}

TEST(KeyedHash, IsTwoFoldedMultipliesTheFirstByTheKey) {
  EXPECT_EQ(plain_folded_multiply(0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL),
            0xFFFFFFFFFFFFFFFEULL ^ 0x0000000000000001ULL);  // (2^64 - 1)^2 = 2^128 - 2^65 + 1
  EXPECT_EQ(plain_folded_multiply(std::uint64_t{1} << 63, 4), 2u);

  log_gen::Random random(3);
  auto draw = [&random] { return std::uint64_t{random.next()} << 32 | random.next(); };
  std::vector<std::uint64_t> values = {0,
                                       1,
                                       60,
                                       0xFFFFFFFFULL,
                                       0xFFFFFFFFFFFFFFFFULL,
                                       0x8000000000000000ULL,
                                       static_cast<std::uint64_t>(std::int64_t{-604800})};
  for (int i = 0; i < 1000; ++i) values.push_back(draw());
  for (int k = 0; k < 20; ++k) {
    const HashKey key = k == 0 ? HashKey{} : HashKey{draw(), draw()};
    for (std::uint64_t value : values) {
      ASSERT_EQ(folded_multiply(value, key.k1), plain_folded_multiply(value, key.k1)) << value;
      const std::uint64_t plain = plain_folded_multiply(
          plain_folded_multiply(value ^ key.k0, key.k1 ^ 0xa0761d6478bd642fULL), 0xe7037ed1a0b428dbULL);
      ASSERT_EQ(keyed_hash(value, key), plain) << value;
    }
  }
}

TEST(KeyedHash, EveryBitOfTheNumberMovesAboutHalfTheLowBits) {
  // The table's slot is the hash's low bits: a number and the same with
  // one bit flipped land in unrelated slots, for any bit, under any key.
  log_gen::Random random(4);
  auto draw = [&random] { return std::uint64_t{random.next()} << 32 | random.next(); };
  for (int k = 0; k < 8; ++k) {
    const HashKey key{draw(), draw()};
    for (int bit = 0; bit < 64; ++bit) {
      int moved = 0;
      constexpr int trials = 400;
      for (int i = 0; i < trials; ++i) {
        const std::uint64_t value = draw();
        const std::uint64_t change = keyed_hash(value, key) ^ keyed_hash(value ^ (std::uint64_t{1} << bit), key);
        moved += __builtin_popcountll(change & 0x3FFF);
      }
      // 14 bits each, half of them on average: 2,800 of 5,600.
      EXPECT_NEAR(moved, 14.0 * trials / 2, 14.0 * trials / 10) << "bit " << bit << ", key " << k;
    }
  }
}

}  // namespace
}  // namespace airtally
