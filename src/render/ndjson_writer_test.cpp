// NDJSON lines: keys and strings escaped for any bytes, held against a
// plain encoder, and the commas of nested objects and arrays.
#include "render/ndjson_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "log_gen/random.h"

namespace airtally {
namespace {

// The code point of a well-formed UTF-8 sequence of `size` bytes at `at`,
// decoded bit by bit; -1 when the bytes are not one (a bad continuation,
// an overlong form, a surrogate, or past U+10FFFF).
long plain_code_point(const std::string& text, std::size_t at, std::size_t size) {
  if (at + size > text.size()) return -1;
  static const unsigned lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  long point = static_cast<unsigned char>(text[at]) & lead_bits[size];
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return -1;
    point = point << 6 | (byte & 0x3F);
  }
  if (point < smallest[size] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return -1;
  return point;
}

// The JSON string of `text`, quoted, the plain way: decode each sequence,
// replace each byte of a bad one by U+FFFD, escape what JSON asks.
std::string plain_json(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
    const long point = size == 0 ? -1 : plain_code_point(text, at, size);
    if (point < 0) {
      out += "\xEF\xBF\xBD";
      at += 1;
      continue;
    }
    if (point == '"')
      out += "\\\"";
    else if (point == '\\')
      out += "\\\\";
    else if (point == '\n')
      out += "\\n";
    else if (point == '\r')
      out += "\\r";
    else if (point == '\t')
      out += "\\t";
    else if (point < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04lx", point);
      out += escape;
    } else {
      out += text.substr(at, size);
    }
    at += size;
  }
  return out + "\"";
}

// Texts that JSON must escape or that are not valid UTF-8, and some that
// are and need nothing.
std::vector<std::string> awkward_texts() {
  using namespace std::string_literals;
  std::vector<std::string> texts = {
      "",
      "day.kx",
      "say \"hi\"",
      "back\\slash\\\"",
      "tab\tnew\nline\rend",
      "nul\0bell\x07"
      "esc\x1b unit\x1f"s,
      "del\x7f c1 \xC2\x85",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB",
      "latin1 \xE9t\xE9",
      "overlong \xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF",
      "surrogate \xED\xA0\x80",
      "cut \xE2\x82",
      "lone continuation \x80\xBF",
      "too high \xF4\x90\x80\x80 \xF5\x80\x80\x80",
      "\xFE\xFF",
  };
  // Every pair of bytes, and longer runs drawn mostly from the bytes that
  // start, continue or break sequences.
  for (unsigned pair = 0; pair < 65536; ++pair)
    texts.push_back({static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)});
  const unsigned char telling[] = {'"',  '\\', '\n', 0x01, 0x1F, 'a',  0x7F, 0x80, 0xBF, 0xC2, 0xDF,
                                   0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
  log_gen::Random random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text(1 + random.below(8), ' ');
    for (char& c : text)
      c = static_cast<char>(random.below(4) == 0 ? random.below(256) : telling[random.below(sizeof telling)]);
    texts.push_back(text);
  }
  return texts;
}

TEST(NdjsonWriter, KeysAndStringsAreEscapedAsThePlainEncoderDoes) {
  const std::vector<std::string> texts = awkward_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& key = texts[i];
    const std::string& value = texts[texts.size() - 1 - i];
    std::string line;
    NdjsonWriter(line).text(key, value).end();
    ASSERT_EQ(line, "{" + plain_json(key) + ":" + plain_json(value) + "}\n") << "key " << i;
  }
}

// The text that `write` gives a writer that starts at `start`.
template <class Write>
std::string written(Write write, RowStart start = RowStart::line) {
  std::string text;
  NdjsonWriter writer(text, start);
  write(writer);
  return text;
}

TEST(NdjsonWriter, EveryStringValueIsEscaped) {
  const std::string text = "a \"quoted\"\n\x01 \xFF";
  const std::string json = plain_json(text);
  const struct {
    const char* what;
    std::string line;
    std::string expected;
  } cases[] = {
      {"a string or null, present", written([&](NdjsonWriter& w) { w.text_or_null("k", true, text).end(); }),
       "{\"k\":" + json + "}\n"},
      {"a string or null, absent", written([&](NdjsonWriter& w) { w.text_or_null("k", false, text).end(); }),
       "{\"k\":null}\n"},
      {"the elements of an array",
       written([&](NdjsonWriter& w) { w.begin_array("k").element(text).element(text).end_array().end(); }),
       "{\"k\":[" + json + "," + json + "]}\n"},
      {"a key whose value is written after it", written([&](NdjsonWriter& w) { w.key(text); }), "{" + json + ":"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

TEST(NdjsonWriter, CommasStandBetweenMembersAndElementsAtEveryDepth) {
  const std::string line = written([](NdjsonWriter& w) {
    w.number("n", 18446744073709551615u).begin_array("empty").end_array().begin_array("objects");
    w.begin_object().end_object();
    w.begin_object().null("a").end_object();
    w.begin_object().boolean("b", true).number_or_null("c", false, 5).number_or_null("d", true, 0).end_object();
    w.end_array().boolean("last", false).end();
  });
  EXPECT_EQ(line,
            "{\"n\":18446744073709551615,\"empty\":[],\"objects\":[{},{\"a\":null},{\"b\":true,\"c\":null,\"d\":0}],"
            "\"last\":false}\n");
}

TEST(NdjsonWriter, APieceOfARowStartsWithItsComma) {
  const struct {
    const char* what;
    std::string piece;
    std::string expected;
  } cases[] = {
      {"a string member", written([](NdjsonWriter& w) { w.text("g", "early"); }, RowStart::continued),
       ",\"g\":\"early\""},
      {"a string whose inside comes later", written([](NdjsonWriter& w) { w.open_text("time"); }, RowStart::continued),
       ",\"time\":\""},
      {"the end of that string and the next key",
       written([](NdjsonWriter& w) { w.close_text().key("unix_time"); }, RowStart::continued), "\",\"unix_time\":"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.piece, c.expected) << c.what;
}

}  // namespace
}  // namespace airtally
