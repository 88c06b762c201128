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
  with_row_kind(table, [&]<DisplayMode Mode, bool Current>() {
    print_row<Mode, Current>(table, time, block);
  });
}

}  // namespace airtally
