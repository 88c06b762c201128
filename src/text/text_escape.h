// Text made safe for the formats kxtool writes: CSV fields, JSON strings,
// XML text, and names on one line of a terminal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace airtally {

// The pieces joined into one string.
std::string concat(std::initializer_list<std::string_view> pieces);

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
// characters (C0, DEL and C1) and bytes that are not valid UTF-8 as \xHH.
void append_visible_text(std::string& out, std::string_view text);
std::string visible_text(std::string_view text);

}  // namespace airtally
