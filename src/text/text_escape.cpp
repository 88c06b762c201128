#include "text/text_escape.h"

#include <cstdint>

#include "text/decimal.h"

namespace airtally {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one (overlong forms, surrogates and code points
// above U+10FFFF are invalid).
std::size_t utf8_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t size = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF)
    size = 2;
  else if (lead == 0xE0) {
    size = 3;
    low = 0xA0;
  } else if (lead >= 0xE1 && lead <= 0xEC)
    size = 3;  // NOLINT(bugprone-branch-clone): one row per range
  else if (lead == 0xED) {
    size = 3;
    high = 0x9F;
  } else if (lead >= 0xEE && lead <= 0xEF)
    size = 3;
  else if (lead == 0xF0) {
    size = 4;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3)
    size = 4;
  else if (lead == 0xF4) {
    size = 4;
    high = 0x8F;
  } else
    return 0;
  if (text.size() < size) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < size; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return size;
}

}  // namespace

std::string plural(std::uint64_t count, std::string_view one, std::string_view many, CountDigits digits) {
  return concat(
      {digits == CountDigits::grouped ? grouped_decimal(count) : decimal_text(count), " ", count == 1 ? one : many});
}

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_json_string(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t size = utf8_sequence(text);
    if (size == 0) {
      out.append(replacement);
      text.remove_prefix(1);
      continue;
    }
    const char c = text[0];
    if (size > 1) {
      out.append(text.substr(0, size));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[6] = {'\\', 'u'};
      out.append(escape, put_hex_digits(escape + 2, static_cast<unsigned char>(c), 4));
    } else {
      out += c;
    }
    text.remove_prefix(size);
  }
}

void append_xml_text(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t size = utf8_sequence(text);
    const char c = text[0];
    if (size == 0 || (size == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      out.append(replacement);
      text.remove_prefix(size == 0 ? 1 : size);
      continue;
    }
    // U+FFFE and U+FFFF are not XML characters either.
    if (size == 3 && text.substr(0, 2) == "\xEF\xBF" && (text[2] == '\xBE' || text[2] == '\xBF')) {
      out.append(replacement);
      text.remove_prefix(3);
      continue;
    }
    switch (size == 1 ? c : '\0') {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(0, size));
        break;
    }
    text.remove_prefix(size);
  }
}

void append_visible_text(std::string& out, std::string_view text) {
  const auto hex = [&out](std::uint8_t byte) {
    char escape[4] = {'\\', 'x'};
    out.append(escape, put_hex_digits(escape + 2, byte, 2));
  };
  while (!text.empty()) {
    const std::size_t size = utf8_sequence(text);
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (size == 0) {
      hex(lead);
      text.remove_prefix(1);
      continue;
    }
    if (size == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0) {  // C1: U+0080 to U+009F
      hex(lead);
      hex(static_cast<std::uint8_t>(text[1]));
    } else if (size > 1) {
      out.append(text.substr(0, size));
    } else if (lead == '\\') {
      out += "\\\\";
    } else if (lead == '\n') {
      out += "\\n";
    } else if (lead == '\t') {
      out += "\\t";
    } else if (lead == '\r') {
      out += "\\r";
    } else if (lead < 0x20 || lead == 0x7F) {
      hex(lead);
    } else {
      out += text[0];
    }
    text.remove_prefix(size);
  }
}

std::string visible_text(std::string_view text) {
  std::string out;
  append_visible_text(out, text);
  return out;
}

}  // namespace airtally
