// The activity table's row writers, inline so that the run's read loop can
// take them in once the title is out and the group is fixed.
#pragma once

#include <cstring>
#include <string_view>

#include "report/activity_table.h"
#include "report/number_format.h"

namespace airtally {
namespace activity_row {

inline char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

inline std::int32_t as_signed(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter);
}

// Requested bytes that the record accounts for neither as sent nor under any
// reason for not sending; wraps as the 32-bit counters do.
inline std::uint32_t unaccounted_bytes(const CounterBlock& b) {
  return b.bytes_requested - b.bytes_transmitted - b.bytes_overwritten -
         b.bytes_too_old - b.bytes_ended - b.bytes_fopen_error -
         b.bytes_pfh_error;
}

// "HH:MM " for every minute of a day, eight bytes apart: the row's time of
// day is one lookup and one store.
struct MinuteColumns {
  char text[24 * 60][8];
};

constexpr MinuteColumns make_minute_columns() {
  MinuteColumns m{};
  for (int i = 0; i < 24 * 60; ++i) {
    const int h = i / 60;
    const int n = i % 60;
    const char columns[8] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                             static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), ' ',
                             0, 0};
    for (int k = 0; k < 8; ++k) m.text[i][k] = columns[k];
  }
  return m;
}

inline constexpr MinuteColumns minute_columns = make_minute_columns();

// "%02d:%02d " of the hours and minutes. Writes eight bytes.
inline char* put_time_of_day(char* out, int hours, int minutes) {
  if (hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60) [[likely]] {
    std::memcpy(out, minute_columns.text[hours * 60 + minutes], 8);
    return out + 6;
  }
  out = put_two_digits(out, hours);
  *out++ = ':';
  out = put_two_digits(out, minutes);
  *out++ = ' ';
  return out;
}

[[gnu::always_inline]] inline char* put_commands(char* out, const CounterBlock& b) {
  out = put_signed<5, true>(out, as_signed(b.start_cmds));
  *out++ = ' ';
  out = put_signed<5, true>(out, as_signed(b.fill_cmds));
  *out++ = ' ';
  out = put_signed<5, true>(out, as_signed(b.end_cmds));
  *out++ = ' ';
  out = put_signed<5, true>(out, as_signed(b.no_first));
  *out++ = ' ';
  out = put_signed<5, true>(out, as_signed(b.no_second));
  *out++ = ' ';
  out = put_signed<5, true>(out, as_signed(b.no_third));
  *out++ = ' ';
  return out;
}

// The byte group's fields. The row writers are kept inline in the run's
// loop, where their length would otherwise make the compiler call them.
[[gnu::always_inline]] inline char* put_bytes(char* out, const CounterBlock& b, bool current) {
  // Requested and transmitted vary; the other five are mostly 0.
  out = put_signed<8>(out, as_signed(b.bytes_requested));
  *out++ = ' ';
  out = put_signed<8>(out, as_signed(b.bytes_transmitted));
  *out++ = ' ';
  if (current) {
    out = put_unsigned<10, Usually::zero>(out, b.bytes_overwritten);
    *out++ = ' ';
    out = put_signed<8, false, Usually::zero>(out, as_signed(b.bytes_too_old));
    *out++ = ' ';
  }
  out = put_signed<8, false, Usually::zero>(out, as_signed(b.bytes_ended));
  *out++ = ' ';
  out = put_signed<8, false, Usually::zero>(out, as_signed(b.bytes_fopen_error));
  *out++ = ' ';
  out = put_signed<8, false, Usually::zero>(out, as_signed(b.bytes_pfh_error));
  *out++ = ' ';
  if (current) {
    out = put_text(out, " (");
    // A remainder below zero is common: its sign is not worth a branch.
    out = put_signed<7, false, Usually::negative>(out, as_signed(unaccounted_bytes(b)));
    *out++ = ')';
  }
  return out;
}

[[gnu::always_inline]] inline char* put_directories(char* out, const CounterBlock& b) {
  out = put_signed<5, true>(out, as_signed(b.dir_requests));
  *out++ = ' ';
  out = put_signed<8, true>(out, as_signed(b.dir_bytes_transmitted));
  *out++ = ' ';
  return out;
}

// The line of one record: time of day, the group's counters, line end.
template <DisplayMode Mode, bool Current>
[[gnu::always_inline]] inline char* put_row(char* out, const CalendarTime& t, const CounterBlock& block) {
  out = put_time_of_day(out, t.hours, t.minutes);
  if constexpr (Mode == DisplayMode::commands)
    out = put_commands(out, block);
  else if constexpr (Mode == DisplayMode::bytes)
    out = put_bytes(out, block, Current);
  else if constexpr (Mode == DisplayMode::directories)
    out = put_directories(out, block);
  *out++ = '\n';
  return out;
}

// One row of a run whose title is out: a small leaf per group, so the
// per-record path carries no more than its own work.
template <DisplayMode Mode, bool Current>
[[gnu::always_inline]] inline void print_row(ActivityTable& table, LogTime time, const CounterBlock& block) {
  const CalendarTime t = table.time_base->log_time_to_utc(time);
  char* out = table.out->reserve_line();
  table.out->commit_line(put_row<Mode, Current>(out, t, block));
}

// Calls `act.template operator()<Mode, Current>()` for the table's group and
// generation: the one place that turns the run's settings into a row kind.
template <typename Act>
[[gnu::always_inline]] inline decltype(auto) with_row_kind(const ActivityTable& table, Act&& act) {
  switch (table.mode) {
    case DisplayMode::commands:
      return act.template operator()<DisplayMode::commands, true>();
    case DisplayMode::bytes:
      if (table.generation == LogGeneration::current)
        return act.template operator()<DisplayMode::bytes, true>();
      return act.template operator()<DisplayMode::bytes, false>();
    case DisplayMode::directories:
      return act.template operator()<DisplayMode::directories, true>();
    case DisplayMode::none:
      break;
  }
  return act.template operator()<DisplayMode::none, true>();
}

}  // namespace activity_row
}  // namespace airtally
