// Logs in memory for the micro-benchmarks: complete records with counters of
// realistic and varied magnitudes.
#pragma once

#include <cstdint>
#include <vector>

#include "log/log_record.h"

namespace airtally::bench {

// Each draw is one xorshift step on the caller's state, so successive blocks differ while the same
// start gives the same blocks. The state must not be zero: shifts and xors would keep it there,
// and every counter would be 0.
inline CounterBlock varied_block(std::uint64_t& state) {
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 20);
  };
  CounterBlock b;
  b[Counter::start_cmds] = next() % 30;
  b[Counter::fill_cmds] = next() % 12;
  b[Counter::end_cmds] = next() % 30;
  b[Counter::no_first] = next() % 3;
  b[Counter::no_second] = next() % 2;
  b[Counter::no_third] = next() % 2;
  b[Counter::bytes_requested] = next() % 4000000;
  b[Counter::bytes_transmitted] = b[Counter::bytes_requested] - next() % 20000;
  // A second draw is taken only when the first divides by 9, so about eight blocks in nine hold 0
  // here.
  b[Counter::bytes_overwritten] = next() % 9 == 0 ? next() % 20000 : 0;
  b[Counter::bytes_too_old] = next() % 7 == 0 ? next() % 50000 : 0;
  b[Counter::bytes_ended] = next() % 5 == 0 ? next() % 100000 : 0;
  b[Counter::bytes_fopen_error] = next() % 15 == 0 ? next() % 8192 : 0;
  b[Counter::bytes_pfh_error] = next() % 20 == 0 ? next() % 4096 : 0;
  b[Counter::dir_requests] = next() % 40;
  // From 300 to 1499 bytes a request, and 0 without requests.
  b[Counter::dir_bytes_transmitted] = b[Counter::dir_requests] * (300 + next() % 1200);
  return b;
}

// `records` complete records, one a minute from 14 May 1992.
inline std::vector<std::uint8_t> synthetic_log(std::size_t records) {
  std::vector<std::uint8_t> log;
  // A record takes 70 bytes: 2 of length, 4 of time and 64 of counters.
  log.reserve(records * 70);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < records; ++i) {
    const LogTime time = 705801600 + static_cast<LogTime>(i) * 60;
    const RecordBuffer body = encode_counter_block(varied_block(state));
    log.push_back(68);
    log.push_back(0);
    // Least significant byte first: 705801600, or 0x2A11AD80, is stored as 80 AD 11 2A.
    for (int shift = 0; shift < 32; shift += 8) log.push_back(static_cast<std::uint8_t>(time >> shift));
    log.insert(log.end(), body.begin(), body.end());
  }
  return log;
}

}  // namespace airtally::bench
