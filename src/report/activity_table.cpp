#include "report/activity_table.h"

#include <cstring>
#include <string_view>

#include "report/number_format.h"

namespace airtally {
namespace {

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::int32_t as_signed(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter);
}

// Requested bytes that the record accounts for neither as sent nor under any
// reason for not sending; wraps as the 32-bit counters do.
std::uint32_t unaccounted_bytes(const CounterBlock& b) {
  return b.bytes_requested - b.bytes_transmitted - b.bytes_overwritten -
         b.bytes_too_old - b.bytes_ended - b.bytes_fopen_error -
         b.bytes_pfh_error;
}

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

char* put_commands(char* out, const CounterBlock& b) {
  for (std::uint32_t v : {b.start_cmds, b.fill_cmds, b.end_cmds, b.no_first,
                          b.no_second, b.no_third}) {
    out = put_signed<5>(out, as_signed(v), true);
    *out++ = ' ';
  }
  return out;
}

char* put_bytes(char* out, const CounterBlock& b, bool current) {
  auto field = [&out](std::uint32_t v) {
    out = put_signed<8>(out, as_signed(v));
    *out++ = ' ';
  };
  field(b.bytes_requested);
  field(b.bytes_transmitted);
  if (current) {
    out = put_unsigned<10>(out, b.bytes_overwritten);
    *out++ = ' ';
    field(b.bytes_too_old);
  }
  field(b.bytes_ended);
  field(b.bytes_fopen_error);
  field(b.bytes_pfh_error);
  if (current) {
    out = put_text(out, " (");
    out = put_signed<7>(out, as_signed(unaccounted_bytes(b)));
    *out++ = ')';
  }
  return out;
}

char* put_directories(char* out, const CounterBlock& b) {
  out = put_signed<5>(out, as_signed(b.dir_requests), true);
  *out++ = ' ';
  out = put_signed<8>(out, as_signed(b.dir_bytes_transmitted), true);
  *out++ = ' ';
  return out;
}

}  // namespace

void print_activity_row(ActivityTable& table, LogTime time,
                        const CounterBlock& block) {
  const CalendarTime t = table.time_base->log_time_to_utc(time);
  char* out = table.out->reserve_line();
  if (table.title_pending) {
    out = put_title(out, table, t);
    table.title_pending = false;
  }
  out = put_two_digits(out, t.hours);
  *out++ = ':';
  out = put_two_digits(out, t.minutes);
  *out++ = ' ';
  switch (table.mode) {
    case DisplayMode::commands:
      out = put_commands(out, block);
      break;
    case DisplayMode::bytes:
      out = put_bytes(out, block, table.generation == LogGeneration::current);
      break;
    case DisplayMode::directories:
      out = put_directories(out, block);
      break;
    case DisplayMode::none:
      break;
  }
  *out++ = '\n';
  table.out->commit_line(out);
}

}  // namespace airtally
