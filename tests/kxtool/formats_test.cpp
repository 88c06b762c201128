// The fast text pieces of kxtool's outputs against their plain twins:
// decimals against std::to_chars, ISO times against gmtime and snprintf,
// and the escaping of names for CSV, JSON and XML.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <random>
#include <string>

#include "export/iso_time.h"
#include "export/text_escape.h"
#include "text/decimal.h"

namespace airtally {
namespace {

// std::to_chars writes no terminator, so the text's length comes from the end pointer it returns.
// The 32 bytes hold the 20 digits of the largest 64-bit value with room to spare.
template <typename Int>
std::string plain_decimal(Int value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename Int>
std::string ours(Int value) {
  // The buffer is filled with '#' first, so a byte that put_decimal skips, or an end returned too
  // far along, shows up in the string. It is larger than any number, because put_decimal may write
  // scratch bytes past the digits.
  char text[64];
  std::memset(text, '#', sizeof text);
  return std::string(text, put_decimal(text, value));
}

TEST(Decimal, MatchesToCharsAtEveryLengthAndAtRandom) {
  std::vector<std::uint64_t> values = {0, UINT32_MAX, UINT64_MAX, 4294967296ULL};
  // The last power tried is 10^18, where 9 * p still fits in 64 bits. The values on both sides of
  // each power catch a digit count that is off by one, as between 999 and 1000.
  for (std::uint64_t p = 1; p != 0 && p <= UINT64_MAX / 10; p *= 10)
    for (std::uint64_t v : {p - 1, p, p + 1, 2 * p - 1, 9 * p}) values.push_back(v);
  std::mt19937_64 rng(7);
  // The shift by 0 to 63 bits spreads the values over all lengths; unshifted, nearly all of them
  // would have 19 or 20 digits.
  for (int i = 0; i < 200000; ++i) values.push_back(rng() >> (rng() % 64));
  for (std::uint64_t v : values) {
    ASSERT_EQ(ours(v), plain_decimal(v)) << v;
    const auto v32 = static_cast<std::uint32_t>(v);
    ASSERT_EQ(ours(v32), plain_decimal(v32)) << v32;
    ASSERT_EQ(decimal_digits(v), static_cast<int>(plain_decimal(v).size())) << v;
    ASSERT_EQ(decimal_digits(v32), static_cast<int>(plain_decimal(v32).size())) << v32;
  }
}

TEST(Decimal, RowsOfNumbersStayWhole) {
  // Each number's scratch bytes are overwritten by the next one's.
  char text[256];
  char* out = text;
  std::string expected;
  // Lengths from one to ten digits alternate, so a short number often follows a long one and must
  // not show any of its digits.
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
    // One step in five jumps anywhere, one goes back by no more than v, so that it can't pass
    // below zero, and the rest move on by less than 140.
    switch (rng() % 5) {
      case 0: v = rng() >> (rng() % 64); break;
      case 1: v -= std::min<std::uint64_t>(v, rng() % 300000); break;
      default: v += rng() % 140; break;  // an offset or a time moving on
    }
    values.push_back(v);
  }
  // One writer takes the whole series, so each value is checked after whatever the one before it
  // left in the writer.
  SlowDecimalWriter writer;
  for (std::uint64_t value : values) {
    char text[64];
    ASSERT_EQ(std::string(text, writer.put(text, value)), plain_decimal(value)) << value;
  }
}

std::string plain_iso(LogTime time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

TEST(IsoTime, MatchesGmtimeOnWalksAcrossDaysAndTheTopOfTheRange) {
  // The list holds the last second a LogTime can count, 2106-02-07T06:28:15Z, the midnight before
  // it (4294944000) with the second before that, and the start and end of February 29, 2000.
  std::vector<LogTime> times = {705837959, 0, 4294967295u, 4294967238u, 3542, 4294944000u, 4294943999u,
                                951782400, 951868799, 951868800, 2085892095u, 2085892096u};
  std::mt19937 rng(11);
  LogTime t = 705837959;
  for (int i = 0; i < 100000; ++i) {
    switch (rng() % 6) {
      case 0: t = rng(); break;
      case 1: t -= rng() % 100000; break;
      // This stays around the last midnight of the range: from 4294920704 up to 4294944000 + 46591
      // - 23296 = 4294967295, the largest LogTime.
      case 2: t = 4294944000u + rng() % 46592 - 23296; break;
      default: t += rng() % 1000; break;
    }
    times.push_back(t);
  }
  IsoTimeWriter writer;
  for (LogTime time : times) {
    char text[iso_time_size];
    ASSERT_EQ(std::string(text, writer.put(text, time)), plain_iso(time)) << time;
  }
}

TEST(Escaping, CsvFieldsQuoteOnlyWhenNeeded) {
  // A comma, a quote or either line-end character brings quotes, and a quote inside is doubled. A
  // space doesn't, and an empty name stays empty rather than becoming a pair of quotes.
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"logs/1992 May.kx", "logs/1992 May.kx"},
      {"a,b.kx", "\"a,b.kx\""},
      {"say \"hi\".kx", "\"say \"\"hi\"\".kx\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"", ""},
  };
  for (const auto& [text, csv] : cases) {
    std::string out;
    append_csv_field(out, text);
    EXPECT_EQ(out, csv) << text;
  }
}

TEST(Escaping, JsonStringsAreValidForAnyBytes) {
  // Well-formed UTF-8 passes unchanged, while each byte of a malformed sequence becomes its own
  // U+FFFD: the two bytes of a cut sequence give two. The name with a nul is built with its
  // length, 5, since a plain literal would end at the nul.
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"quote\" back\\slash", "quote\\\" back\\\\slash"},
      {"tab\tnew\nline\r", "tab\\tnew\\nline\\r"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x1f", "\\u001f"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB"},
      {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"too high \xF4\x90\x80\x80", "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, json) << text;
  }
}

TEST(Escaping, XmlTextHasNoMarkupOrForbiddenCharacters) {
  // U+FFFF is well-formed UTF-8 but not a character that XML allows, so it's replaced just as the
  // bell and the stray byte are. A tab is allowed and stays.
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day.kx"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&apos;"},
      {"bell\x07", "bell\xEF\xBF\xBD"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"tab\tok", "tab\tok"},
  };
  for (const auto& [text, xml] : cases) {
    std::string out;
    append_xml_text(out, text);
    EXPECT_EQ(out, xml) << text;
  }
}

}  // namespace
}  // namespace airtally
