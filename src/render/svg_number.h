// Coordinates and sizes as SVG text: one decimal at most ("12.5", "300"),
// written straight into a string without formatted printing, which the
// thousands of points of a chart would otherwise spend most of its time in.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "text/decimal.h"

namespace airtally {

// Writes `value` rounded to a tenth, without a trailing ".0", as
// printf's "%.1f" less its ".0" would (a value within a hair of a
// twentieth may round the other way); returns the end. At most 22
// characters: values past 10^15 are not expected.
inline char* put_svg_number(char* out, double value) {
  const auto tenths = static_cast<std::int64_t>(std::nearbyint(value * 10));
  if (tenths < 0) *out++ = '-';
  const std::uint64_t magnitude =
      tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  const std::uint64_t whole = magnitude / 10;
  out = whole < 4294967296u ? put_decimal(out, static_cast<std::uint32_t>(whole)) : put_decimal(out, whole);
  if (magnitude % 10 != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + magnitude % 10);
  }
  return out;
}

inline void append_svg_number(std::string& out, double value) {
  char text[24];
  out.append(text, put_svg_number(text, value));
}

// The same as a string.
inline std::string svg_number(double value) {
  std::string text;
  append_svg_number(text, value);
  return text;
}

}  // namespace airtally
