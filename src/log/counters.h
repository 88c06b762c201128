// The sixteen counters of a record body: their positions and names, and
// the block of their values that every reader, writer and table indexes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace airtally {

// A counter, by its position in the record body.
enum class Counter : std::uint8_t {
  fill_cmds,
  start_cmds,
  end_cmds,
  no_first,
  no_second,
  no_third,
  bytes_requested,
  bytes_overwritten,
  bytes_too_old,
  bytes_pfh_error,
  bytes_fopen_error,
  bytes_ended,
  bytes_transmitted,
  reserved,  // never counted: no total or chart includes it
  dir_requests,
  dir_bytes_transmitted,
};

inline constexpr std::size_t counter_count = 16;

// The counter's position in the body (0 to 15); its bytes start at 4 times it.
constexpr std::size_t position(Counter counter) {
  return static_cast<std::size_t>(counter);
}

// The counter at position `i` of the body (the inverse of position).
constexpr Counter counter_at(std::size_t i) {
  return static_cast<Counter>(i);
}

// A counter's names in the programs' outputs, side by side; an empty one
// where that output does not show the counter.
struct CounterInfo {
  Counter counter;
  std::string_view name;     // dump's column and NDJSON key, sum's --rank ("start_cmds")
  std::string_view label;    // the table's short column label ("Start")
  std::string_view legend;   // its name in a chart's legend ("Start")
  std::string_view summary;  // its column in the CSV summary line ("Start Cmds")
  std::string_view report;   // its column in report's tables of totals ("Start cmds")
};

// Every counter's names, in body order.
inline constexpr CounterInfo counter_table[counter_count] = {
    // counter               name                     label       legend               summary              report
    {Counter::fill_cmds, "fill_cmds", "Fill", "Fill", "Hole Fills", "Fill cmds"},
    {Counter::start_cmds, "start_cmds", "Start", "Start", "Start Cmds", "Start cmds"},
    {Counter::end_cmds, "end_cmds", "End", "End", "End Cmds", "End cmds"},
    {Counter::no_first, "no_first", "NO-1", "NO-1", "No -2", ""},
    {Counter::no_second, "no_second", "NO-2", "NO-2", "No -1", ""},
    {Counter::no_third, "no_third", "NO-3", "NO-3", "No -3", ""},
    {Counter::bytes_requested, "bytes_requested", "Req'd", "Requested", "Bytes requested", "Bytes requested"},
    {Counter::bytes_overwritten, "bytes_overwritten", "OvrWr", "Overwritten", "Overwritten", ""},
    {Counter::bytes_too_old, "bytes_too_old", "TooOld", "Too old", "Too old", ""},
    {Counter::bytes_pfh_error, "bytes_pfh_error", "PFHerr", "PFH error", "PFH Error", ""},
    {Counter::bytes_fopen_error, "bytes_fopen_error", "Fopen", "Fopen error", "Fopen Error", ""},
    {Counter::bytes_ended, "bytes_ended", "Ended", "Ended", "Ended", ""},
    {Counter::bytes_transmitted, "bytes_transmitted", "Tx'd", "Transmitted", "Bytes transmitted", "Bytes transmitted"},
    {Counter::reserved, "reserved", "", "", "", ""},
    {Counter::dir_requests, "dir_requests", "Requests", "Requests", "Dir Requests", "Dir requests"},
    {Counter::dir_bytes_transmitted, "dir_bytes_transmitted", "Tx'd", "Bytes transmitted", "Bytes of Dirs Txd",
     "Dir bytes transmitted"},
};

// The names of `counter`.
constexpr const CounterInfo& counter_info(Counter counter) {
  return counter_table[position(counter)];
}

// The counter's label wherever a person reads it, on every page and in
// sum's table: report's column name where it has one, else the legend's
// name ("Too old"); "Reserved" for the counter no total counts.
constexpr std::string_view person_label(Counter counter) {
  const CounterInfo& info = counter_info(counter);
  return !info.report.empty() ? info.report : !info.legend.empty() ? info.legend : "Reserved";
}

// Whether every row of the table stands at its counter's position.
constexpr bool table_in_body_order() {
  for (std::size_t i = 0; i < counter_count; ++i)
    if (position(counter_table[i].counter) != i) return false;
  return true;
}
static_assert(table_in_body_order(), "counter_table lists the counters in body order");

// The counters' names in body order: dump's column names and NDJSON keys.
inline constexpr std::array<std::string_view, counter_count> counter_names = [] {
  std::array<std::string_view, counter_count> names{};
  for (std::size_t i = 0; i < counter_count; ++i) names[i] = counter_table[i].name;
  return names;
}();

// Each counter's metric for Prometheus, in body order: a cumulative
// counter named by Prometheus's conventions (the unit in the name, then
// _total); empty for `reserved`, which no total counts.
inline constexpr std::array<std::string_view, counter_count> counter_metric_names = {
    "kx_fill_commands_total",      "kx_start_commands_total",
    "kx_end_commands_total",       "kx_no_first_total",
    "kx_no_second_total",          "kx_no_third_total",
    "kx_requested_bytes_total",    "kx_overwritten_bytes_total",
    "kx_too_old_bytes_total",      "kx_pfh_error_bytes_total",
    "kx_fopen_error_bytes_total",  "kx_ended_bytes_total",
    "kx_transmitted_bytes_total",  "",
    "kx_directory_requests_total", "kx_directory_transmitted_bytes_total",
};

// The values of the sixteen counters of one record (or their wrapped sums),
// in body order.
struct CounterBlock {
  std::array<std::uint32_t, counter_count> values{};

  std::uint32_t& operator[](Counter counter) { return values[position(counter)]; }
  std::uint32_t operator[](Counter counter) const { return values[position(counter)]; }
  bool operator==(const CounterBlock&) const = default;
};

// Adds the counted counters of `block` (all but `reserved`) into `totals`,
// wrapping modulo 2^32 as the log's 32-bit counters do: airtally's totals,
// added record by record (kxtool's exact sums are 64-bit, and give these as
// their low 32 bits).
inline void add_counters(const CounterBlock& block, CounterBlock& totals) {
  // Summed whole into a scratch block and stored back: the sixteen lanes
  // stay a few vector additions.
  std::uint32_t sums[counter_count];
  for (std::size_t i = 0; i < counter_count; ++i) sums[i] = totals.values[i] + block.values[i];
  sums[position(Counter::reserved)] = totals[Counter::reserved];
  for (std::size_t i = 0; i < counter_count; ++i) totals.values[i] = sums[i];
}

}  // namespace airtally
