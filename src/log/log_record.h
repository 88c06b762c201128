// The KX log record and the reading of one record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "log/counters.h"
#include "log/log_stream.h"

namespace airtally {

// Seconds since 1970-01-01 00:00:00 UTC, as stored in the log; arithmetic
// on it wraps modulo 2^32.
using LogTime = std::uint32_t;

// Bytes in a full record body: sixteen 32-bit counters.
inline constexpr std::size_t counter_block_size = 64;

// The length field of the usual record, which counts its time and a full
// body: 68.
inline constexpr std::uint16_t record_size = 4 + counter_block_size;
static_assert(record_size < 256, "the usual length field's high byte is zero");

// Bytes of a usual record in the log: its length field and the record_size
// bytes that the field counts.
inline constexpr std::size_t whole_record_size = 2 + record_size;

// The one buffer that every record body is read into. It starts zeroed and
// is never cleared, so a short body replaces only its leading bytes.
using RecordBuffer = std::array<std::uint8_t, counter_block_size>;

// What one call of read_record got.
enum class ReadOutcome {
  no_record,  // the length or the time field did not arrive in full
  time_only,  // length and time arrived, the body did not
  complete,   // length, time and every body byte arrived
};

// A little-endian 32-bit field of the log.
inline std::uint32_t load_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Stores `value` as a little-endian 16-bit field of the log.
inline void store_u16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Stores `value` as a little-endian 32-bit field of the log (the inverse of
// load_u32).
inline void store_u32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Whether the two bytes of a length field hold record_size.
inline bool is_usual_length(const std::uint8_t* field) {
  return field[0] == record_size && field[1] == 0;
}

// The value of `counter` in a record body.
inline std::uint32_t body_counter(const RecordBuffer& body, Counter counter) {
  return load_u32(body.data() + 4 * position(counter));
}

// Decodes the buffer's sixteen little-endian counters.
inline CounterBlock decode_counter_block(const RecordBuffer& buffer) {
  CounterBlock block;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < counter_count; ++i) block.values[i] = body_counter(buffer, counter_at(i));
  return block;
}

// Encodes a counter block as a 64-byte little-endian body (the inverse of
// decode_counter_block; used to build logs).
RecordBuffer encode_counter_block(const CounterBlock& block);

// The bytes of a usual record: its length field, `time` and the body of
// `block` (what read_whole_record takes; used to build logs).
using WholeRecord = std::array<std::uint8_t, whole_record_size>;
WholeRecord encode_record(LogTime time, const CounterBlock& block);

// read_record for every record that the fast path below does not take;
// also stores the length field in `length` when it arrived.
ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer, std::uint16_t& length);
ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer);

// The usual record, length record_size and wholly in the stream's chunk,
// taken in one step with the same effect as the field-by-field reads; false
// when the next record is not such a one, and nothing is consumed.
[[gnu::always_inline]] inline bool read_whole_record(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  const std::uint8_t* record = log.peek(whole_record_size);
  // is_usual_length's test, written out: so written, airtally's per-record
  // loop compiles one instruction shorter.
  if (record == nullptr || record[0] != record_size || record[1] != 0) return false;
  time = load_u32(record + 2);
  std::memcpy(buffer.data(), record + 6, counter_block_size);
  log.consume(whole_record_size);
  return true;
}

// Reads the next record: its time into `time` (a time field cut short
// replaces only the low-order bytes that arrived), the first 64 bytes of its
// body into `buffer`, skipping any body bytes beyond them.
inline ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  if (read_whole_record(log, time, buffer)) return ReadOutcome::complete;
  return read_record_by_fields(log, time, buffer);
}

// The same, and `length` gets the record's length field when it arrived.
inline ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer, std::uint16_t& length) {
  if (read_whole_record(log, time, buffer)) {
    length = record_size;
    return ReadOutcome::complete;
  }
  return read_record_by_fields(log, time, buffer, length);
}

}  // namespace airtally
