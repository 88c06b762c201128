// The program's one digit core. Writing: the table of digit pairs, two-digit
// fields, times of day, unpadded decimal numbers (kxtool's rows carry twenty
// of them each), numbers with thousands separators, and hex digits. Reading:
// a run of decimal digits into a number, with its overflow checked.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace airtally {
namespace decimal_detail {

// "00" to "99", two characters each: every two-digit field and the pairs of
// the longer numbers are copied from here.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace decimal_detail

// printf's "%02d": two digits for 0 to 99, all of them otherwise.
inline char* put_two_digits(char* out, int value) {
  if (value >= 0 && value < 100) [[likely]] {
    std::memcpy(out, decimal_detail::digit_pairs + 2 * value, 2);
    return out + 2;
  }
  return std::to_chars(out, out + 12, value).ptr;
}

// "HH:MM" and then `Tail` for every minute of a day, eight bytes apart: a
// time of day is one lookup and one eight-byte store.
template <char... Tail>
struct MinuteTable {
  static_assert(sizeof...(Tail) <= 3);
  char text[24 * 60][8] = {};
  constexpr MinuteTable() {
    for (int i = 0; i < 24 * 60; ++i) {
      const int h = i / 60, m = i % 60;
      const char minute[8] = {decimal_detail::digit_pairs[2 * h], decimal_detail::digit_pairs[2 * h + 1], ':',
                              decimal_detail::digit_pairs[2 * m], decimal_detail::digit_pairs[2 * m + 1], Tail...};
      for (int k = 0; k < 8; ++k) text[i][k] = minute[k];
    }
  }
};

template <char... Tail>
inline constexpr MinuteTable<Tail...> minute_table{};

// Writes `value` in decimal, as "%llu" would; returns the end. At most 20
// characters.
inline char* put_decimal(char* out, std::uint64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

namespace decimal_detail {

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

// The same for 32-bit values, the rows' counters. Most counters are small
// (commands, reasons for bytes not sent), so up to four digits take one or
// two stores; longer ones have their last eight digits made as one word,
// shifted so that the leading zeros drop off, and stored at once.
inline char* put_decimal(char* out, std::uint32_t value) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, decimal_detail::digit_pairs + 2 * value, 2);
    return out + 2;
  }
  if (value < 10000) {
    // Three or four digits: one pair, then the other pair or one digit.
    const std::uint32_t high = value / 100, low = value - high * 100;
    if (high < 10) {
      *out = static_cast<char>('0' + high);
      std::memcpy(out + 1, decimal_detail::digit_pairs + 2 * low, 2);
      return out + 3;
    }
    std::memcpy(out, decimal_detail::digit_pairs + 2 * high, 2);
    std::memcpy(out + 2, decimal_detail::digit_pairs + 2 * low, 2);
    return out + 4;
  }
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
    const int zeros = std::countr_zero(chars - 0x3030303030303030ULL) / 8;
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
  std::uint64_t high_ = 0;  // 0: nothing kept (such numbers need no prefix)
  char prefix_[24] = {};    // the digits of high_, at most 15
  std::size_t prefix_size_ = 0;
};

// The same "%02d" as a string ("05", "42", "123"): for the fields of dates,
// times and messages.
std::string two_digits(int value);

// `value` in decimal ("1041117"), as std::to_string writes it: for counts,
// offsets and sizes in messages and JSON.
std::string decimal_text(std::uint64_t value);

// `value` in decimal with a comma between every three digits ("1,041,117"):
// for the numbers that report's pages show a reader.
std::string grouped_decimal(std::uint64_t value);

// Writes the last `count` hex digits of `value`, lower case and zero-padded,
// as printf's "%0*x" does for values that fit; returns the end.
inline char* put_hex_digits(char* out, std::uint64_t value, std::size_t count) {
  constexpr char hex_digits[] = "0123456789abcdef";
  for (std::size_t i = count; i > 0; --i, value >>= 4) out[i - 1] = hex_digits[value & 0xF];
  return out + count;
}

// The 16 hex digits of `value`, lower case ("0123456789abcdef"): for
// fingerprints and the random part of scratch names.
std::string hex_text(std::uint64_t value);

// What is wrong with a run of decimal digits.
enum class DigitsFault {
  none,
  not_digits,  // empty, or holding anything but 0 to 9
  over_max,    // all digits, but more than the largest value allowed
};

// A number read from decimal digits.
struct DigitsRead {
  std::uint64_t value = 0;  // when `fault` is none
  DigitsFault fault = DigitsFault::none;
};

// Reads `text`, decimal digits alone (one at least, leading zeros allowed),
// as a number up to `max`: the one reader of the digits of times, durations
// and counts on command lines. Every character is checked, so text that is
// not all digits is not_digits however many digits come first; all digits
// naming more than `max` are over_max however many there are.
constexpr DigitsRead read_digits(std::string_view text, std::uint64_t max = UINT64_MAX) {
  if (text.empty()) return {0, DigitsFault::not_digits};
  std::uint64_t value = 0;
  bool over = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return {0, DigitsFault::not_digits};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (over || digit > max || value > (max - digit) / 10) {
      over = true;
      continue;
    }
    value = value * 10 + digit;
  }
  if (over) return {0, DigitsFault::over_max};
  return {value, DigitsFault::none};
}

}  // namespace airtally
