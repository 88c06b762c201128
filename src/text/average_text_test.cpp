// put_average against a plain twin: schoolbook long division of the
// decimal digits of sum times unit, four decimals then rounded half up by
// hand, on random values of every size and on the edges (zero, ties at
// half a thousandth, the largest sum and covered time); and against
// printf's "%.3f" of a long double where the average is exact in binary.
#include "text/average_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace airtally {
namespace {

std::string average(std::uint64_t sum, std::uint64_t covered, std::uint32_t unit) {
  char text[average_room];
  return {text, put_average(text, sum, covered, unit)};
}

// `digits` (decimal) times `factor`, digit by digit.
std::string times(const std::string& digits, std::uint32_t factor) {
  std::string out(digits.size(), '0');
  std::uint64_t carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    const std::uint64_t v = static_cast<std::uint64_t>(digits[i] - '0') * factor + carry;
    out[i] = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  for (; carry != 0; carry /= 10) out.insert(out.begin(), static_cast<char>('0' + carry % 10));
  return out;
}

// The plain twin: long division to four decimals, then half up.
std::string average_by_long_division(std::uint64_t sum, std::uint64_t covered, std::uint32_t unit) {
  const std::string dividend = times(std::to_string(sum), unit) + "0000";  // four decimals
  std::string quotient;
  __extension__ unsigned __int128 remainder = 0;
  for (const char d : dividend) {
    remainder = remainder * 10 + static_cast<unsigned>(d - '0');
    quotient += static_cast<char>('0' + static_cast<int>(remainder / covered));
    remainder %= covered;
  }
  const bool up = quotient.back() >= '5';
  quotient.pop_back();  // three decimals left
  if (up) {
    std::size_t i = quotient.size();
    while (i-- > 0 && quotient[i] == '9') quotient[i] = '0';
    if (i == static_cast<std::size_t>(-1))
      quotient.insert(quotient.begin(), '1');
    else
      ++quotient[i];
  }
  const std::size_t first = std::min(quotient.find_first_not_of('0'), quotient.size() - 4);
  quotient.erase(0, first);
  quotient.insert(quotient.size() - 3, ".");
  return quotient;
}

TEST(AverageText, EdgesAreExact) {
  const struct {
    std::uint64_t sum, covered;
    std::uint32_t unit;
    const char* text;
  } cases[] = {
      {0, 1, 1, "0.000"},
      {0, UINT64_MAX, 86400, "0.000"},
      {1, 1, 1, "1.000"},
      {1, 3, 1, "0.333"},
      {2, 3, 1, "0.667"},
      {1, 2000, 1, "0.001"},          // half a thousandth goes up
      {1, 2001, 1, "0.000"},          // just under half stays down
      {5, 1000, 1, "0.005"},          // leading zeros kept
      {999999, 1000000, 1, "1.000"},  // carried into the whole part
      {1, 7, 60, "8.571"},
      {600, 600, 3600, "3600.000"},
      {UINT64_MAX, 1, 1, "18446744073709551615.000"},
      {UINT64_MAX, 1, 86400, "1593798687968505259536000.000"},
      {UINT64_MAX, UINT64_MAX, 86400, "86400.000"},
      {UINT64_MAX - 1, UINT64_MAX, 1, "1.000"},
      {1, UINT64_MAX, 86400, "0.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sum) + " / " + std::to_string(c.covered) + " per " + std::to_string(c.unit));
    EXPECT_EQ(average(c.sum, c.covered, c.unit), c.text);
    EXPECT_EQ(average_by_long_division(c.sum, c.covered, c.unit), c.text);
  }
}

TEST(AverageText, RandomValuesMatchLongDivision) {
  std::mt19937_64 rng(7);
  constexpr std::uint32_t units[] = {1, 60, 3600, 86400};
  for (int i = 0; i < 200000; ++i) {
    // Sizes spread over every bit count, and small covered times, where
    // the rounding is most often near a tie.
    const std::uint64_t sum = rng() >> (rng() % 64);
    const std::uint64_t covered = std::max<std::uint64_t>(1, rng() >> (rng() % 64));
    const std::uint32_t unit = units[rng() % 4];
    ASSERT_EQ(average(sum, covered, unit), average_by_long_division(sum, covered, unit))
        << sum << " / " << covered << " per " << unit;
  }
}

TEST(AverageText, ExactBinaryValuesMatchPrintf) {
  // sum / covered a multiple of 1/8 below 2^52: a long double holds it
  // exactly and "%.3f" writes it without rounding.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t covered = std::uint64_t{1} << (rng() % 4);  // 1, 2, 4 or 8
    const std::uint64_t sum = rng() >> (12 + rng() % 52);
    char text[64];
    std::snprintf(text, sizeof text, "%.3Lf", static_cast<long double>(sum) / static_cast<long double>(covered));
    ASSERT_EQ(average(sum, covered, 1), text) << sum << " / " << covered;
  }
}

// The pages' averages: the decimals chosen by the rounded value, each
// rounding made from the exact average, the whole part grouped.
TEST(AverageText, ReadableAveragesTakeTheirDecimalsFromTheirSize) {
  const struct {
    std::uint64_t sum, covered;
    std::uint32_t unit;
    const char* text;
  } cases[] = {
      {0, 1, 1, "0.000"},
      {1, 60, 1, "0.017"},
      {5, 1000, 1, "0.005"},
      {1, 2000, 1, "0.001"},       // half up
      {99994, 10000, 1, "9.999"},  // three decimals to the last
      {99995, 10000, 1, "10.0"},   // rounds to 10: one decimal
      {123496, 10000, 1, "12.3"},  // not 12.4 by way of 12.350
      {1, 7, 60, "8.571"},
      {99994, 100, 1, "999.9"},
      {99995, 100, 1, "1,000"},  // rounds to 1,000: none
      {600, 600, 3600, "3,600"},
      {1078868802333, 1000, 1, "1,078,868,802"},
      {2157737605, 2, 1, "1,078,868,803"},  // half up without decimals
      {UINT64_MAX, 1, 86400, "1,593,798,687,968,505,259,536,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sum) + " / " + std::to_string(c.covered) + " per " + std::to_string(c.unit));
    EXPECT_EQ(readable_average(c.sum, c.covered, c.unit), c.text);
  }
}

}  // namespace
}  // namespace airtally
