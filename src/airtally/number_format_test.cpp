// The line formatter reproduces the table's printf conversions exactly.
#include "airtally/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace airtally {
namespace {

// The values sit on both sides of the limits where put_signed leaves its fixed field for put_wide.
// In seven columns a minus sign leaves six digits, so -999999 fits and -1000000 runs wide.
// INT32_MIN checks the magnitude taken in unsigned arithmetic, 2147483648, which no int32_t holds.
const std::int32_t signed_values[] = {0,        1,        9,        10,        99,        100,       9999,
                                      10000,    99999,    100000,   999999,    1000000,   1234567,   9999999,
                                      10000000, 12345678, 99999999, 100000000, 123456789, 999999999, 1000000000,
                                      -1,       -9,       -10,      -999,      -9999,     -99999,    -100000,
                                      -999999,  -1000000, -1234567, -9999999,  -10000000, INT32_MIN, INT32_MAX};

std::string printf_signed(const char* format, std::int32_t v) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<long>(v));
  return text;
}

// Gives each instantiation one plain signature, so the table below can hold them as function
// pointers. The buffer is far wider than a field because store_columns writes eight bytes even for
// a width of 1.
template <int Width, bool SpaceFlag, Usually usually = Usually::varied>
std::string ours(std::int32_t v) {
  char text[64];
  return std::string(text, put_signed<Width, SpaceFlag, usually>(text, v));
}

TEST(NumberFormat, SignedMatchesPrintf) {
  struct Conversion {
    const char* format;
    std::string (*ours)(std::int32_t);
  };
  // Widths up to 5 with the space flag go through four_columns, the others through eight_columns.
  // "% 1ld" has no room for a digit beside its sign column, so even 0 goes through put_wide.
  const Conversion conversions[] = {{"% 5ld", ours<5, true>},
                                    {"% 8ld", ours<8, true>},
                                    {"%8ld", ours<8, false>},
                                    {"%7ld", ours<7, false>},
                                    {"%1ld", ours<1, false>},
                                    {"% 1ld", ours<1, true>},
                                    {"% 4ld", ours<4, true>},
                                    {"%3ld", ours<3, false>},
                                    {"%7ld", ours<7, false, Usually::negative>},
                                    {"%8ld", ours<8, false, Usually::zero>}};
  for (const Conversion& c : conversions)
    for (std::int32_t v : signed_values) EXPECT_EQ(c.ours(v), printf_signed(c.format, v)) << c.format << " of " << v;
}

TEST(NumberFormat, UnsignedMatchesPrintf) {
  // From 10^8 up, the two leading columns are filled apart: 1000000000 splits into 10 and 0, whose
  // eight columns must come out as zeros, not blanks. 4294967295 gives the largest front, 42.
  for (std::uint32_t v : {0u, 1u, 99999u, 100000u, 999999999u, 1000000000u, 2147483648u, 4294967295u}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%10lu", static_cast<unsigned long>(v));
    char text[64];
    EXPECT_EQ(std::string(text, put_unsigned<10>(text, v)), expected) << v;
  }
}

// Every value up to 1,100,000 and a spread over the whole 32-bit range, in
// each of the table's conversions.
TEST(NumberFormat, SweepMatchesPrintf) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 0; v <= 1100000; ++v) values.push_back(v);
  // A xorshift generator with a fixed seed, so a failure repeats on the next run; the state must
  // not be 0, or it would stay 0.
  std::uint64_t state = 88172645463325252ULL;
  for (int i = 0; i < 400000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    values.push_back(static_cast<std::uint32_t>(state));
    // The shift spreads the values over all lengths, as plain 32-bit values are mostly nine or ten
    // digits long.
    values.push_back(static_cast<std::uint32_t>(state) >> (i % 32));
  }
  char expected[128];
  char text[128];
  for (std::uint32_t u : values) {
    const auto s = static_cast<std::int32_t>(u);
    const auto l = static_cast<long>(s);
    std::snprintf(expected, sizeof expected, "% 5ld|%8ld|% 8ld|%7ld|%8ld|%10lu|%10lu", l, l, l, l, l,
                  static_cast<unsigned long>(u), static_cast<unsigned long>(u));
    // Fields must be written from left to right: each store may spill past its field, and the next
    // write covers the spill.
    char* out = text;
    out = put_signed<5, true>(out, s);
    *out++ = '|';
    out = put_signed<8>(out, s);
    *out++ = '|';
    out = put_signed<8, true>(out, s);
    *out++ = '|';
    out = put_signed<7, false, Usually::negative>(out, s);
    *out++ = '|';
    out = put_signed<8, false, Usually::zero>(out, s);
    *out++ = '|';
    out = put_unsigned<10, Usually::zero>(out, u);
    *out++ = '|';
    out = put_unsigned<10>(out, u);
    ASSERT_EQ(std::string(text, out), expected) << u;
  }
}

TEST(NumberFormat, TwoDigitsMatchesPrintf) {
  for (int v : {0, 5, 9, 10, 31, 59, 99, 100, 2106, -1}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d", v);
    char text[64];
    EXPECT_EQ(std::string(text, put_two_digits(text, v)), expected) << v;
  }
}

}  // namespace
}  // namespace airtally
