#include "text/decimal_units.h"

#include <cmath>
#include <cstring>

#include "text/decimal.h"

namespace airtally {
namespace {

// The prefixes of the powers of 1000, from 1000^0.
constexpr const char* byte_prefixes[] = {"", "k", "M", "G", "T", "P", "E"};

// 10^n for n up to 19.
constexpr std::uint64_t power_of_ten(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

char* put_byte_units(char* out, std::uint64_t bytes) {
  if (bytes < 1000) {
    out = put_decimal(out, bytes);
    *out++ = ' ';
    *out++ = 'B';
    return out;
  }
  __extension__ using Wide = unsigned __int128;
  int power = 1;
  while (power < 6 && bytes / power_of_ten(3 * power) >= 1000) ++power;
  // Tenths of the unit, half up; one unit up where they round to 1000.0.
  const auto tenths_of = [bytes](int p) {
    const std::uint64_t unit = power_of_ten(3 * p);
    return static_cast<std::uint64_t>((Wide{bytes} * 10 + unit / 2) / unit);
  };
  std::uint64_t tenths = tenths_of(power);
  if (tenths >= 10000 && power < 6) tenths = tenths_of(++power);
  out = put_decimal(out, tenths / 10);
  *out++ = '.';
  *out++ = static_cast<char>('0' + tenths % 10);
  *out++ = ' ';
  *out++ = byte_prefixes[power][0];
  *out++ = 'B';
  return out;
}

std::string byte_units(std::uint64_t bytes) {
  char text[byte_units_room];
  return {text, put_byte_units(text, bytes)};
}

std::string short_units(double value, std::string_view unit) {
  std::string out;
  if (value < 0) out += '-';
  double scaled = std::fabs(value);
  int power = 0;
  while (scaled >= 999.5 && power < 5) {
    scaled /= 1000;
    ++power;
  }
  // Three significant digits: the decimals that leave three before them
  // (none from 100 on), the digits rounded to those, the point put in and
  // the zeros after it dropped.
  int decimals = 0;
  if (scaled > 0 && scaled < 99.95) decimals = 2 - static_cast<int>(std::floor(std::log10(scaled)));
  decimals = decimals > 15 ? 15 : decimals;
  std::uint64_t digits = static_cast<std::uint64_t>(std::llround(scaled * static_cast<double>(power_of_ten(decimals))));
  while (decimals > 0 && digits % 10 == 0) {
    digits /= 10;
    --decimals;
  }
  char text[24];
  std::string number(text, put_decimal(text, digits));
  if (decimals > 0) {
    if (number.size() <= static_cast<std::size_t>(decimals))
      number.insert(0, static_cast<std::size_t>(decimals) + 1 - number.size(), '0');
    number.insert(number.size() - static_cast<std::size_t>(decimals), 1, '.');
  }
  if (digits == 0) out.clear();  // no "-0"
  out += number;
  if (!unit.empty()) out += ' ';
  out += byte_prefixes[power];
  out += unit;
  return out;
}

}  // namespace airtally
