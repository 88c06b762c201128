// The KX log record, its counter block, and the reading of one record.
#pragma once

#include <array>
#include <cstdint>

#include "log/log_stream.h"

namespace airtally {

// Seconds since 1970-01-01 00:00:00 UTC, as stored in the log; arithmetic
// on it wraps modulo 2^32.
using LogTime = std::uint32_t;

// Bytes in a full record body: sixteen 32-bit counters.
inline constexpr std::size_t counter_block_size = 64;

// The one buffer that every record body is read into. It starts zeroed and
// is never cleared, so a short body replaces only its leading bytes.
using RecordBuffer = std::array<std::uint8_t, counter_block_size>;

// The sixteen counters of a record body, in their order in the file.
struct CounterBlock {
  std::uint32_t fill_cmds = 0;
  std::uint32_t start_cmds = 0;
  std::uint32_t end_cmds = 0;
  std::uint32_t no_first = 0;
  std::uint32_t no_second = 0;
  std::uint32_t no_third = 0;
  std::uint32_t bytes_requested = 0;
  std::uint32_t bytes_overwritten = 0;
  std::uint32_t bytes_too_old = 0;
  std::uint32_t bytes_pfh_error = 0;
  std::uint32_t bytes_fopen_error = 0;
  std::uint32_t bytes_ended = 0;
  std::uint32_t bytes_transmitted = 0;
  std::uint32_t reserved = 0;
  std::uint32_t dir_requests = 0;
  std::uint32_t dir_bytes_transmitted = 0;

  bool operator==(const CounterBlock&) const = default;
};

// What one call of read_record got.
enum class ReadOutcome {
  no_record,  // the length or the time field did not arrive in full
  time_only,  // length and time arrived, the body did not
  complete,   // length, time and every body byte arrived
};

// Decodes the buffer's sixteen little-endian counters.
CounterBlock decode_counter_block(const RecordBuffer& buffer);

// Encodes a counter block as a 64-byte little-endian body (the inverse of
// decode_counter_block; used to build logs).
RecordBuffer encode_counter_block(const CounterBlock& block);

// Reads the next record: its time into `time` (a time field cut short
// replaces only the low-order bytes that arrived), the first 64 bytes of its
// body into `buffer`, skipping any body bytes beyond them.
ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer);

}  // namespace airtally
