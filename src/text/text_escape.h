// Text made safe for the formats kxtool writes: CSV fields, JSON strings,
// XML text, and names on one line of a terminal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace airtally {

// The pieces joined into one string.
std::string concat(std::initializer_list<std::string_view> pieces);

// "a, b and c" (or "a, b or c", `last` " or "): names listed in a message,
// from any sequence of strings.
template <typename Names>
std::string listed(const Names& names, std::string_view last = " and ") {
  std::string text;
  const std::size_t count = std::size(names);
  std::size_t i = 0;
  for (const auto& name : names) {
    if (i > 0) text += i + 1 == count ? last : std::string_view(", ");
    text += std::string_view(name);
    ++i;
  }
  return text;
}

// How a counted word's number is written: as it is ("1041117"), or with
// thousands separators ("1,041,117") for report's pages.
enum class CountDigits { plain, grouped };

// "1 record", "2 records", "1,041,117 records": a count and the word that
// fits it, for every message and page that counts something.
std::string plural(std::uint64_t count, std::string_view one, std::string_view many,
                   CountDigits digits = CountDigits::plain);

// Appends `text` as one CSV field (RFC 4180): quoted, with its quotes
// doubled, when it holds a comma, a quote, CR or LF; as it is otherwise.
void append_csv_field(std::string& out, std::string_view text);

// Appends `text` as the inside of a JSON string: quotes, backslashes and
// control characters escaped, and every byte that is not part of valid
// UTF-8 replaced by U+FFFD, so that any name gives valid JSON.
void append_json_string(std::string& out, std::string_view text);

// Appends `text` as XML character data or attribute text: the five markup
// characters as entities, control characters that XML 1.0 forbids and
// invalid UTF-8 replaced by U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

// `text` with every byte that would break or hide in a line shown visibly:
// a backslash as \\, tab, LF and CR as \t, \n and \r, the other control
// characters (C0, DEL and C1), the marks and controls of bidirectional
// text that reorder a line (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), the line and paragraph separators (U+2028, U+2029)
// and bytes that are not valid UTF-8 as \xHH, byte by byte.
void append_visible_text(std::string& out, std::string_view text);
std::string visible_text(std::string_view text);

// `command` (plain words, no quote) with `last` as its last word, as a
// command line that any POSIX shell (dash's sh as well as bash) reads back
// to those very bytes, on one line and with nothing that visible_text
// would escape: `last` as it is when it holds only the usual characters
// of file names, single-quoted when it holds nothing visible_text escapes,
// and otherwise with each run of such characters written by printf, as
// 'a'"$(printf '\033')"'b'. A last word that ends with a line end, which a
// command substitution would drop, is passed through sh -c with a dot
// after it that the command takes off:
// sh -c 'COMMAND "${1%.}"' sh 'a'"$(printf '\n.')".
std::string shell_command(std::string_view command, std::string_view last);

}  // namespace airtally
