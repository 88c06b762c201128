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
constexpr std::size_t position(Counter counter) { return static_cast<std::size_t>(counter); }

// The counter at position `i` of the body (the inverse of position).
constexpr Counter counter_at(std::size_t i) { return static_cast<Counter>(i); }

// The counters' names in body order: dump's column names and NDJSON keys.
inline constexpr std::array<std::string_view, counter_count> counter_names = {
    "fill_cmds",         "start_cmds",      "end_cmds",          "no_first",
    "no_second",         "no_third",        "bytes_requested",   "bytes_overwritten",
    "bytes_too_old",     "bytes_pfh_error", "bytes_fopen_error", "bytes_ended",
    "bytes_transmitted", "reserved",        "dir_requests",      "dir_bytes_transmitted"};

// The values of the sixteen counters of one record (or their wrapped sums),
// in body order.
struct CounterBlock {
  std::array<std::uint32_t, counter_count> values{};

  std::uint32_t& operator[](Counter counter) { return values[position(counter)]; }
  std::uint32_t operator[](Counter counter) const { return values[position(counter)]; }
  bool operator==(const CounterBlock&) const = default;
};

// Adds the counted counters of `block` (all but `reserved`) into `totals`,
// wrapping modulo 2^32 as the log's 32-bit counters do.
inline void add_counters(const CounterBlock& block, CounterBlock& totals) {
  // Summed whole into a scratch block and stored back: the sixteen lanes
  // stay a few vector additions.
  std::uint32_t sums[counter_count];
  for (std::size_t i = 0; i < counter_count; ++i) sums[i] = totals.values[i] + block.values[i];
  sums[position(Counter::reserved)] = totals[Counter::reserved];
  for (std::size_t i = 0; i < counter_count; ++i) totals.values[i] = sums[i];
}

}  // namespace airtally
