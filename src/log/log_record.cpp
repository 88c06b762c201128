#include "log/log_record.h"

#include <algorithm>
#include <cstring>

namespace airtally {

RecordBuffer encode_counter_block(const CounterBlock& block) {
  RecordBuffer buffer{};
  for (std::size_t i = 0; i < counter_count; ++i) store_u32(buffer.data() + 4 * i, block.values[i]);
  return buffer;
}

WholeRecord encode_record(LogTime time, const CounterBlock& block) {
  WholeRecord record{};
  store_u16(record.data(), record_size);
  store_u32(record.data() + 2, time);
  const RecordBuffer body = encode_counter_block(block);
  std::memcpy(record.data() + 6, body.data(), body.size());
  return record;
}

ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer, std::uint16_t& length) {
  std::uint8_t field[4];
  if (log.read_item(field, 2) < 2) return ReadOutcome::no_record;
  length = static_cast<std::uint16_t>(field[0] | field[1] << 8);

  // The time field lands in the caller's variable byte by byte, low-order
  // first, so a cut field leaves the earlier time's high-order bytes.
  const std::size_t time_bytes = log.read_item(field, 4);
  if (time_bytes == 4)
    time = load_u32(field);
  else
    for (std::size_t i = 0; i < time_bytes; ++i) {
      const unsigned shift = 8 * static_cast<unsigned>(i);
      time = (time & ~(LogTime{0xFF} << shift)) | LogTime{field[i]} << shift;
    }
  if (time_bytes < 4) return ReadOutcome::no_record;

  // Lengths 0 to 3 wrap to bodies of 65532 to 65535 bytes, as the field says.
  const auto body_size = static_cast<std::uint16_t>(length - 4);
  if (body_size == 0) return ReadOutcome::time_only;
  if (body_size == counter_block_size)  // the usual record: a full body
    return log.read_item(buffer.data(), counter_block_size) == counter_block_size ? ReadOutcome::complete
                                                                                  : ReadOutcome::time_only;
  const std::size_t kept = std::min<std::size_t>(body_size, buffer.size());
  if (log.read_item(buffer.data(), kept) < kept) return ReadOutcome::time_only;
  const std::size_t beyond = body_size - kept;
  if (beyond > 0 && log.skip(beyond) < beyond) return ReadOutcome::time_only;
  return ReadOutcome::complete;
}

ReadOutcome read_record_by_fields(LogStream& log, LogTime& time, RecordBuffer& buffer) {
  std::uint16_t length = 0;
  return read_record_by_fields(log, time, buffer, length);
}

}  // namespace airtally
