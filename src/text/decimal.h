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

// The four digits of every number below 10^4, zero-padded.
struct DecimalQuads {
  char text[10000][4];
};

inline constexpr DecimalQuads decimal_quads = [] {
  DecimalQuads q{};
  for (int i = 0; i < 10000; ++i) {
    q.text[i][0] = static_cast<char>('0' + i / 1000);
    q.text[i][1] = static_cast<char>('0' + i / 100 % 10);
    q.text[i][2] = static_cast<char>('0' + i / 10 % 10);
    q.text[i][3] = static_cast<char>('0' + i % 10);
  }
  return q;
}();

// The most that put_decimal of a 32-bit value may store from `out`; the
// characters beyond the number's end are scratch for the next field.
inline constexpr std::size_t decimal_store_size = 12;

// The same for 32-bit values, the rows' counters, with one branch only for
// numbers of nine or ten digits: the last eight zero-padded digits come
// from two four-digit groups as one word, shifted so that the leading
// zeros drop off, and stored at once.
inline char* put_decimal(char* out, std::uint32_t value) {
  if constexpr (std::endian::native != std::endian::little) {
    return put_decimal(out, std::uint64_t{value});
  } else {
    const int digits = decimal_digits(value);
    const std::uint32_t high = value / 100000000;  // at most 42
    const std::uint32_t rest = value - high * 100000000;
    const std::uint32_t middle = rest / 10000;
    const std::uint32_t low = rest - middle * 10000;
    std::uint32_t middle_chars, low_chars;
    std::memcpy(&middle_chars, decimal_quads.text[middle], 4);
    std::memcpy(&low_chars, decimal_quads.text[low], 4);
    const std::uint64_t last_eight = std::uint64_t{middle_chars} | std::uint64_t{low_chars} << 32;
    if (digits > 8) [[unlikely]] {
      std::uint32_t high_chars;
      std::memcpy(&high_chars, decimal_quads.text[high], 4);
      const int lead = digits - 8;
      high_chars >>= 8 * (4 - lead);
      std::memcpy(out, &high_chars, 4);
      std::memcpy(out + lead, &last_eight, 8);
      return out + digits;
    }
    const std::uint64_t chars = last_eight >> (8 * (8 - digits));
    std::memcpy(out, &chars, 8);
    return out + digits;
  }
}

}  // namespace airtally
