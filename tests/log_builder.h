// Builds small KX logs byte by byte for tests.
#pragma once

#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "log/log_record.h"

namespace airtally::testing {

using Bytes = std::vector<std::uint8_t>;

inline void append_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void append_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A log assembled record by record.
struct LogBuilder {
  Bytes bytes;

  // A complete record: length 68, the time and the 64-byte body.
  LogBuilder& record(LogTime time, const CounterBlock& block = {}) {
    append_u16(bytes, 68);
    append_u32(bytes, time);
    const RecordBuffer body = encode_counter_block(block);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }

  // A record with any length field and exactly `body` following the time.
  LogBuilder& raw_record(std::uint16_t length, LogTime time, const Bytes& body = {}) {
    append_u16(bytes, length);
    append_u32(bytes, time);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }

  LogBuilder& raw(std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }
};

// A body of `size` bytes counting up from `first`.
inline Bytes counting_body(std::size_t size, std::uint8_t first = 1) {
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(first + i);
  return body;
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
