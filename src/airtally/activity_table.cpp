#include "airtally/activity_table.h"

#include <algorithm>

#include "airtally/activity_row.h"

namespace airtally {
namespace {

using namespace activity_row;

// The column header under the title: the labels of the group's counters
// that the log reports, each right-aligned in its column.
char* put_column_header(char* out, CounterGroup group, LogGeneration generation) {
  out = put_text(out, "HH:MM");
  for (const GroupMember& member : group_info(group).members) {
    if (!reports(generation, member.counter)) continue;
    const auto blank = static_cast<std::size_t>(field_of(member.counter).header_width) - member.label.size();
    out = std::fill_n(out, blank, ' ');
    out = put_text(out, member.label);
  }
  *out++ = '\n';
  return out;
}

char* put_title(char* out, const ActivityTable& table, const CalendarTime& t) {
  out = put_text(out, "Broadcast activity ");
  out = put_two_digits(out, t.day_of_month);
  *out++ = '/';
  out = put_two_digits(out, t.month + 1);
  out = put_text(out, " - ");
  if (!table.group) return out;
  out = put_text(out, "(");
  out = put_text(out, group_info(*table.group).title);
  out = put_text(out, ")\n");
  return put_column_header(out, *table.group, table.generation);
}

// The title line and column header, above the first row.
[[gnu::noinline]] void print_title(ActivityTable& table, LogTime time) {
  const CalendarTime t = table.time_base->log_time_to_utc(time);
  table.out->commit_line(put_title(table.out->reserve_line(), table, t));
  table.title_pending = false;
}

}  // namespace

void print_activity_row(ActivityTable& table, LogTime time, const CounterBlock& block) {
  if (table.title_pending) [[unlikely]]
    print_title(table, time);
  with_row_kind(table, [&]<RowKind Kind>() { print_row<Kind>(table, time, block); });
}

}  // namespace airtally
