// printf-exact decimal fields, written straight into a line buffer. The
// table's conversions have fixed widths, so a field is built as one word of
// eight columns and stored at once: no library call, no loop over digits and
// no branch on the number's length for values that fit their field.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text/decimal.h"

namespace airtally {
namespace number_format_detail {

using decimal_detail::digit_pairs;

// The powers of ten that a field of up to eight columns holds.
inline constexpr std::uint64_t powers_of_ten[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The four ASCII digits of every number below 10^4, the most significant in
// the low byte: a field's columns come from two lookups, with no division
// loop and no branch on the number's length. `low[i]` holds i zero-padded
// ("0042") in its low half and space-padded ("  42", "   0") in its high
// half; `high[i]` is i space-padded, "    " for 0: the blank front of a
// short number.
struct DigitQuads {
  std::uint64_t low[10000];
  std::uint32_t high[10000];
};

constexpr DigitQuads make_digit_quads() {
  DigitQuads t{};
  for (std::uint32_t i = 0; i < 10000; ++i) {
    // The four digits, from the one table of digit pairs.
    const char* pairs = decimal_detail::digit_pairs;
    const std::uint32_t digits[4] = {static_cast<std::uint32_t>(pairs[2 * (i / 100)] - '0'),
                                     static_cast<std::uint32_t>(pairs[2 * (i / 100) + 1] - '0'),
                                     static_cast<std::uint32_t>(pairs[2 * (i % 100)] - '0'),
                                     static_cast<std::uint32_t>(pairs[2 * (i % 100) + 1] - '0')};
    std::uint32_t zeros = 0;
    std::uint32_t spaces = 0;
    bool leading = true;
    for (std::uint32_t k = 0; k < 4; ++k) {
      leading = leading && digits[k] == 0 && k < 3;
      zeros |= (0x30 + digits[k]) << (8 * k);
      spaces |= (leading ? 0x20 : 0x30 + digits[k]) << (8 * k);
    }
    t.low[i] = std::uint64_t{zeros} | std::uint64_t{spaces} << 32;
    t.high[i] = i == 0 ? 0x20202020u : spaces;
  }
  return t;
}

inline constexpr DigitQuads digit_quads = make_digit_quads();
inline constexpr std::uint32_t four_spaces = 0x20202020;

// Four columns of `value` (below 10^4), space-padded.
inline std::uint64_t four_columns(std::uint32_t value) {
  return std::uint64_t{four_spaces} | (digit_quads.low[value] >> 32) << 32;
}

// Eight decimal digits of `value` (below 10^8) as eight characters, the
// most significant first in memory (byte 0 of the little-endian word), with
// leading zeros turned into spaces.
[[gnu::always_inline]] inline std::uint64_t eight_columns(std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint64_t low = digit_quads.low[value % 10000];
  // Below a non-zero high part the low digits keep their zeros; alone they
  // are space-padded.
  const auto low_columns = static_cast<std::uint32_t>(low >> (high == 0 ? 32 : 0));
  return std::uint64_t{digit_quads.high[high]} | std::uint64_t{low_columns} << 32;
}

// The eight columns of the value 0: seven spaces and a '0'.
inline constexpr std::uint64_t zero_columns = 0x3020202020202020ULL;

// Puts a minus sign, when `negative`, in the blank column just before the
// first digit of an eight-column word (the caller makes sure there is one).
// Branch-free, for values whose sign is hard to predict.
inline std::uint64_t with_minus(std::uint64_t columns, bool negative) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  // The top bit of every byte that is not a space, then its lowest one.
  const std::uint64_t x = columns ^ 0x20 * ones;
  const std::uint64_t significant = (((x & 0x7F * ones) + 0x7F * ones) | x) & 0x80 * ones;
  const std::uint64_t first = (significant & (0 - significant)) >> 7;
  // '-' is 13 above ' '.
  return columns + (first >> 8) * 13 * static_cast<std::uint64_t>(negative);
}

// Stores the low `Width` columns of an eight-column word at `out`. Writes
// eight bytes: the line buffer always has room beyond the field.
template <int Width>
inline void store_columns(char* out, std::uint64_t columns) {
  static_assert(Width >= 1 && Width <= 8);
  columns >>= 8 * (8 - Width);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &columns, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(columns >> (8 * i));
  }
}

// The general form, for values wider than their field.
inline char* put_wide(char* out, std::uint32_t magnitude, char sign) {
  if (sign != 0) *out++ = sign;
  return std::to_chars(out, out + 10, magnitude).ptr;
}

}  // namespace number_format_detail

// How a column's values usually look, for the formatter's branches.
enum class Usually {
  varied,    // any value
  zero,      // 0 in most records (error and loss counters): 0 costs a store
  negative,  // often below zero: the sign costs arithmetic, not a branch
};

// printf's "%<Width>ld" of a signed 32-bit counter; with SpaceFlag,
// "% <Width>ld" (a space where a plus sign would go). Writes up to eight
// bytes beyond the field's end.
template <int Width, bool SpaceFlag = false, Usually usually = Usually::varied>
[[gnu::always_inline]] inline char* put_signed(char* out, std::int32_t value) {
  using namespace number_format_detail;
  static_assert(Width >= 1 && Width <= 8);
  if (usually == Usually::zero && value == 0) {
    store_columns<Width>(out, zero_columns);
    return out + Width;
  }
  const bool negative = value < 0;
  const std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Room for digits once the sign column, if any, is taken.
  const int digit_room = Width - (SpaceFlag || negative ? 1 : 0);
  if (digit_room < 1 || magnitude >= powers_of_ten[digit_room])
    return put_wide(out, magnitude, negative ? '-' : (SpaceFlag ? ' ' : 0));
  std::uint64_t columns;
  if constexpr (SpaceFlag && Width <= 5)
    columns = four_columns(magnitude);  // at most four digits: no division
  else
    columns = eight_columns(magnitude);
  if constexpr (usually == Usually::negative)
    columns = with_minus(columns, negative);
  else if (negative)
    columns = with_minus(columns, true);
  store_columns<Width>(out, columns);
  return out + Width;
}

// printf's "%<Width>lu" of an unsigned 32-bit counter. Writes up to eight
// bytes beyond the field's end.
template <int Width, Usually usually = Usually::varied>
[[gnu::always_inline]] inline char* put_unsigned(char* out, std::uint32_t value) {
  using namespace number_format_detail;
  static_assert(Width >= 1 && Width <= 10);
  if (usually == Usually::zero && value == 0) {
    if constexpr (Width <= 8) {
      store_columns<Width>(out, zero_columns);
    } else {
      std::memcpy(out, "  ", 2);  // NOLINT(bugprone-not-null-terminated-result): two columns, not a string
      store_columns<8>(out + 2, zero_columns);
    }
    return out + Width;
  }
  if constexpr (Width <= 8) {
    if (value >= powers_of_ten[Width]) return put_wide(out, value, 0);
    store_columns<Width>(out, eight_columns(value));
    return out + Width;
  } else {
    static_assert(Width == 10);
    // The two leading columns hold value / 10^8, at most 42.
    const std::uint32_t high = value / 100000000;
    std::uint64_t columns = eight_columns(value % 100000000);
    if (high == 0) {
      std::memcpy(out, "  ", 2);  // NOLINT(bugprone-not-null-terminated-result): two columns, not a string
    } else {
      // Below a non-zero high part the eight columns keep their zeros: the
      // 0x10 bit turns ' ' into '0' and is already set in every digit.
      columns |= 0x1010101010101010ULL;
      out[0] = high >= 10 ? static_cast<char>('0' + high / 10) : ' ';
      out[1] = static_cast<char>('0' + high % 10);
    }
    store_columns<8>(out + 2, columns);
    return out + Width;
  }
}

}  // namespace airtally
