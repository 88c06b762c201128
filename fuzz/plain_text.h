// The plain readers of the text formats kxtool writes, for the fuzz targets
// to read the escapers' output back with: UTF-8 decoded code point by code
// point, the inside of a JSON string, a whole JSON value, an RFC 4180 CSV
// line, and XML text with its five entities.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace airtally::plain {

// What the bytes at one place of a text are: a whole UTF-8 character, or a
// byte that starts none (`size` 1, not `valid`).
struct Utf8Char {
  bool valid = false;
  char32_t code = 0;  // when valid
  std::size_t size = 1;
};

// Reads the character at `at` by the UTF-8 bit patterns: the shortest form
// only, no surrogate halves, nothing past U+10FFFF.
Utf8Char utf8_at(std::string_view text, std::size_t at);

// True when every byte of `text` belongs to a whole UTF-8 character.
bool is_utf8(std::string_view text);

// `code` written as UTF-8.
std::string utf8(char32_t code);

// `text` with each byte that starts no UTF-8 character replaced by U+FFFD.
std::string with_replacements(std::string_view text);

// The text a JSON string holds, given what lies between its quotes; nothing
// when that is no valid JSON (a raw control character or quote, a backslash
// that starts no escape, a lone surrogate, invalid UTF-8).
std::optional<std::string> json_string_text(std::string_view inside);

// True when `text` is one JSON value and nothing else but white space.
bool is_json_value(std::string_view text);

// The fields of one CSV line (without its line end) read by RFC 4180: a
// quoted field ends at a lone quote, doubled quotes inside stand for one;
// a field not quoted holds no quote, CR or LF. Nothing when it breaks
// those rules.
std::optional<std::vector<std::string>> csv_fields(std::string_view line);

// The text XML character data stands for once &lt; &gt; &amp; &quot; and
// &apos; are read; nothing when an & starts none of them or a raw <, >, "
// or ' is there.
std::optional<std::string> xml_text(std::string_view markup);

}  // namespace airtally::plain
