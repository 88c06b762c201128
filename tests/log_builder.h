// The log builder's names for tests, and the test oracles on top of it:
// what a log cut at any byte must give, and a log of mixed records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "log_gen/log_builder.h"

namespace airtally::testing {

using log_gen::append_u32;
using log_gen::Bytes;
using log_gen::counting_body;
using log_gen::LogBuilder;

// `count` records from `start`, `step` seconds apart, their counters random
// and often near the top of 32 bits; every 400 records the clock steps back
// an hour and a half, so that an hour of the log comes back after others:
// logs whose hours the archive's hourly sums must get right.
inline Bytes hour_crossing_records(LogTime start, LogTime step, int count, unsigned seed) {
  std::mt19937 rng(seed);
  LogBuilder b;
  LogTime t = start;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::uint32_t& v : c.values) v = rng() % 3 == 0 ? 4294967295u - rng() % 4 : rng() % 5000;
    b.record(t, c);
    t = i % 400 == 399 ? t - 5400 : t + step;
  }
  return b.bytes;
}

// What a log cut after `size` bytes must give, worked out from the record
// layout: complete records are those wholly inside the cut, and a cut inside
// a time field mixes its bytes into the previous time.
struct CutExpectation {
  int complete = 0;
  int time_only = 0;
  LogTime last_time = 0;
};

struct LaidRecord {
  std::size_t start;
  std::uint16_t length;
  LogTime time;
};

inline CutExpectation expect_cut(const std::vector<LaidRecord>& records, std::size_t size) {
  CutExpectation e;
  for (const LaidRecord& r : records) {
    const std::size_t time_at = r.start + 2;
    if (size <= time_at) break;
    const std::size_t time_bytes = std::min<std::size_t>(size - time_at, 4);
    for (std::size_t i = 0; i < time_bytes; ++i) {
      const unsigned shift = 8 * static_cast<unsigned>(i);
      e.last_time = (e.last_time & ~(0xFFu << shift)) | (((r.time >> shift) & 0xFFu) << shift);
    }
    if (time_bytes < 4) break;
    const std::size_t end = time_at + 4 + static_cast<std::uint16_t>(r.length - 4);
    if (r.length != 4 && size >= end)
      ++e.complete;
    else
      ++e.time_only;
    if (size < end) break;
  }
  return e;
}

// A few mixed records: complete, empty body, short body, oversized body.
struct MixedLog {
  LogBuilder log;
  std::vector<LaidRecord> records;
};

inline MixedLog mixed_log() {
  MixedLog m;
  auto lay = [&m](std::uint16_t length, LogTime time, std::size_t body) {
    m.records.push_back({m.log.bytes.size(), length, time});
    m.log.raw_record(length, time, counting_body(body));
  };
  lay(68, 0x2A12C3D4, 64);
  lay(4, 0x2A12C4F0, 0);
  lay(28, 0x2B000001, 24);
  lay(80, 0x2AFFFFFF, 76);
  lay(68, 0x01020304, 64);
  return m;
}

}  // namespace airtally::testing
