#include "render/csv_summary.h"

#include <cstdint>
#include <cstdio>

namespace airtally {
namespace {

long as_signed(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter);
}

}  // namespace

double serial_date(LogTime time) { return time / 86400.0 + 25569.0; }

std::string csv_summary_text(bool with_header, LogTime last_time,
                             LogGeneration generation,
                             const CounterBlock& totals) {
  CounterBlock t = totals;
  if (generation == LogGeneration::early) {
    t[Counter::bytes_overwritten] = 0;
    t[Counter::bytes_too_old] = 0;
  }
  char line[256];
  const int size = std::snprintf(
      line, sizeof line,
      "%8.4f,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n",
      serial_date(last_time), as_signed(t[Counter::start_cmds]), as_signed(t[Counter::fill_cmds]),
      as_signed(t[Counter::end_cmds]), as_signed(t[Counter::no_first]), as_signed(t[Counter::no_second]),
      as_signed(t[Counter::no_third]), as_signed(t[Counter::bytes_requested]),
      as_signed(t[Counter::bytes_transmitted]), as_signed(t[Counter::bytes_overwritten]),
      as_signed(t[Counter::bytes_too_old]), as_signed(t[Counter::bytes_ended]),
      as_signed(t[Counter::bytes_fopen_error]), as_signed(t[Counter::bytes_pfh_error]),
      as_signed(t[Counter::dir_requests]), as_signed(t[Counter::dir_bytes_transmitted]));
  std::string text = with_header ? csv_header : "";
  text.append(line, static_cast<std::size_t>(size));
  return text;
}

}  // namespace airtally
