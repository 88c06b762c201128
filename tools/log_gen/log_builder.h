// KX logs assembled byte by byte: complete records, records with any length
// field and body, and raw bytes, for tests, fuzz seeds and the generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "log/log_record.h"

namespace airtally::log_gen {

using Bytes = std::vector<std::uint8_t>;

// A little-endian 16-bit field, stored by the log layer.
void append_u16(Bytes& out, std::uint16_t value);

// A little-endian 32-bit field, stored by the log layer.
void append_u32(Bytes& out, std::uint32_t value);

// A complete record: length record_size, the time and the 64-byte body of
// `block`, as the log layer encodes it.
void append_record(Bytes& out, LogTime time, const CounterBlock& block);

// A log assembled record by record.
struct LogBuilder {
  Bytes bytes;

  // A complete record.
  LogBuilder& record(LogTime time, const CounterBlock& block = {}) {
    append_record(bytes, time, block);
    return *this;
  }

  // A record with any length field and exactly `body` following the time.
  LogBuilder& raw_record(std::uint16_t length, LogTime time, const Bytes& body = {}) {
    append_u16(bytes, length);
    append_u32(bytes, time);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }

  // Bytes as they are.
  LogBuilder& raw(std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }
  LogBuilder& raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }

  // Drops the last `count` bytes: a log cut short.
  LogBuilder& cut(std::size_t count) {
    bytes.resize(bytes.size() - count);
    return *this;
  }
};

// A body of `size` bytes counting up from `first`, wrapping after 255.
Bytes counting_body(std::size_t size, std::uint8_t first = 1);

}  // namespace airtally::log_gen
