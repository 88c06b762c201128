// The line formatter reproduces the table's printf conversions exactly.
#include "report/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace airtally {
namespace {

// Formats the same values with the formatter and with snprintf and expects identical text, so the
// C library sets the standard rather than strings typed by hand. Signed values run through each
// width and space setting below, while the unsigned and two-digit tests carry their own lists. The
// values sit at sign changes, at digit-count steps and at the ends of the 32-bit range.
const std::int32_t signed_values[] = {0, 1, 9, 10, 9999, 99999, 100000, 1234567,
                                      12345678, 123456789, -1, -9999, -99999,
                                      -100000, -1234567, INT32_MIN, INT32_MAX};

std::string printf_signed(const char* format, std::int32_t v) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<long>(v));
  return text;
}

// The put function returns the end of what it wrote, so the string is built from that range and
// needs no terminating null.
std::string ours(char* (*put)(char*, std::int32_t, int, bool), std::int32_t v,
                 int width, bool space) {
  char text[64];
  return std::string(text, put(text, v, width, space));
}

TEST(NumberFormat, SignedMatchesPrintf) {
  struct Conversion {
    const char* format;
    int width;
    bool space;
  };
  // Width is a minimum: 99999 under "% 5ld" gives a space and five digits, six characters in all.
  const Conversion conversions[] = {{"% 5ld", 5, true}, {"% 8ld", 8, true},
                                    {"%8ld", 8, false}, {"%7ld", 7, false}};
  for (const Conversion& c : conversions)
    for (std::int32_t v : signed_values)
      EXPECT_EQ(ours(put_signed, v, c.width, c.space), printf_signed(c.format, v))
          << c.format << " of " << v;
}

TEST(NumberFormat, UnsignedMatchesPrintf) {
  // 999999999 still gets one space of padding, 1000000000 fills all ten columns.
  for (std::uint32_t v : {0u, 1u, 99999u, 100000u, 999999999u, 1000000000u,
                          2147483648u, 4294967295u}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%10lu", static_cast<unsigned long>(v));
    char text[64];
    EXPECT_EQ(std::string(text, put_unsigned(text, v, 10)), expected) << v;
  }
}

TEST(NumberFormat, TwoDigitsMatchesPrintf) {
  // 100 and 2106 must come out whole, and -1 without a zero.
  for (int v : {0, 5, 9, 10, 31, 59, 99, 100, 2106, -1}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d", v);
    char text[64];
    EXPECT_EQ(std::string(text, put_two_digits(text, v)), expected) << v;
  }
}

}  // namespace
}  // namespace airtally
