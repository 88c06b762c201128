// Unpadded decimal numbers written straight into a line buffer: the rows
// of kxtool carry twenty of them each.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace airtally {
namespace decimal_detail {

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t powers_of_ten[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
    100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
    10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
    100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};

}  // namespace decimal_detail

// The number of decimal digits of `value` (1 for 0).
inline int decimal_digits(std::uint64_t value) {
  // bit_width * log10(2), then one comparison to correct it.
  // Powers of ten from 10 up are even, so `value | 1` keeps every digit
  // count and makes 0 count as one digit.
  const std::uint64_t v = value | 1;
  const int guess = (std::bit_width(v) * 1233) >> 12;
  return guess + 1 - (v < decimal_detail::powers_of_ten[guess]);
}

// Writes `value` in decimal, as "%llu" would; returns the end. At most 20
// characters.
inline char* put_decimal(char* out, std::uint64_t value) {
  char* const end = out + decimal_digits(value);
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, decimal_detail::digit_pairs + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(p - 2, decimal_detail::digit_pairs + 2 * value, 2);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// The same for 32-bit values, whose division by 100 is cheaper.
inline char* put_decimal(char* out, std::uint32_t value) {
  char* const end = out + decimal_digits(value);
  char* p = end;
  while (value >= 100) {
    const std::uint32_t pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, decimal_detail::digit_pairs + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(p - 2, decimal_detail::digit_pairs + 2 * value, 2);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace airtally
