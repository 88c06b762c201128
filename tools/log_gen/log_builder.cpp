#include "log_gen/log_builder.h"

namespace airtally::log_gen {

void append_u16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_record(Bytes& out, LogTime time, const CounterBlock& block) {
  append_u16(out, 68);
  append_u32(out, time);
  const RecordBuffer body = encode_counter_block(block);
  out.insert(out.end(), body.begin(), body.end());
}

Bytes counting_body(std::size_t size, std::uint8_t first) {
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(first + i);
  return body;
}

}  // namespace airtally::log_gen
