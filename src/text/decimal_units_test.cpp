// put_byte_units against a plain twin: printf's "%.1f" of the count over
// the unit's power of ten (in long double), moving up a unit where that
// reads 1000.0 or more, on the edges (0, 999, 1000, 999,950, the largest
// 32- and 64-bit counts) and on values around every power of ten; exact
// ties at a twentieth, where the twin's binary rounding may go either way,
// are held to half up by a table of their own. And short_units, the axes'
// labels, on a table of ticks.
#include "text/decimal_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace airtally {
namespace {

// The twin: the count as it stands under 1000, else "%.1f" of it over
// 1000^k for the smallest k (1 to 6) at which that reads below 1000.
std::string twin(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* const units[] = {"", "kB", "MB", "GB", "TB", "PB", "EB"};
  char text[64] = {};
  for (int k = 1; k <= 6; ++k) {
    const long double scaled = static_cast<long double>(bytes) / std::pow(10.0L, 3 * k);
    std::snprintf(text, sizeof text, "%.1Lf", scaled);
    if (std::strtold(text, nullptr) < 1000 || k == 6) return std::string(text) + " " + units[k];
  }
  return text;
}

// Whether `bytes` over the unit it is shown in is an exact tie between two
// tenths, where printf rounds the binary value and not the decimal one.
bool tie(std::uint64_t bytes) {
  for (std::uint64_t unit = 1000; unit <= 1000000000000000000ULL; unit *= 1000)
    if ((bytes % (unit / 10)) * 2 == unit / 10) return true;
  return false;
}

TEST(ByteUnits, MatchesTheTwinOnTheEdgesAndAroundEveryPowerOfTen) {
  const std::uint64_t edges[] = {0,
                                 1,
                                 999,
                                 1000,
                                 1001,
                                 999949,
                                 999950,
                                 999999,
                                 1000000,
                                 4294967295ULL,
                                 829670971108ULL,
                                 18446744073709551615ULL,
                                 999999999999999999ULL};
  for (const std::uint64_t bytes : edges) EXPECT_EQ(byte_units(bytes), twin(bytes)) << bytes;
  for (std::uint64_t p = 1; p <= 1000000000000000000ULL; p *= 10)
    for (const std::uint64_t near : {p - 1, p, p + 1, 999 * p / 1000 + 49 * p / 100000, 2 * p + 7, 9 * p + 3})
      if (!tie(near)) {
        EXPECT_EQ(byte_units(near), twin(near)) << near;
      }
}

TEST(ByteUnits, RoundsTiesHalfUpAndNeverShowsAThousandOfAUnit) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0 B"},
                                                         {999, "999 B"},
                                                         {1000, "1.0 kB"},
                                                         {1050, "1.1 kB"},
                                                         {1250, "1.3 kB"},
                                                         {999949, "999.9 kB"},
                                                         {999950, "1.0 MB"},
                                                         {999950000, "1.0 GB"},
                                                         {4294967295ULL, "4.3 GB"},
                                                         {829670971108ULL, "829.7 GB"},
                                                         {18446744073709551615ULL, "18.4 EB"},
                                                         {999950000000000000ULL, "1.0 EB"},
                                                         {10000000000000000000ULL, "10.0 EB"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(byte_units(bytes), text) << bytes;
    char out[byte_units_room];
    EXPECT_LE(static_cast<std::size_t>(put_byte_units(out, bytes) - out), byte_units_room);
  }
}

TEST(ShortUnits, ThreeSignificantDigitsWithPrefixAndUnit) {
  const struct {
    double value;
    const char* unit;
    const char* text;
  } cases[] = {{0, "", "0"},           {950, "", "950"},       {1500, "", "1.5k"},   {1250000, "", "1.25M"},
               {0.25, "", "0.25"},     {0.005, "", "0.005"},   {-2500, "", "-2.5k"}, {999999, "", "1M"},
               {99.96, "", "100"},     {0, "B", "0 B"},        {950, "B", "950 B"},  {250000, "B", "250 kB"},
               {4.3e9, "B", "4.3 GB"}, {2.5e13, "B", "25 TB"}, {-1e6, "B", "-1 MB"}, {-0.0, "B", "0 B"}};
  for (const auto& c : cases) EXPECT_EQ(short_units(c.value, c.unit), c.text) << c.value << " " << c.unit;
}

}  // namespace
}  // namespace airtally
