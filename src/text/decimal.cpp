/*
 * String-returning wrappers that format into a stack buffer sized for the longest result, then
 * copy what was written.
 */
#include "text/decimal.h"

namespace airtally {

std::string two_digits(int value) {
  char text[12];
  return std::string(text, put_two_digits(text, value));
}

std::string decimal_text(std::uint64_t value) {
  char text[20];
  return std::string(text, put_decimal(text, value));
}

std::string grouped_decimal(std::uint64_t value) {
  char digits[20];
  const std::size_t size = static_cast<std::size_t>(put_decimal(digits, value) - digits);
  std::string out;
  out.reserve(size + size / 3);
  for (std::size_t i = 0; i < size; ++i) {
    // A comma goes where a multiple of three digits remains: 1041117 gets them at i = 1 and 4.
    if (i > 0 && (size - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string hex_text(std::uint64_t value) {
  char text[16];
  return std::string(text, put_hex_digits(text, value, sizeof text));
}

}  // namespace airtally
