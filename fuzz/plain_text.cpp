/*
 * Reads escaped text back to the text it stands for, or returns nothing when the form is broken,
 * so that escapers' output can be checked against their input. utf8_at is the base: is_utf8 and
 * with_replacements step through a text by the size it reports, and json_string_text refuses its
 * input unless is_utf8 accepts it. JsonReader walks a whole JSON value by recursive descent and
 * hands the inside of each string to json_string_text. The CSV and XML readers stand alone, each a
 * single left-to-right scan. No state is kept between calls.
 */
#include "plain_text.h"

#include <cstdint>

namespace airtally::plain {
namespace {

constexpr char32_t replacement = 0xFFFD;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A reader of one JSON text, character by character (RFC 8259's grammar).
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // One value, then only white space to the end.
  bool whole_value() {
    if (!value(0)) return false;
    spaces();
    return at_ == text_.size();
  }

 private:
  bool more() const { return at_ < text_.size(); }
  // The '\0' given at the end can also be a real byte of the text, so take() checks more() as
  // well.
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c || !more()) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  void spaces() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool digits() {
    const std::size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  bool value(int depth) {
    // Bounds the recursion, so deeply nested input cannot exhaust the stack. The outermost value
    // has depth 0, so a number inside 64 arrays is still read, and one inside 65 is refused.
    if (depth > 64) return false;
    spaces();
    switch (peek()) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string();
      case 't':
        return take_word("true");
      case 'f':
        return take_word("false");
      case 'n':
        return take_word("null");
      // An empty text or a missing value lands here too and fails, since number() needs a digit.
      default:
        return number();
    }
  }
  bool object(int depth) {
    take('{');
    spaces();
    if (take('}')) return true;
    do {
      spaces();
      if (!string()) return false;
      spaces();
      // A comma leads back to string(), so a trailing one as in {"a":1,} is refused.
      if (!take(':') || !value(depth + 1)) return false;
      spaces();
    } while (take(','));
    return take('}');
  }
  bool array(int depth) {
    take('[');
    spaces();
    if (take(']')) return true;
    do {
      if (!value(depth + 1)) return false;
      spaces();
    } while (take(','));
    return take(']');
  }
  bool string() {
    if (!take('"')) return false;
    const std::size_t from = at_;
    // The closing quote is the first one that no backslash escapes.
    while (more() && peek() != '"') at_ += peek() == '\\' && at_ + 1 < text_.size() ? 2 : 1;
    if (!more()) return false;
    // The loop above only finds the closing quote, stepping over a backslash and the byte after it
    // together; whether the escapes and bytes are valid is decided here.
    const bool good = json_string_text(text_.substr(from, at_ - from)).has_value();
    ++at_;
    return good;
  }
  bool number() {
    take('-');
    // A leading 0 stands alone: for 01 this takes the 0 and leaves the 1, which the caller then
    // refuses as text after the value.
    if (!take('0') && !(peek() >= '1' && peek() <= '9' && digits())) return false;
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// `at` must be less than text.size(), as the lead byte is read unchecked. `least` is the smallest
// code that needs the sequence's length, which rules out longer forms: C0 80 decodes to 0, below
// 0x80.
Utf8Char utf8_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t size = 0;
  char32_t code = 0, least = 0;
  if (lead < 0x80) {
    return {true, lead, 1};
  } else if ((lead & 0xE0) == 0xC0) {
    size = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < size; ++i) {
    // A broken sequence counts as one bad byte, not as its full length, so the bytes after the
    // lead are read again on their own. E2 82 at the end of a text thus becomes two U+FFFD in
    // with_replacements.
    if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) return {};
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {true, code, size};
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = utf8_at(text, at);
    if (!c.valid) return false;
    at += c.size;
  }
  return true;
}

// Does not check `code`: a surrogate would be written as three bytes that utf8_at refuses, so
// callers must pass a valid code point. U+FFFD gives EF BF BD.
std::string utf8(char32_t code) {
  std::string out;
  const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | code >> 6), put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | code >> 12), put(0x80 | (code >> 6 & 0x3F)), put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | code >> 18), put(0x80 | (code >> 12 & 0x3F)), put(0x80 | (code >> 6 & 0x3F)), put(0x80 | (code & 0x3F));
  }
  return out;
}

std::string with_replacements(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = utf8_at(text, at);
    out += c.valid ? std::string(text.substr(at, c.size)) : utf8(replacement);
    at += c.size;
  }
  return out;
}

std::optional<std::string> json_string_text(std::string_view inside) {
  // Checking the whole text first lets the loop below copy bytes of longer characters one at a
  // time.
  if (!is_utf8(inside)) return std::nullopt;
  std::string out;
  // Four hex digits after "\u" at `at`, as a number.
  const auto hex4 = [&inside](std::size_t at) -> int {
    if (at + 4 > inside.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const int digit = hex_digit(inside[i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  for (std::size_t at = 0; at < inside.size();) {
    const char c = inside[at];
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be taken for
    // control characters.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    if (at + 1 >= inside.size()) return std::nullopt;
    const char e = inside[at + 1];
    at += 2;
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        const int unit = hex4(at);
        if (unit < 0) return std::nullopt;
        at += 4;
        char32_t code = static_cast<char32_t>(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const int low = at + 1 < inside.size() && inside[at] == '\\' && inside[at + 1] == 'u' ? hex4(at + 2) : -1;
          if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
          at += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
        }
        out += utf8(code);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool is_json_value(std::string_view text) {
  return JsonReader(text).whole_value();
}

std::optional<std::vector<std::string>> csv_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    std::string field;
    if (at < line.size() && line[at] == '"') {
      ++at;
      while (true) {
        if (at >= line.size()) return std::nullopt;  // no closing quote
        if (line[at] == '"') {
          // A doubled quote has to be looked for before the field is closed: "a""b" in quotes
          // holds a"b.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += line[at++];
      }
      if (at < line.size() && line[at] != ',') return std::nullopt;  // text after the closing quote
    } else {
      while (at < line.size() && line[at] != ',') {
        if (line[at] == '"' || line[at] == '\r' || line[at] == '\n') return std::nullopt;
        field += line[at++];
      }
    }
    fields.push_back(std::move(field));
    // Tested before the comma is skipped, so a line ending in a comma goes round once more and
    // gains an empty last field: a, has two fields, and an empty line has one.
    if (at == line.size()) return fields;
    ++at;  // the comma
  }
}

std::optional<std::string> xml_text(std::string_view markup) {
  static constexpr struct {
    std::string_view entity;
    char stands_for;
  } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t at = 0; at < markup.size();) {
    const char c = markup[at];
    if (c == '<' || c == '>' || c == '"' || c == '\'') return std::nullopt;
    if (c != '&') {
      out += c;
      ++at;
      continue;
    }
    bool known = false;
    // What an entity stands for is not scanned again, so &amp;lt; reads as &lt; and not as <.
    for (const auto& e : entities)
      if (markup.substr(at, e.entity.size()) == e.entity) {
        out += e.stands_for;
        at += e.entity.size();
        known = true;
        break;
      }
    if (!known) return std::nullopt;
  }
  return out;
}

}  // namespace airtally::plain
