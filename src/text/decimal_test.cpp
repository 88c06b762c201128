// The digit core against its plain twins: unpadded decimals against
// std::to_chars at every digit count, at random, back to back and keeping
// their leading digits from the row before; two-digit fields, times of day
// and hex digits against printf; thousands separators; and the digit reader
// against std::from_chars and strtoull on random text and on the edges
// (empty, leading zeros, the largest value, overflow).
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace airtally {
namespace {

template <typename Int>
std::string plain_decimal(Int value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The argument's type picks the 32-bit or the 64-bit put_decimal. The 32-bit one may store eight
// bytes for a shorter number (12345 is followed by three zero bytes), so the buffer has room to
// spare, and a digit left unwritten shows up as '#'.
template <typename Int>
std::string ours(Int value) {
  char text[64];
  std::memset(text, '#', sizeof text);
  return std::string(text, put_decimal(text, value));
}

TEST(Decimal, MatchesToCharsAtEveryLengthAndAtRandom) {
  std::vector<std::uint64_t> values = {0, UINT32_MAX, UINT64_MAX, 4294967296ULL};
  // The last p is 10^18, so even 9 * p fits in 64 bits. The values around each power catch a
  // length that is off by one.
  for (std::uint64_t p = 1; p != 0 && p <= UINT64_MAX / 10; p *= 10)
    for (std::uint64_t v : {p - 1, p, p + 1, 2 * p - 1, 9 * p}) values.push_back(v);
  std::mt19937_64 rng(7);
  // Shifting by 0 to 63 bits spreads the lengths; unshifted values would nearly all have 19 or 20
  // digits.
  for (int i = 0; i < 200000; ++i) values.push_back(rng() >> (rng() % 64));
  for (std::uint64_t v : values) {
    ASSERT_EQ(ours(v), plain_decimal(v)) << v;
    // The cast keeps the low 32 bits, so the large values test the narrow overload too: 4294967296
    // becomes 0.
    const auto v32 = static_cast<std::uint32_t>(v);
    ASSERT_EQ(ours(v32), plain_decimal(v32)) << v32;
  }
}

TEST(Decimal, RowsOfNumbersStayWhole) {
  // Each number's scratch bytes are overwritten by the next one's.
  char text[256];
  char* out = text;
  std::string expected;
  // Long numbers alternate with short ones. 4294967295 has the two leading digits 42 before its
  // eight-digit word, 99999999 fills the word with no zeros to drop, and 100000000 needs all eight
  // zeros kept after its 1.
  for (std::uint32_t v : {0u, 123456789u, 7u, 4294967295u, 10u, 99999999u, 100000000u}) {
    // Each number starts where the last one said it ended, so a wrong end garbles everything after
    // it.
    out = put_decimal(out, v);
    *out++ = ',';
    expected += plain_decimal(v) + ",";
  }
  EXPECT_EQ(std::string(text, out), expected);
}

TEST(Decimal, SlowNumbersMatchToCharsAsTheyStepAndJump) {
  // Crosses the 100000 boundary both ways. 199999 reuses the prefix 1 kept from 100001, although
  // 99999 and 0 came between and used no prefix; 705837959 and 705837960 share 7058; the closing
  // 100000 must replace the long prefix left by UINT64_MAX.
  std::vector<std::uint64_t> values = {0,      1,      99999,       100000,    100001,    99999,          0,
                                       199999, 200000, 4294967295u, 705837959, 705837960, 10000000000ULL, UINT64_MAX,
                                       5,      100000};
  std::mt19937_64 rng(3);
  std::uint64_t v = 0;
  for (int i = 0; i < 200000; ++i) {
    switch (rng() % 5) {
      case 0:
        v = rng() >> (rng() % 64);
        break;
      case 1:
        // Capped at v so that a step back stops at 0 instead of wrapping. Steps of up to 299999
        // often change the kept digits.
        v -= std::min<std::uint64_t>(v, rng() % 300000);
        break;
      default:
        // Steps of at most 139 usually leave the digits above the last five alone, which exercises
        // the reuse of the prefix.
        v += rng() % 140;
        break;  // an offset or a time moving on
    }
    values.push_back(v);
  }
  // One writer serves all the values, because the state it carries from one to the next is what is
  // tested.
  SlowDecimalWriter writer;
  for (std::uint64_t value : values) {
    // put copies its whole 24-byte prefix array however few digits count, so the buffer must be
    // larger than the number alone needs.
    char text[64];
    ASSERT_EQ(std::string(text, writer.put(text, value)), plain_decimal(value)) << value;
  }
}

TEST(Decimal, TwoDigitsTimesOfDayAndHexMatchPrintf) {
  char expected[64];
  // Values outside 0 to 99 take the std::to_chars path. printf counts the sign in the width, so -9
  // is "-9" in both.
  for (int v : {INT_MIN, -100, -99, -10, -9, -1, 0, 1, 9, 10, 42, 99, 100, 999, 12345, INT_MAX}) {
    std::snprintf(expected, sizeof expected, "%02d", v);
    ASSERT_EQ(two_digits(v), expected) << v;
  }
  for (int i = 0; i < 24 * 60; ++i) {
    std::snprintf(expected, sizeof expected, "%02d:%02d:00", i / 60, i % 60);
    // The three tail characters fill the entry's eight bytes, leaving no terminator, hence the
    // explicit length.
    ASSERT_EQ(std::string(minute_table<':', '0', '0'>.text[i], 8), expected) << i;
  }
  for (unsigned v = 0; v < 0x10000; ++v) {
    char text[8];
    std::snprintf(expected, sizeof expected, "%04x", v);
    ASSERT_EQ(std::string(text, put_hex_digits(text, v, 4)), expected) << v;
    // Past 0xFF the two differ by design: for 0x100 "%02x" widens to "100", while put_hex_digits
    // keeps the last two digits, "00".
    if (v > 0xFF) continue;
    std::snprintf(expected, sizeof expected, "%02x", v);
    ASSERT_EQ(std::string(text, put_hex_digits(text, v, 2)), expected) << v;
  }
  std::mt19937_64 rng(5);
  std::vector<std::uint64_t> values = {0, 1, 0xF, 0x10, UINT64_MAX, 0x8000000000000000ULL};
  for (int i = 0; i < 10000; ++i) values.push_back(rng() >> (rng() % 64));
  for (std::uint64_t v : values) {
    std::snprintf(expected, sizeof expected, "%016" PRIx64, v);
    ASSERT_EQ(hex_text(v), expected) << v;
    ASSERT_EQ(decimal_text(v), std::to_string(v)) << v;
  }
}

TEST(Decimal, ThousandsSeparatorsEveryThreeDigitsFromTheRight) {
  // 999 and 1000 lie either side of the first comma; 999 and 123456 have a multiple of three
  // digits and must not start with one.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {99999, "99,999"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {1041117, "1,041,117"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(grouped_decimal(value), text) << value;
}

// What std::from_chars makes of `text` as a whole, and whether it is above `max`.
DigitsRead from_chars_read(const std::string& text, std::uint64_t max) {
  // std::from_chars alone would accept the leading digits of "1e3" and stop there, so mixed text
  // is turned away first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {0, DigitsFault::not_digits};
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(end, text.data() + text.size()) << text;
  // On overflow std::from_chars leaves value at 0, which would pass the comparison with max, so
  // the error is tested as well.
  if (error == std::errc::result_out_of_range || value > max) return {0, DigitsFault::over_max};
  return {value, DigitsFault::none};
}

TEST(Decimal, DigitsReadAsFromCharsAndStrtoullReadThem) {
  // Includes overflow by the last digit alone (18446744073709551616), overflow followed by a bad
  // character, which must still be not_digits, and leading zeros that make a text long but not
  // large. The text with a NUL needs its length given, or it would end at the "1".
  std::vector<std::string> texts = {"",
                                    "0",
                                    "00",
                                    "007",
                                    "1",
                                    "9",
                                    "10",
                                    "+1",
                                    "-1",
                                    " 1",
                                    "1 ",
                                    "0x1",
                                    "1e3",
                                    "1.0",
                                    "18446744073709551615",
                                    "18446744073709551616",
                                    "99999999999999999999",
                                    "000000000000000000000000000018446744073709551615",
                                    "184467440737095516150",
                                    "99999999999999999999x",
                                    "9999999999999999999a9",
                                    std::string("1\0", 2),
                                    "\xd9\xa1"};
  std::mt19937_64 rng(9);
  const std::string alphabet = "0123456789";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    // Up to 23 digits, so empty texts and ones too long for 64 bits both turn up.
    const std::size_t size = rng() % 24;
    for (std::size_t k = 0; k < size; ++k) text += alphabet[rng() % alphabet.size()];
    if (rng() % 8 == 0 && !text.empty()) text[rng() % text.size()] = "x -+/:"[rng() % 6];
    texts.push_back(text);
  }
  // With a max of 0, a digit such as 7 exceeds max by itself; read_digits must catch that before
  // it computes max - digit, which would wrap.
  const std::uint64_t maxes[] = {UINT64_MAX, 0, 9, 10, 4294967295u, 52 * 604800, 100000000};
  for (const std::string& text : texts) {
    for (std::uint64_t max : maxes) {
      const DigitsRead ours = read_digits(text, max), plain = from_chars_read(text, max);
      ASSERT_EQ(ours.fault, plain.fault) << "'" << text << "' up to " << max;
      // Both readers return 0 with a fault, so the values can be compared in either case.
      ASSERT_EQ(ours.value, plain.value) << "'" << text << "' up to " << max;
    }
    // strtoull, on the texts both take whole: the same number, or ERANGE past 64 bits.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
      // strtoull leaves errno alone on success, so an earlier ERANGE would linger. Its result
      // cannot tell overflow apart either, since UINT64_MAX is also a valid number.
      errno = 0;
      char* end = nullptr;
      const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
      const DigitsRead ours = read_digits(text);
      if (errno == ERANGE) {
        ASSERT_EQ(ours.fault, DigitsFault::over_max) << text;
      } else {
        ASSERT_EQ(ours.fault, DigitsFault::none) << text;
        ASSERT_EQ(ours.value, value) << text;
      }
    }
  }
}

}  // namespace
}  // namespace airtally
