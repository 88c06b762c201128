// The KX log record, its counter block, and the reading of one record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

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

// A little-endian 32-bit field of the log.
inline std::uint32_t load_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Decodes the buffer's sixteen little-endian counters.
inline CounterBlock decode_counter_block(const RecordBuffer& buffer) {
  const std::uint8_t* p = buffer.data();
  CounterBlock b;
  b.fill_cmds = load_u32(p + 0);
  b.start_cmds = load_u32(p + 4);
  b.end_cmds = load_u32(p + 8);
  b.no_first = load_u32(p + 12);
  b.no_second = load_u32(p + 16);
  b.no_third = load_u32(p + 20);
  b.bytes_requested = load_u32(p + 24);
  b.bytes_overwritten = load_u32(p + 28);
  b.bytes_too_old = load_u32(p + 32);
  b.bytes_pfh_error = load_u32(p + 36);
  b.bytes_fopen_error = load_u32(p + 40);
  b.bytes_ended = load_u32(p + 44);
  b.bytes_transmitted = load_u32(p + 48);
  b.reserved = load_u32(p + 52);
  b.dir_requests = load_u32(p + 56);
  b.dir_bytes_transmitted = load_u32(p + 60);
  return b;
}

// Encodes a counter block as a 64-byte little-endian body (the inverse of
// decode_counter_block; used to build logs).
RecordBuffer encode_counter_block(const CounterBlock& block);

// read_record for every record that the fast path below does not take;
// also stores the length field in `length` when it arrived.
ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer,
                                  std::uint16_t& length);
ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer);

// The usual record, length 68 and wholly in the stream's chunk, taken in
// one step with the same effect as the field-by-field reads; false when the
// next record is not such a one, and nothing is consumed.
inline bool read_whole_record(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  constexpr std::size_t full_record = 2 + 4 + counter_block_size;
  const std::uint8_t* record = log.peek(full_record);
  if (record == nullptr || record[0] != 68 || record[1] != 0) return false;
  time = load_u32(record + 2);
  std::memcpy(buffer.data(), record + 6, counter_block_size);
  log.consume(full_record);
  return true;
}

// Reads the next record: its time into `time` (a time field cut short
// replaces only the low-order bytes that arrived), the first 64 bytes of its
// body into `buffer`, skipping any body bytes beyond them.
inline ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  // read_whole_record's step, written out: called from here it costs
  // airtally's table loop about 3% more instructions per record.
  constexpr std::size_t full_record = 2 + 4 + counter_block_size;
  if (const std::uint8_t* record = log.peek(full_record);
      record != nullptr && record[0] == 68 && record[1] == 0) {
    time = load_u32(record + 2);
    std::memcpy(buffer.data(), record + 6, counter_block_size);
    log.consume(full_record);
    return ReadOutcome::complete;
  }
  return read_record_by_fields(log, time, buffer);
}

// The same, and `length` gets the record's length field when it arrived.
inline ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer,
                               std::uint16_t& length) {
  if (read_whole_record(log, time, buffer)) {
    length = 68;
    return ReadOutcome::complete;
  }
  return read_record_by_fields(log, time, buffer, length);
}

}  // namespace airtally
