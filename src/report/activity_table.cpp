/*
 * Writes one table row per record, putting the title and column header first while title_pending
 * is set. Title and row are each built in place in a line reserved from the output buffer, then
 * committed at their real length. The row's fields come from the writer that with_row_kind picks
 * for the table.
 */
#include "report/activity_table.h"

#include "report/activity_row.h"

namespace airtally {
namespace {

using namespace activity_row;

// The column header of the table's group, under the title.
std::string_view column_header(CounterGroup group, LogGeneration generation) {
  switch (group) {
    case CounterGroup::commands:
      return "HH:MM Start  Fill   End  NO-1  NO-2  NO-3\n";
    case CounterGroup::bytes:
      // put_bytes writes the overwritten and too-old fields for the current generation alone, so
      // the other header leaves out OvrWr and TooOld.
      return generation == LogGeneration::current
                 ? "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n"
                 : "HH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n";
    case CounterGroup::directories:
      break;
  }
  return "HH:MM Requests Tx'd\n";
}

char* put_title(char* out, const ActivityTable& table, const CalendarTime& t) {
  out = put_text(out, "Broadcast activity ");
  out = put_two_digits(out, t.day_of_month);
  *out++ = '/';
  out = put_two_digits(out, t.month + 1);
  out = put_text(out, " - ");
  // Without a group the title ends at the dash with no line end, so the first row follows on the
  // same line.
  if (!table.group) return out;
  out = put_text(out, "(");
  out = put_text(out, group_info(*table.group).title);
  out = put_text(out, ")\n");
  return put_text(out, column_header(*table.group, table.generation));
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
