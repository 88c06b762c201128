#include "text/time_text.h"

#include <cstdint>
#include <vector>

#include "log/utc_calendar.h"
#include "text/decimal.h"

namespace airtally {
namespace {

// Reads a time's text from the front, one piece at a time.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  bool at_end() const { return text_.empty(); }
  // Takes `c` when it is next.
  bool take(char c) {
    if (text_.empty() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }
  // Takes exactly `digits` decimal digits into `value`.
  bool take_number(std::size_t digits, int& value) {
    if (text_.size() < digits) return false;
    const DigitsRead read = read_digits(text_.substr(0, digits));
    if (read.fault != DigitsFault::none) return false;
    value = static_cast<int>(read.value);
    text_.remove_prefix(digits);
    return true;
  }

 private:
  std::string_view text_;
};

// Reads "Z" or +HH:MM, +HHMM or +HH (or the same with -) to the end.
bool read_offset(TextReader& in, TimeFields& fields) {
  if (in.at_end()) return true;
  fields.absolute = true;
  if (in.take('Z')) return in.at_end();
  if (in.take('-'))
    fields.offset_sign = '-';
  else if (!in.take('+'))
    return false;
  if (!in.take_number(2, fields.offset_hours)) return false;
  if (in.at_end()) return true;
  in.take(':');
  return in.take_number(2, fields.offset_minutes) && in.at_end();
}

// Reads the date and time forms into `fields`; false when the text is none of them.
bool read_fields(std::string_view text, TimeFields& fields) {
  TextReader in(text);
  if (!in.take_number(4, fields.year) || !in.take('-') || !in.take_number(2, fields.month) || !in.take('-') ||
      !in.take_number(2, fields.day))
    return false;
  if (in.at_end()) return true;
  if (in.take('Z')) {  // a date in UTC: nothing may follow its Z
    fields.absolute = true;
    return in.at_end();
  }
  if (!in.take('T') && !in.take(' ')) return false;
  if (!in.take_number(2, fields.hour)) return false;
  fields.has_clock = true;
  if (in.take(':')) {
    if (!in.take_number(2, fields.minute)) return false;
    if (in.take(':') && !in.take_number(2, fields.second)) return false;
  }
  return read_offset(in, fields);
}

// The first field that names no such thing, or none.
TimeTextFault field_fault(const TimeFields& f) {
  using enum TimeTextFault;
  if (f.month < 1 || f.month > 12) return no_such_month;
  if (!is_valid_date(f.year, f.month, f.day)) return no_such_day;
  if (f.hour > 23) return no_such_hour;
  if (f.minute > 59) return no_such_minute;
  if (f.second > 59) return no_such_second;
  if (f.offset_hours > 23 || f.offset_minutes > 59) return no_such_offset;
  return none;
}

TimeText in_range(std::int64_t seconds, const TimeFields& fields) {
  if (seconds < 0 || seconds > 0xFFFFFFFFLL) return {0, TimeTextFault::out_of_range, fields, {}};
  return {static_cast<LogTime>(seconds), TimeTextFault::none, fields, {}};
}

}  // namespace

TimeText read_time_text(std::string_view text) {
  if (text.starts_with('@')) {
    text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return {0, TimeTextFault::malformed, {}, {}};
    const DigitsRead seconds = read_digits(text);
    if (seconds.fault != DigitsFault::none) return {0, TimeTextFault::malformed, {}, {}};
    TimeFields absolute;
    absolute.absolute = true;
    return in_range(static_cast<std::int64_t>(seconds.value), absolute);
  }
  TimeFields f;
  if (!read_fields(text, f)) return {0, TimeTextFault::malformed, f, {}};
  if (const TimeTextFault fault = field_fault(f); fault != TimeTextFault::none) return {0, fault, f, {}};
  const std::int64_t offset = (f.offset_sign == '-' ? -1 : 1) * (f.offset_hours * 3600 + f.offset_minutes * 60);
  return in_range(utc_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second) - offset, f);
}

TimeText read_time_text(std::string_view text, const TimeZone& zone) {
  TimeText read = read_time_text(text);
  if (zone.is_utc() || read.fields.absolute ||
      (read.fault != TimeTextFault::none && read.fault != TimeTextFault::out_of_range))
    return read;
  const TimeFields& f = read.fields;
  const std::int64_t local = utc_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
  const std::int64_t first = zone.first_at_local(local);
  if (f.has_clock) {
    const std::vector<OffsetSpan>& spans = zone.spans();
    const std::size_t i = zone.span_at(first);
    if (zone.local_seconds(first) != local && i > 0)
      return {0, TimeTextFault::skipped, f, {spans[i].start, spans[i - 1].offset, spans[i].offset}};
    // The clock reads it again when the next span, set back, reaches it.
    if (i + 1 < spans.size()) {
      const std::int64_t again = local - spans[i + 1].offset;
      if (again != first && again >= spans[i + 1].start && zone.span_at(again) == i + 1)
        return {0, TimeTextFault::repeated, f, {spans[i + 1].start, spans[i].offset, spans[i + 1].offset}};
    }
  }
  return in_range(first, f);
}

}  // namespace airtally
