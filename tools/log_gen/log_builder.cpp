/*
 * Grows a byte vector and stores into its new tail through the log layer, which alone decides byte
 * order and record layout.
 */
#include "log_gen/log_builder.h"

namespace airtally::log_gen {

void append_u16(Bytes& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  // The pointer is taken after the resize, which may have moved the bytes.
  store_u16(out.data() + out.size() - 2, value);
}

void append_u32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  store_u32(out.data() + out.size() - 4, value);
}

void append_record(Bytes& out, LogTime time, const CounterBlock& block) {
  const WholeRecord record = encode_record(time, block);
  out.insert(out.end(), record.begin(), record.end());
}

Bytes counting_body(std::size_t size, std::uint8_t first) {
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(first + i);
  return body;
}

}  // namespace airtally::log_gen
