/*
 * Formats a log's totals as one CSV line: the date as a spreadsheet day number, then the counters
 * in summary_columns order as signed 32-bit values, so that 4294967295 prints as -1.
 */
#include "render/csv_summary.h"

#include <cstdint>
#include <cstdio>

namespace airtally {
namespace {

long as_signed(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter);
}

}  // namespace

// 25569 is the serial date of 1970-01-01: 705837600 / 86400 = 8169.4167 gives 33738.4167.
double serial_date(LogTime time) {
  return time / 86400.0 + 25569.0;
}

std::string csv_summary_text(bool with_header, LogTime last_time, LogGeneration generation,
                             const CounterBlock& totals) {
  CounterBlock t = totals;
  if (generation == LogGeneration::early) {
    t[Counter::bytes_overwritten] = 0;
    t[Counter::bytes_too_old] = 0;
  }
  // The longest line is 10 characters of date, 15 columns of up to 12 and the line end, 191 in
  // all.
  char line[256];
  int size = std::snprintf(line, sizeof line, "%8.4f", serial_date(last_time));
  for (Counter counter : summary_columns)
    size += std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), ",%ld", as_signed(t[counter]));
  line[size++] = '\n';
  std::string text = with_header ? csv_header : "";
  text.append(line, static_cast<std::size_t>(size));
  return text;
}

}  // namespace airtally
