// Builds small KX logs byte by byte for tests.
#pragma once

#include <cstdint>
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

}  // namespace airtally::testing
