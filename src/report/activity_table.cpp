#include "report/activity_table.h"

#include "report/activity_row.h"

namespace airtally {
namespace {

using namespace activity_row;

char* put_title(char* out, const ActivityTable& table, const CalendarTime& t) {
  out = put_text(out, "Broadcast activity ");
  out = put_two_digits(out, t.day_of_month);
  *out++ = '/';
  out = put_two_digits(out, t.month + 1);
  out = put_text(out, " - ");
  const bool current = table.generation == LogGeneration::current;
  switch (table.mode) {
    case DisplayMode::commands:
      return put_text(out, "(Commands)\n"
                           "HH:MM Start  Fill   End  NO-1  NO-2  NO-3\n");
    case DisplayMode::bytes:
      out = put_text(out, "(Bytes)\n");
      return put_text(
          out, current ? "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended"
                         "    Fopen   PFHerr\n"
                       : "HH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n");
    case DisplayMode::directories:
      return put_text(out, "(Directories)\n"
                           "HH:MM Requests Tx'd\n");
    case DisplayMode::none:
      break;
  }
  return out;
}

// The first row: title line and column header, then the row itself.
[[gnu::noinline]] void print_first_row(ActivityTable& table, LogTime time,
                                       const CounterBlock& block) {
  const CalendarTime t = table.time_base->log_time_to_utc(time);
  char* out = put_title(table.out->reserve_line(), table, t);
  table.title_pending = false;
  const bool current = table.generation == LogGeneration::current;
  switch (table.mode) {
    case DisplayMode::commands:
      out = put_row<DisplayMode::commands, true>(out, t, block);
      break;
    case DisplayMode::bytes:
      out = current ? put_row<DisplayMode::bytes, true>(out, t, block)
                    : put_row<DisplayMode::bytes, false>(out, t, block);
      break;
    case DisplayMode::directories:
      out = put_row<DisplayMode::directories, true>(out, t, block);
      break;
    case DisplayMode::none:
      out = put_row<DisplayMode::none, true>(out, t, block);
      break;
  }
  table.out->commit_line(out);
}

}  // namespace

void print_activity_row(ActivityTable& table, LogTime time, const CounterBlock& block) {
  if (table.title_pending) return print_first_row(table, time, block);
  switch (table.mode) {
    case DisplayMode::commands:
      return print_row<DisplayMode::commands, true>(table, time, block);
    case DisplayMode::bytes:
      if (table.generation == LogGeneration::current)
        return print_row<DisplayMode::bytes, true>(table, time, block);
      return print_row<DisplayMode::bytes, false>(table, time, block);
    case DisplayMode::directories:
      return print_row<DisplayMode::directories, true>(table, time, block);
    case DisplayMode::none:
      return print_row<DisplayMode::none, true>(table, time, block);
  }
}

}  // namespace airtally
