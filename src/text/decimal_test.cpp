// Unpadded decimals against their plain twin, std::to_chars: every digit
// count, random values, numbers written back to back, and the numbers that
// keep their leading digits from the row before.
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace airtally {
namespace {

template <typename Int>
std::string plain_decimal(Int value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename Int>
std::string ours(Int value) {
  char text[64];
  std::memset(text, '#', sizeof text);
  return std::string(text, put_decimal(text, value));
}

TEST(Decimal, MatchesToCharsAtEveryLengthAndAtRandom) {
  std::vector<std::uint64_t> values = {0, UINT32_MAX, UINT64_MAX, 4294967296ULL};
  for (std::uint64_t p = 1; p != 0 && p <= UINT64_MAX / 10; p *= 10)
    for (std::uint64_t v : {p - 1, p, p + 1, 2 * p - 1, 9 * p}) values.push_back(v);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) values.push_back(rng() >> (rng() % 64));
  for (std::uint64_t v : values) {
    ASSERT_EQ(ours(v), plain_decimal(v)) << v;
    const auto v32 = static_cast<std::uint32_t>(v);
    ASSERT_EQ(ours(v32), plain_decimal(v32)) << v32;
  }
}

TEST(Decimal, RowsOfNumbersStayWhole) {
  // Each number's scratch bytes are overwritten by the next one's.
  char text[256];
  char* out = text;
  std::string expected;
  for (std::uint32_t v : {0u, 123456789u, 7u, 4294967295u, 10u, 99999999u, 100000000u}) {
    out = put_decimal(out, v);
    *out++ = ',';
    expected += plain_decimal(v) + ",";
  }
  EXPECT_EQ(std::string(text, out), expected);
}

TEST(Decimal, SlowNumbersMatchToCharsAsTheyStepAndJump) {
  std::vector<std::uint64_t> values = {0, 1, 99999, 100000, 100001, 99999, 0, 199999, 200000, 4294967295u,
                                       705837959, 705837960, 10000000000ULL, UINT64_MAX, 5, 100000};
  std::mt19937_64 rng(3);
  std::uint64_t v = 0;
  for (int i = 0; i < 200000; ++i) {
    switch (rng() % 5) {
      case 0: v = rng() >> (rng() % 64); break;
      case 1: v -= std::min<std::uint64_t>(v, rng() % 300000); break;
      default: v += rng() % 140; break;  // an offset or a time moving on
    }
    values.push_back(v);
  }
  SlowDecimalWriter writer;
  for (std::uint64_t value : values) {
    char text[64];
    ASSERT_EQ(std::string(text, writer.put(text, value)), plain_decimal(value)) << value;
  }
}

}  // namespace
}  // namespace airtally
