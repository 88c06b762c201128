// The activity table's row writers, inline so that the run's read loop can
// take them in once the title is out and the group is fixed.
#pragma once

#include <cstring>
#include <string_view>
#include <utility>

#include "airtally/number_format.h"
#include "airtally/table_state.h"
#include "text/decimal.h"

namespace airtally {
namespace activity_row {

// Requested bytes that the record accounts for neither as sent nor under any
// reason for not sending; wraps as the 32-bit counters do.
inline std::uint32_t unaccounted_bytes(const CounterBlock& b) {
  using enum Counter;
  return b[bytes_requested] - b[bytes_transmitted] - b[bytes_overwritten] - b[bytes_too_old] - b[bytes_ended] -
         b[bytes_fopen_error] - b[bytes_pfh_error];
}

// "%02d:%02d " of the hours and minutes. Writes eight bytes.
inline char* put_time_of_day(char* out, int hours, int minutes) {
  if (hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60) [[likely]] {
    std::memcpy(out, minute_table<' '>.text[hours * 60 + minutes], 8);
    return out + 6;
  }
  out = put_two_digits(out, hours);
  *out++ = ':';
  out = put_two_digits(out, minutes);
  *out++ = ' ';
  return out;
}

// A counter's column in the table: the width its label is right-aligned
// in, in the header; its printf conversion; and how its values usually
// look, for the formatter's branches.
struct Field {
  int header_width;
  int width;
  bool space_flag = false;   // "% 5ld": a space where a plus sign would go
  bool is_unsigned = false;  // "%10lu"
  Usually usually = Usually::varied;
};

constexpr Field field_of(Counter counter) {
  using enum Counter;
  switch (counter) {
    case bytes_requested:
      return {8, 8};
    case bytes_transmitted:
      return {9, 8};
    case bytes_overwritten:
      return {9, 10, false, true, Usually::zero};
    case bytes_too_old:
      return {11, 8, false, false, Usually::zero};  // mostly 0: 0 costs a store
    case bytes_ended:
    case bytes_fopen_error:
    case bytes_pfh_error:
      return {9, 8, false, false, Usually::zero};
    case dir_requests:
      return {9, 5, true};
    case dir_bytes_transmitted:
      return {5, 8, true};
    default:
      return {6, 5, true};  // the commands
  }
}

// One counter's field and the space after it.
template <Counter C>
[[gnu::always_inline]] inline char* put_field(char* out, const CounterBlock& b) {
  constexpr Field f = field_of(C);
  if constexpr (f.is_unsigned)
    out = put_unsigned<f.width, f.usually>(out, b[C]);
  else
    out = put_signed<f.width, f.space_flag, f.usually>(out, static_cast<std::int32_t>(b[C]));
  *out++ = ' ';
  return out;
}

// The kind of a row: the group shown (none: the times alone) and the log's
// generation, fixed for the rest of a run once the title is out.
struct RowKind {
  bool shown = false;
  CounterGroup group = CounterGroup::commands;
  LogGeneration generation = LogGeneration::current;
};

// The group's counters in its column order, those the log's generation
// reports; current byte rows end with the unaccounted remainder. The row
// writers are kept inline in the run's loop, where their length would
// otherwise make the compiler call them.
template <RowKind Kind>
[[gnu::always_inline]] inline char* put_counters(char* out, const CounterBlock& b) {
  constexpr auto members = group_info(Kind.group).members;
  const auto put_members = [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((reports(Kind.generation, members[I].counter) ? (out = put_field<members[I].counter>(out, b)) : out), ...);
  };
  put_members(std::make_index_sequence<members.size()>{});
  if constexpr (Kind.group == CounterGroup::bytes && Kind.generation == LogGeneration::current) {
    out = put_text(out, " (");
    // A remainder below zero is common: its sign is not worth a branch.
    out = put_signed<7, false, Usually::negative>(out, static_cast<std::int32_t>(unaccounted_bytes(b)));
    *out++ = ')';
  }
  return out;
}

// The line of one record: time of day, the group's counters, line end.
template <RowKind Kind>
[[gnu::always_inline]] inline char* put_row(char* out, const CalendarTime& t, const CounterBlock& block) {
  out = put_time_of_day(out, t.hours, t.minutes);
  if constexpr (Kind.shown) out = put_counters<Kind>(out, block);
  *out++ = '\n';
  return out;
}

// One row of a run whose title is out: a small leaf per kind, so the
// per-record path carries no more than its own work.
template <RowKind Kind>
[[gnu::always_inline]] inline void print_row(ActivityTable& table, LogTime time, const CounterBlock& block) {
  const CalendarTime t = table.time_base->log_time_to_utc(time);
  char* out = table.out->reserve_line();
  table.out->commit_line(put_row<Kind>(out, t, block));
}

// Calls `act.template operator()<Kind>()` for the table's group and
// generation: the one place that turns the run's settings into a row kind.
template <typename Act>
[[gnu::always_inline]] inline decltype(auto) with_row_kind(const ActivityTable& table, Act&& act) {
  constexpr LogGeneration current = LogGeneration::current, early = LogGeneration::early;
  if (!table.group) return act.template operator()<RowKind{}>();
  switch (*table.group) {
    case CounterGroup::commands:
      return act.template operator()<RowKind{true, CounterGroup::commands, current}>();
    case CounterGroup::bytes:
      if (table.generation == current) return act.template operator()<RowKind{true, CounterGroup::bytes, current}>();
      return act.template operator()<RowKind{true, CounterGroup::bytes, early}>();
    case CounterGroup::directories:
      break;
  }
  return act.template operator()<RowKind{true, CounterGroup::directories, current}>();
}

}  // namespace activity_row
}  // namespace airtally
