// printf-exact decimal fields, written straight into a line buffer.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

namespace airtally {

// Writes `digits` (length `size`) right-aligned in `width` characters after
// an optional sign character; returns the end of the field.
inline char* put_padded(char* out, const char* digits, int size, char sign,
                        int width) {
  const int used = size + (sign != 0 ? 1 : 0);
  for (int i = used; i < width; ++i) *out++ = ' ';
  if (sign != 0) *out++ = sign;
  std::memcpy(out, digits, static_cast<std::size_t>(size));
  return out + size;
}

// printf's "%*ld" for a signed 32-bit counter; with `space_flag`, "% *ld".
inline char* put_signed(char* out, std::int32_t value, int width,
                        bool space_flag = false) {
  char digits[16];
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value)
                : static_cast<std::uint32_t>(value);
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const char sign = value < 0 ? '-' : (space_flag ? ' ' : 0);
  return put_padded(out, digits, static_cast<int>(end - digits), sign, width);
}

// printf's "%*lu" for an unsigned 32-bit counter.
inline char* put_unsigned(char* out, std::uint32_t value, int width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return put_padded(out, digits, static_cast<int>(end - digits), 0, width);
}

// printf's "%02d".
inline char* put_two_digits(char* out, int value) {
  if (value >= 0 && value < 100) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
  }
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto size = static_cast<std::size_t>(end - digits);
  std::memcpy(out, digits, size);
  return out + size;
}

}  // namespace airtally
