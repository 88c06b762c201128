// Unpadded decimal numbers written straight into a line buffer: the rows
// of kxtool carry twenty of them each.
#pragma once

#include <array>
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

namespace decimal_detail {

// For each bit width of a 32-bit value: its digit count, and the value at
// which the count goes up within that width, folded into one word so that
// (value + word) >> 32 is the digit count.
inline constexpr std::array<std::uint64_t, 32> digit_count_words = [] {
  std::array<std::uint64_t, 32> words{};
  for (int i = 0; i < 32; ++i) {
    const std::uint64_t low = std::uint64_t{1} << i, high = std::uint64_t{1} << (i + 1);
    std::uint64_t digits = 1, power = 10;
    while (power <= low) {
      ++digits;
      power *= 10;
    }
    words[static_cast<std::size_t>(i)] = digits << 32 | (power < high ? (std::uint64_t{1} << 32) - power : 0);
  }
  return words;
}();

// The eight zero-padded ASCII digits of `value` (below 10^8), the most
// significant in the lowest byte: divisions by 10^4, 100 and 10 done in
// the lanes of one word by multiplying.
inline std::uint64_t eight_digits(std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint64_t halves = high | std::uint64_t{value - high * 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t pairs = (halves - 100 * hundreds) << 16 | hundreds;
  std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
  tens += (pairs - 10 * tens) << 8;
  return tens + 0x3030303030303030ULL;
}

}  // namespace decimal_detail

// The number of decimal digits of a 32-bit `value` (1 for 0).
inline int decimal_digits(std::uint32_t value) {
  const int width = std::bit_width(value | 1) - 1;
  return static_cast<int>((value + decimal_detail::digit_count_words[static_cast<std::size_t>(width)]) >> 32);
}

// The most that put_decimal of a 32-bit value may store from `out`; the
// characters beyond the number's end are scratch for the next field.
inline constexpr std::size_t decimal_store_size = 12;

// The same for 32-bit values, the rows' counters, with one branch only for
// numbers of nine or ten digits: the last eight digits are made as one
// word, shifted so that the leading zeros drop off, and stored at once.
inline char* put_decimal(char* out, std::uint32_t value) {
  if constexpr (std::endian::native != std::endian::little) {
    return put_decimal(out, std::uint64_t{value});
  } else {
    if (value >= 100000000) {
      const std::uint32_t high = value / 100000000;  // 1 to 42
      const std::uint64_t chars = decimal_detail::eight_digits(value - high * 100000000);
      const int lead = high >= 10 ? 2 : 1;
      if (lead == 2) {
        std::memcpy(out, decimal_detail::digit_pairs + 2 * high, 2);
      } else {
        out[0] = static_cast<char>('0' + high);
      }
      std::memcpy(out + lead, &chars, 8);
      return out + lead + 8;
    }
    // The leading zeros are the low bytes that hold '0': counted from the
    // digits' values, which are nonzero from the first significant one on.
    const std::uint64_t chars = decimal_detail::eight_digits(value);
    const int zeros = value == 0 ? 7 : std::countr_zero(chars - 0x3030303030303030ULL) / 8;
    const std::uint64_t shifted = chars >> (8 * zeros);
    std::memcpy(out, &shifted, 8);
    return out + 8 - zeros;
  }
}

// Writes numbers that move slowly from one row to the next (byte offsets,
// times): the digits above the last five are kept from the number before
// while they stay the same, and only the last five are worked out.
class SlowDecimalWriter {
 public:
  char* put(char* out, std::uint64_t value) {
    const std::uint64_t high = value / 100000;
    const auto low = static_cast<std::uint32_t>(value - high * 100000);
    if (high == 0) return put_decimal(out, low);
    if (high != high_) {
      high_ = high;
      prefix_size_ = static_cast<std::size_t>(put_decimal(prefix_, high) - prefix_);
    }
    std::memcpy(out, prefix_, sizeof prefix_);
    out += prefix_size_;
    // The last five digits, zero-padded: one digit and two pairs.
    const std::uint32_t first = low / 10000, rest = low - first * 10000;
    const std::uint32_t middle = rest / 100, last = rest - middle * 100;
    out[0] = static_cast<char>('0' + first);
    std::memcpy(out + 1, decimal_detail::digit_pairs + 2 * middle, 2);
    std::memcpy(out + 3, decimal_detail::digit_pairs + 2 * last, 2);
    return out + 5;
  }

 private:
  std::uint64_t high_ = 0;       // 0: nothing kept (such numbers need no prefix)
  char prefix_[24] = {};         // the digits of high_, at most 15
  std::size_t prefix_size_ = 0;
};

}  // namespace airtally
