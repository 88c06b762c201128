// The exact sums of the counters of some records, 64-bit and never wrapped
// (2^32 records of 2^32 - 1 each still fit), on which sum's rows, report's
// tables and the charts' buckets are built; and what is worked out from the
// sums alone: airtally's wrapped totals and the bytes not sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "log/counters.h"
#include "log/generation.h"
#include "log/log_record.h"

namespace airtally {

// How many records, and each counter's sum, in body order.
struct CounterSums {
  // The sums first, where a sum held alone (sum --by log's row) lies on a
  // 16-byte boundary: the additions stay whole aligned vector steps.
  std::array<std::uint64_t, counter_count> counters{};
  std::uint64_t records = 0;

  // The sum of one counter.
  std::uint64_t operator[](Counter counter) const { return counters[position(counter)]; }

  // Adds one record's body, every counter as the log holds it (`reserved`,
  // and an early log's overwritten and too-old bytes, too): as sum and
  // dump show them.
  void add(const RecordBuffer& body) {
    ++records;
    for (std::size_t i = 0; i < counter_count; ++i) counters[i] += body_counter(body, counter_at(i));
  }

  // Adds one record's body as a log of `generation` counts it: `reserved`,
  // and in an early log the overwritten and too-old bytes, add 0 (as the
  // charts draw them).
  void add(const RecordBuffer& body, LogGeneration generation) {
    add(body);
    // All sixteen added whole, which stays a few vector additions, and
    // what the generation does not count taken back out.
    using enum Counter;
    for (Counter c : {reserved, bytes_overwritten, bytes_too_old})
      if (!counts(generation, c)) counters[position(c)] -= body_counter(body, c);
  }

  // Adds the records that `other` sums.
  void add(const CounterSums& other) {
    records += other.records;
    for (std::size_t i = 0; i < counter_count; ++i) counters[i] += other.counters[i];
  }

  bool operator==(const CounterSums&) const = default;
};

// Some records' sums with the earliest and latest of their times: a log's
// row in sum --by log and on report's log page.
struct LogSums : CounterSums {
  LogTime first = 0;  // valid when records > 0
  LogTime last = 0;

  // Adds one record, every counter as the log holds it.
  void add(LogTime time, const RecordBuffer& body) {
    first = records == 0 || time < first ? time : first;
    last = records == 0 || time > last ? time : last;
    CounterSums::add(body);
  }

  // Adds the records that `other` sums, with their times.
  void add(const LogSums& other) {
    if (other.records == 0) return;
    first = records == 0 || other.first < first ? other.first : first;
    last = records == 0 || other.last > last ? other.last : last;
    CounterSums::add(other);
  }

  bool operator==(const LogSums&) const = default;
};

// airtally's totals of the same records, as add_counters makes them: each
// counter but `reserved` wrapped to 32 bits as the log's counters wrap,
// which is the low 32 bits of its exact sum; `reserved` 0.
inline CounterBlock wrapped_totals(const CounterSums& sums) {
  CounterBlock totals;
  for (std::size_t i = 0; i < counter_count; ++i) totals.values[i] = static_cast<std::uint32_t>(sums.counters[i]);
  totals[Counter::reserved] = 0;
  return totals;
}

// The bytes not sent: requested less transmitted, 0 when as many or more
// were transmitted.
inline std::uint64_t bytes_not_sent(const CounterSums& sums) {
  const std::uint64_t requested = sums[Counter::bytes_requested], sent = sums[Counter::bytes_transmitted];
  return requested > sent ? requested - sent : 0;
}

// The share of the bytes requested that were not sent, 0 to 1; 0 when none
// were requested.
inline double share_not_sent(const CounterSums& sums) {
  const std::uint64_t requested = sums[Counter::bytes_requested];
  return requested == 0 ? 0 : static_cast<double>(bytes_not_sent(sums)) / static_cast<double>(requested);
}

}  // namespace airtally
