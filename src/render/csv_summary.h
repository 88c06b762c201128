// The dated CSV summary line of a log's totals, as a spreadsheet reads it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "log/generation.h"
#include "log/log_record.h"

namespace airtally {

// The counters of the summary line, in its column order after the date:
// every counter but `reserved`.
inline constexpr Counter summary_columns[] = {
    Counter::start_cmds,      Counter::fill_cmds,         Counter::end_cmds,
    Counter::no_first,        Counter::no_second,         Counter::no_third,
    Counter::bytes_requested, Counter::bytes_transmitted, Counter::bytes_overwritten,
    Counter::bytes_too_old,   Counter::bytes_ended,       Counter::bytes_fopen_error,
    Counter::bytes_pfh_error, Counter::dir_requests,      Counter::dir_bytes_transmitted};

namespace summary_detail {

// The first column: the serial date of the log's last record.
inline constexpr std::string_view date_column = "date";

// The header's length: the date column, then a comma and each counter's
// summary name, then the line end.
constexpr std::size_t header_size() {
  std::size_t size = date_column.size() + 1;
  for (Counter counter : summary_columns) size += 1 + counter_info(counter).summary.size();
  return size;
}

// The header line with its closing NUL, laid out when compiled from the
// counters' summary names.
constexpr std::array<char, header_size() + 1> header_text() {
  std::array<char, header_size() + 1> text{};
  std::size_t at = 0;
  const auto put = [&](std::string_view piece) {
    for (char c : piece) text[at++] = c;
  };
  put(date_column);
  for (Counter counter : summary_columns) {
    put(",");
    put(counter_info(counter).summary);
  }
  put("\n");
  return text;
}

// The header line, made once when compiled.
inline constexpr auto header = header_text();

}  // namespace summary_detail

// The CSV file's column names, written once when the run creates the file.
inline constexpr const char* csv_header = summary_detail::header.data();

// The spreadsheet serial date (days since 1899-12-30, UTC) of a LogTime.
double serial_date(LogTime time);

// The summary text of one run: the header first when `with_header`, then the
// date of `last_time` and the totals; early logs report no overwritten and
// too-old bytes.
std::string csv_summary_text(bool with_header, LogTime last_time, LogGeneration generation, const CounterBlock& totals);

}  // namespace airtally
