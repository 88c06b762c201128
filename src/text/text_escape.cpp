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

// Whether the character of `size` bytes at the start of `text` (valid
// UTF-8) is one that visible text shows byte by byte: the C1 controls
// (U+0080 to U+009F), the marks and controls of bidirectional text that
// reorder what a terminal shows (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029).
bool hidden_character(std::string_view text, std::size_t size) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (size == 2) return (byte(0) == 0xC2 && byte(1) < 0xA0) || (byte(0) == 0xD8 && byte(1) == 0x9C);
  if (size != 3 || byte(0) != 0xE2) return false;
  if (byte(1) == 0x80) return byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xA8 && byte(2) <= 0xAE);
  return byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9;
}

// The size of the character at the start of `text` when visible text
// escapes it (a control character, a hidden one, or a byte that is not
// UTF-8), or 0 when it is shown as it is (a backslash included).
std::size_t escaped_size(std::string_view text) {
  const std::size_t size = utf8_sequence(text);
  if (size == 0) return 1;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (size == 1) return lead < 0x20 || lead == 0x7F ? 1 : 0;
  return hidden_character(text, size) ? size : 0;
}

// `text`, with no byte that visible text escapes, as one word for a POSIX
// shell: as it is when it holds only the usual characters of file names,
// single-quoted otherwise.
std::string quoted_word(std::string_view text) {
  constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%=";
  if (!text.empty() && text.find_first_not_of(plain) == std::string_view::npos) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Appends `byte` as an escape of printf's format: \n, \t, \r or \NNN.
void append_printf_escape(std::string& out, std::uint8_t byte) {
  if (byte == '\n' || byte == '\t' || byte == '\r') {
    out += byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : "\\r";
    return;
  }
  out += '\\';
  for (int shift = 6; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((byte >> shift) & 7));
}

// `text`, which does not end with a line end, as one word for a POSIX
// shell, on one line and with nothing visible text would escape: single-
// quoted runs, a quote as \', and each run of escaped characters as
// "$(printf '...')" with its bytes as printf's escapes. A command
// substitution drops the line ends it ends with, so a run that holds one
// goes on to the character after it, which is then written by printf too.
std::string printf_word(std::string_view text) {
  std::string word;
  bool quoted = false;
  const auto quote = [&](bool in) {
    if (quoted != in) word += '\'';
    quoted = in;
  };
  while (!text.empty()) {
    std::size_t size = escaped_size(text);
    if (size == 0) {
      size = utf8_sequence(text);
      if (text[0] == '\'') {
        quote(false);
        word += "\\'";
      } else {
        quote(true);
        word.append(text.substr(0, size));
      }
      text.remove_prefix(size);
      continue;
    }
    quote(false);
    word += "\"$(printf '";
    bool after_line_end = false;
    while (!text.empty() && ((size = escaped_size(text)) != 0 || after_line_end)) {
      if (size != 0) {
        after_line_end = text[0] == '\n';
        for (std::size_t i = 0; i < size; ++i) append_printf_escape(word, static_cast<std::uint8_t>(text[i]));
      } else {
        // The character after a line end, as printf writes it.
        size = utf8_sequence(text);
        const char c = text[0];
        if (c == '\'' || c == '\\' || c == '%')
          append_printf_escape(word, static_cast<std::uint8_t>(c));
        else
          word.append(text.substr(0, size));
        after_line_end = false;
      }
      text.remove_prefix(size);
    }
    word += "')\"";
  }
  quote(false);
  return word;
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
    if (size > 1 && hidden_character(text, size)) {
      for (std::size_t i = 0; i < size; ++i) hex(static_cast<std::uint8_t>(text[i]));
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

std::string shell_command(std::string_view command, std::string_view last) {
  if (!last.empty() && last.back() == '\n')
    return concat({"sh -c '", command, " \"${1%.}\"' sh ", printf_word(concat({last, "."}))});
  for (std::string_view rest = last; !rest.empty();) {
    if (escaped_size(rest) != 0) return concat({command, " ", printf_word(last)});
    rest.remove_prefix(utf8_sequence(rest));
  }
  return concat({command, " ", quoted_word(last)});
}

}  // namespace airtally
