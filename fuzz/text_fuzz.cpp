// libFuzzer target: arbitrary bytes as the texts kxtool reads and writes,
// each held to a plain version written here. The whole input is read as a
// TIME (against a reading of the documented forms pattern by pattern, the
// date counted day by day from 1970) and as a DURATION; it is escaped as a
// JSON string, a CSV field, XML text, a line's visible text and the last
// word of a command for a POSIX shell, and each escape is read back by a
// plain reader (plain_text.h, and the shell's words here) to what the
// escaper's rule says it holds. Its first eight bytes, as numbers, are
// times written as ISO text and as TIME texts with UTC offsets, which read
// back to the same times.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plain_text.h"
#include "render/html_page.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"
#include "text/time_text.h"

namespace {

using namespace airtally;

// Stops the run on the first difference, saying which check it was.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "text_fuzz: %s\n", what);
  std::abort();
}

// ---- TIME ----

bool leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int month_days(std::int64_t year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date, a year and a month at a time.
std::int64_t days_from_1970(int year, int month, int day) {
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int y = year; y < 1970; ++y) days -= leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += month_days(year, m);
  return days + day - 1;
}

// Does `text` have the shape of `pattern`: D a digit, S a sign, _ a T or a
// space, anything else itself.
bool has_shape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], p = pattern[i];
    const bool fits = p == 'D'   ? c >= '0' && c <= '9'
                      : p == 'S' ? c == '+' || c == '-'
                      : p == '_' ? c == 'T' || c == ' '
                                 : c == p;
    if (!fits) return false;
  }
  return true;
}

// The forms of TIME with a date, as the manual lists them.
struct TimeShape {
  std::string pattern;
  std::size_t time_size;  // HH, HH:MM or HH:MM:SS: 2, 5 or 8; 0 for a date alone
};

std::vector<TimeShape> time_shapes() {
  std::vector<TimeShape> shapes = {{"DDDD-DD-DD", 0}, {"DDDD-DD-DDZ", 0}};
  for (std::string_view time : {"DD", "DD:DD", "DD:DD:DD"})
    for (std::string_view zone : {"", "Z", "SDD:DD", "SDDDD", "SDD"})
      shapes.push_back({"DDDD-DD-DD_" + std::string(time) + std::string(zone), time.size()});
  return shapes;
}

int number_at(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// A TIME read the plain way: its fault, its time, and its fields when the
// text has a date form.
struct PlainTime {
  TimeTextFault fault = TimeTextFault::malformed;
  LogTime time = 0;
  bool has_fields = false;
  TimeFields fields;
};

PlainTime in_log_range(std::int64_t seconds, PlainTime read) {
  if (seconds < 0 || seconds > 4294967295LL) {
    read.fault = TimeTextFault::out_of_range;
  } else {
    read.fault = TimeTextFault::none;
    read.time = static_cast<LogTime>(seconds);
  }
  return read;
}

PlainTime plain_time(std::string_view text) {
  PlainTime read;
  if (!text.empty() && text[0] == '@') {
    const std::string_view digits = text.substr(1);
    if (digits.empty() || digits.size() > 10) return read;
    std::int64_t seconds = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return read;
      seconds = seconds * 10 + (c - '0');
    }
    return in_log_range(seconds, read);
  }
  static const std::vector<TimeShape> shapes = time_shapes();
  const TimeShape* shape = nullptr;
  for (const TimeShape& s : shapes)
    if (has_shape(text, s.pattern)) shape = &s;
  if (shape == nullptr) return read;

  TimeFields& f = read.fields;
  read.has_fields = true;
  f.year = number_at(text, 0, 4);
  f.month = number_at(text, 5, 2);
  f.day = number_at(text, 8, 2);
  if (shape->time_size >= 2) f.hour = number_at(text, 11, 2);
  if (shape->time_size >= 5) f.minute = number_at(text, 14, 2);
  if (shape->time_size >= 8) f.second = number_at(text, 17, 2);
  const std::size_t zone = 11 + shape->time_size;
  if (shape->time_size > 0 && zone < text.size() && text[zone] != 'Z') {
    f.offset_sign = text[zone];
    f.offset_hours = number_at(text, zone + 1, 2);
    const std::size_t zone_size = text.size() - zone;
    if (zone_size == 6) f.offset_minutes = number_at(text, zone + 4, 2);
    if (zone_size == 5) f.offset_minutes = number_at(text, zone + 3, 2);
  }

  using enum TimeTextFault;
  if (f.month < 1 || f.month > 12)
    read.fault = no_such_month;
  else if (f.day < 1 || f.day > month_days(f.year, f.month))
    read.fault = no_such_day;
  else if (f.hour > 23)
    read.fault = no_such_hour;
  else if (f.minute > 59)
    read.fault = no_such_minute;
  else if (f.second > 59)
    read.fault = no_such_second;
  else if (f.offset_hours > 23 || f.offset_minutes > 59)
    read.fault = no_such_offset;
  if (read.fault != malformed) return read;

  const std::int64_t offset = (f.offset_hours * 3600 + f.offset_minutes * 60) * (f.offset_sign == '-' ? -1 : 1);
  const std::int64_t local = days_from_1970(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  return in_log_range(local - offset, read);
}

bool same_fields(const TimeFields& a, const TimeFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.offset_sign == b.offset_sign && a.offset_hours == b.offset_hours &&
         a.offset_minutes == b.offset_minutes;
}

void check_time_text(std::string_view text) {
  const TimeText real = read_time_text(text);
  const PlainTime plain = plain_time(text);
  require(real.fault == plain.fault, "TIME: fault");
  if (real.fault == TimeTextFault::none) require(real.time == plain.time, "TIME: value");
  if (plain.has_fields) require(same_fields(real.fields, plain.fields), "TIME: fields");
  if (real.fault == TimeTextFault::none) {
    const TimeText again = read_time_text(iso_text(real.time));
    require(again.fault == TimeTextFault::none && again.time == real.time, "TIME: iso_text read back");
  }
}

// `seconds` as the C library breaks it down, "YYYY-MM-DDTHH:MM:SS" and then
// `zone`.
std::string gmtime_text(std::int64_t seconds, const char* zone) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
  return text;
}

// A log time written as ISO text, as @SECONDS and as its local time at a
// UTC offset reads back to itself; ISO text of any time to 9999 is what
// gmtime says.
void check_time_round_trips(LogTime time, std::int64_t wide, int offset_minutes) {
  require(iso_text(time) == gmtime_text(time, "Z"), "iso_text against gmtime");
  require(iso_text(wide) == gmtime_text(wide, "Z"), "iso_text of a wide time against gmtime");
  const TimeText iso = read_time_text(iso_text(time));
  require(iso.fault == TimeTextFault::none && iso.time == time, "ISO text read back");
  const TimeText at = read_time_text("@" + std::to_string(time));
  require(at.fault == TimeTextFault::none && at.time == time, "@SECONDS read back");

  // The local time at the offset, with the offset: 1970-01-01T00:00:00Z is
  // 1969-12-31T23:30:00-00:30.
  const std::int64_t local = std::int64_t{time} + offset_minutes * 60;
  const int minutes = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
  const TimeText zoned = read_time_text(gmtime_text(local, zone));
  require(zoned.fault == TimeTextFault::none && zoned.time == time, "local time at an offset read back");
}

// ---- DURATION ----

// A DURATION read the plain way: digits and a unit, the number without its
// leading zeros, never multiplied past what fits.
DurationText plain_duration(std::string_view text) {
  using enum DurationFault;
  if (text.size() < 2) return {0, malformed};
  std::uint64_t unit = 0;
  switch (text.back()) {
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    case 'w':
      unit = 7 * 86400;
      break;
    default:
      return {0, malformed};
  }
  std::string_view digits = text.substr(0, text.size() - 1);
  for (char c : digits)
    if (c < '0' || c > '9') return {0, malformed};
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) return {0, zero};
  if (digits.size() > 9) return {0, over_limit};  // a billion minutes is past 52 weeks
  std::uint64_t count = 0;
  for (char c : digits) count = count * 10 + static_cast<std::uint64_t>(c - '0');
  if (count * unit > 52 * 7 * 86400) return {0, over_limit};
  return {static_cast<std::uint32_t>(count * unit), none};
}

void check_duration_text(std::string_view text) {
  const DurationText real = read_duration(text);
  const DurationText plain = plain_duration(text);
  require(real.fault == plain.fault, "DURATION: fault");
  if (real.fault == DurationFault::none) require(real.seconds == plain.seconds, "DURATION: value");
}

// ---- escapers ----

// Is `code` a character of XML 1.0 (its Char production)?
bool is_xml_char(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// `text` as the XML escaper's rule says it comes out: every byte that
// starts no UTF-8 character, and every character XML forbids, as U+FFFD.
std::string xml_safe(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const plain::Utf8Char c = plain::utf8_at(text, at);
    out += c.valid && is_xml_char(c.code) ? std::string(text.substr(at, c.size)) : plain::utf8(0xFFFD);
    at += c.size;
  }
  return out;
}

// Whether `code` is a character that visible text escapes byte by byte
// although it is valid UTF-8 and no C0 control: DEL, the C1 controls, the
// bidirectional marks and controls, and the line and paragraph separators.
bool hidden(char32_t code) {
  return (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// `text` as visible_text's rule says: a backslash doubled, tab, LF and CR
// as \t, \n and \r, the other control characters (C0, DEL, C1) and the
// hidden ones byte by byte and the bytes that start no UTF-8 character as
// \xHH.
std::string plain_visible(std::string_view text) {
  std::string out;
  const auto hex = [&out](char byte) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(byte)));
    out += escape;
  };
  for (std::size_t at = 0; at < text.size();) {
    const plain::Utf8Char c = plain::utf8_at(text, at);
    const std::string_view bytes = text.substr(at, c.size);
    at += c.size;
    if (!c.valid || c.code < 0x20 || hidden(c.code)) {
      if (c.code == '\t' && c.valid)
        out += "\\t";
      else if (c.code == '\n' && c.valid)
        out += "\\n";
      else if (c.code == '\r' && c.valid)
        out += "\\r";
      else
        for (char b : bytes) hex(b);
    } else if (c.code == '\\') {
      out += "\\\\";
    } else {
      out += bytes;
    }
  }
  return out;
}

// The bytes that visible text shows, its escapes read back; nothing when
// a backslash starts no escape.
std::optional<std::string> read_visible(std::string_view shown) {
  std::string out;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '\\') {
      out += shown[at];
      continue;
    }
    if (++at == shown.size()) return std::nullopt;
    switch (shown[at]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (at + 2 >= shown.size()) return std::nullopt;
        const std::string digits(shown.substr(at + 1, 2));
        if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
        out += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
        at += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// No C0 control character, DEL, C1 control character or other hidden
// character in `text`.
bool has_no_controls(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const plain::Utf8Char c = plain::utf8_at(text, at);
    if (c.valid && (c.code < 0x20 || hidden(c.code))) return false;
    at += c.size;
  }
  return true;
}

// What POSIX printf writes for the format `format`, which holds no
// conversion but %%: \\, \n, \t, \r and \ with one to three octal digits
// read; nothing for any other backslash or %.
std::optional<std::string> printf_output(std::string_view format) {
  std::string out;
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char c = format[at];
    if (c == '%') {
      if (++at == format.size() || format[at] != '%') return std::nullopt;
      out += '%';
    } else if (c != '\\') {
      out += c;
    } else if (++at < format.size() &&
               (format[at] == '\\' || format[at] == 'n' || format[at] == 't' || format[at] == 'r')) {
      out += format[at] == '\\' ? '\\' : format[at] == 'n' ? '\n' : format[at] == 't' ? '\t' : '\r';
    } else if (at < format.size() && format[at] >= '0' && format[at] <= '7') {
      unsigned value = 0;
      std::size_t digits = 0;
      for (; digits < 3 && at < format.size() && format[at] >= '0' && format[at] <= '7'; ++digits, ++at)
        value = value * 8 + static_cast<unsigned>(format[at] - '0');
      --at;
      out += static_cast<char>(value);
    } else {
      return std::nullopt;  // a backslash at the end, or before another character
    }
  }
  return out;
}

// The value a POSIX shell gives the word `word` that is made of unquoted
// characters of file names, 'single-quoted' runs, \' and "$(printf
// 'FORMAT')" (whose output loses the line ends it ends with; a NUL, which
// no file name holds, is kept); nothing when it holds anything else.
std::optional<std::string> shell_word_value(std::string_view word) {
  constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%=";
  constexpr std::string_view printf_start = "\"$(printf '", printf_end = "')\"";
  std::string value;
  for (std::size_t at = 0; at < word.size();) {
    if (word[at] == '\'') {
      const std::size_t end = word.find('\'', at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      value += word.substr(at + 1, end - at - 1);
      at = end + 1;
    } else if (word.substr(at, 2) == "\\'") {
      value += '\'';
      at += 2;
    } else if (word.substr(at, printf_start.size()) == printf_start) {
      const std::size_t from = at + printf_start.size(), end = word.find(printf_end, from);
      if (end == std::string_view::npos) return std::nullopt;
      // A format that starts with a dash could be taken for an option.
      if (word.substr(from, 1) == "-") return std::nullopt;
      std::optional<std::string> out = printf_output(word.substr(from, end - from));
      if (!out) return std::nullopt;
      while (!out->empty() && out->back() == '\n') out->pop_back();
      value += *out;
      at = end + printf_end.size();
    } else if (plain.find(word[at]) != std::string_view::npos) {
      value += word[at++];
    } else {
      return std::nullopt;
    }
  }
  if (word.empty()) return std::nullopt;
  return value;
}

// The last word of check's command for `text`, read as a POSIX shell reads
// it (through sh -c, the dot after it taken off, when it is run that way),
// is `text`; the command is one line a terminal shows as it is.
void check_shell_command(std::string_view text) {
  const std::string command = shell_command("kxtool check", text);
  require(plain::is_utf8(command) && has_no_controls(command), "shell_command: invalid UTF-8 or a control character");
  constexpr std::string_view direct = "kxtool check ", through_sh = "sh -c 'kxtool check \"${1%.}\"' sh ";
  std::optional<std::string> value;
  if (command.starts_with(through_sh)) {
    value = shell_word_value(std::string_view(command).substr(through_sh.size()));
    require(value && value->ends_with('.'), "shell_command: sh -c's word does not end with its dot");
    value->pop_back();
  } else {
    require(command.starts_with(direct), "shell_command: not the command given");
    value = shell_word_value(std::string_view(command).substr(direct.size()));
  }
  require(value == std::string(text), "shell_command: the word reads back to other bytes");
}

void check_json(std::string_view text) {
  std::string inside = "prefix";
  append_json_string(inside, text);
  require(inside.starts_with("prefix"), "JSON: appends");
  inside.erase(0, 6);
  const std::optional<std::string> read = plain::json_string_text(inside);
  require(read.has_value(), "JSON: escape is no valid JSON string");
  require(*read == plain::with_replacements(text), "JSON: reads back to another text");
  require(plain::is_json_value("{\"log\":\"" + inside + "\"}"), "JSON: object with the string is no JSON");
}

void check_csv(std::string_view text) {
  std::string field;
  append_csv_field(field, text);
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quoted) require(field == text, "CSV: field that needs no quotes changed");
  if (quoted) require(field.size() >= 2 && field.front() == '"' && field.back() == '"', "CSV: field not quoted");
  const auto one = plain::csv_fields(field);
  require(one && one->size() == 1 && (*one)[0] == text, "CSV: field reads back to another");

  // The input cut at each 0x1F into the fields of one line.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '\x1f')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    append_csv_field(line, fields[i]);
  }
  const auto read = plain::csv_fields(line);
  require(read && *read == fields, "CSV: line reads back to other fields");
}

void check_xml(std::string_view text) {
  std::string markup;
  append_xml_text(markup, text);
  require(plain::is_utf8(markup), "XML: not UTF-8");
  const std::optional<std::string> read = plain::xml_text(markup);
  require(read.has_value(), "XML: a raw markup character or an unknown entity");
  require(*read == xml_safe(text), "XML: reads back to another text");
  for (std::size_t at = 0; at < read->size();) {
    const plain::Utf8Char c = plain::utf8_at(*read, at);
    require(c.valid && is_xml_char(c.code), "XML: a character XML forbids");
    at += c.size;
  }
  // A log's name on a page: visible first, then escaped.
  const std::optional<std::string> name = plain::xml_text(html_name(text));
  require(name && *name == xml_safe(plain_visible(text)), "HTML: a name reads back to another text");
  require(plain::xml_text(html_text(text)) == read, "HTML: text reads back to another text");
}

void check_visible(std::string_view text) {
  const std::string shown = visible_text(text);
  require(shown == plain_visible(text), "visible_text: differs");
  require(plain::is_utf8(shown) && has_no_controls(shown), "visible_text: invalid UTF-8 or a control character left");
  require(read_visible(shown) == std::string(text), "visible_text: reads back to other bytes");
}

std::uint32_t u32_at(const std::uint8_t* data) {
  return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
         std::uint32_t{data[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_time_text(text);
  check_duration_text(text);
  check_json(text);
  check_csv(text);
  check_xml(text);
  check_visible(text);
  check_shell_command(text);
  if (size >= 8) {
    // Any log time; a time to 9999-12-31T23:59:59Z; an offset within a day.
    const LogTime time = u32_at(data);
    const std::int64_t wide = static_cast<std::int64_t>(u32_at(data + 4) * std::uint64_t{59}) % 253402300800LL;
    const int offset = static_cast<int>(data[4] | (data[5] << 8)) % (24 * 60 * 2 - 1) - (24 * 60 - 1);
    check_time_round_trips(time, wide, offset);
  }
  return 0;
}
