#include "log/log_record.h"

#include <algorithm>
#include <cstring>

namespace airtally {
namespace {

std::uint32_t load_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void store_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The counters in body order, for decoding and encoding alike.
constexpr std::uint32_t CounterBlock::*body_order[] = {
    &CounterBlock::fill_cmds,         &CounterBlock::start_cmds,
    &CounterBlock::end_cmds,          &CounterBlock::no_first,
    &CounterBlock::no_second,         &CounterBlock::no_third,
    &CounterBlock::bytes_requested,   &CounterBlock::bytes_overwritten,
    &CounterBlock::bytes_too_old,     &CounterBlock::bytes_pfh_error,
    &CounterBlock::bytes_fopen_error, &CounterBlock::bytes_ended,
    &CounterBlock::bytes_transmitted, &CounterBlock::reserved,
    &CounterBlock::dir_requests,      &CounterBlock::dir_bytes_transmitted,
};
static_assert(std::size(body_order) * 4 == counter_block_size);

}  // namespace

CounterBlock decode_counter_block(const RecordBuffer& buffer) {
  CounterBlock block;
  for (std::size_t i = 0; i < std::size(body_order); ++i)
    block.*body_order[i] = load_u32(buffer.data() + 4 * i);
  return block;
}

RecordBuffer encode_counter_block(const CounterBlock& block) {
  RecordBuffer buffer{};
  for (std::size_t i = 0; i < std::size(body_order); ++i)
    store_u32(buffer.data() + 4 * i, block.*body_order[i]);
  return buffer;
}

ReadOutcome read_record(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  // The usual record, length 68 and wholly in the stream's chunk: taken in
  // one step, with the same effect as the field-by-field reads below.
  constexpr std::size_t full_record = 2 + 4 + counter_block_size;
  if (const std::uint8_t* record = log.peek(full_record);
      record != nullptr && record[0] == 68 && record[1] == 0) {
    time = load_u32(record + 2);
    std::memcpy(buffer.data(), record + 6, counter_block_size);
    log.consume(full_record);
    return ReadOutcome::complete;
  }

  std::uint8_t field[4];
  if (log.read_item(field, 2) < 2) return ReadOutcome::no_record;
  const auto length = static_cast<std::uint16_t>(field[0] | field[1] << 8);

  // The time field lands in the caller's variable byte by byte, low-order
  // first, so a cut field leaves the earlier time's high-order bytes.
  const std::size_t time_bytes = log.read_item(field, 4);
  if (time_bytes == 4) time = load_u32(field);
  else for (std::size_t i = 0; i < time_bytes; ++i) {
    const unsigned shift = 8 * static_cast<unsigned>(i);
    time = (time & ~(LogTime{0xFF} << shift)) | LogTime{field[i]} << shift;
  }
  if (time_bytes < 4) return ReadOutcome::no_record;

  // Lengths 0 to 3 wrap to bodies of 65532 to 65535 bytes, as the field says.
  const auto body_size = static_cast<std::uint16_t>(length - 4);
  if (body_size == 0) return ReadOutcome::time_only;
  if (body_size == counter_block_size)  // the usual record: a full body
    return log.read_item(buffer.data(), counter_block_size) == counter_block_size
               ? ReadOutcome::complete
               : ReadOutcome::time_only;
  const std::size_t kept = std::min<std::size_t>(body_size, buffer.size());
  if (log.read_item(buffer.data(), kept) < kept) return ReadOutcome::time_only;
  const std::size_t beyond = body_size - kept;
  if (beyond > 0 && log.skip(beyond) < beyond) return ReadOutcome::time_only;
  return ReadOutcome::complete;
}

}  // namespace airtally
