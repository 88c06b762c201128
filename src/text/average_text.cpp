#include "text/average_text.h"

#include <iterator>

namespace airtally {

char* put_average(char* out, std::uint64_t sum, std::uint64_t covered, std::uint32_t unit) {
  __extension__ using Wide = unsigned __int128;
  // The average in thousandths, half up: floor((2 * sum * unit * 1000 +
  // covered) / (2 * covered)); below 2^94, so nothing overflows.
  const Wide twice = Wide{sum} * unit * 2000;
  Wide thousandths = (twice + covered) / (Wide{covered} * 2);
  // Its digits, last first, at least four, so that "0.005" keeps its zeros.
  char digits[average_room];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(thousandths % 10));
    thousandths /= 10;
  } while (thousandths != 0 || count < 4);
  for (std::size_t i = count; i-- > 3;) *out++ = digits[i];
  *out++ = '.';
  for (std::size_t i = 3; i-- > 0;) *out++ = digits[i];
  return out;
}

std::string readable_average(std::uint64_t sum, std::uint64_t covered, std::uint32_t unit) {
  __extension__ using Wide = unsigned __int128;
  // The average in units of 10^-decimals, half up, for the most decimals
  // whose rounded value stays below its bound; below 2^94 as above.
  const auto rounded = [&](Wide scale) { return (Wide{sum} * unit * scale * 2 + covered) / (Wide{covered} * 2); };
  int decimals = 3;
  Wide value = rounded(1000);
  if (value >= 10 * 1000) {
    decimals = 1;
    value = rounded(10);
    if (value >= 1000 * 10) {
      decimals = 0;
      value = rounded(1);
    }
  }
  // Its digits, last first: the decimals, the point, then the whole part
  // (at least one digit) with a comma before every third.
  char digits[average_room + average_room / 3];
  std::size_t count = 0;
  for (int i = 0; i < decimals; ++i, value /= 10)
    digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
  if (decimals > 0) digits[count++] = '.';
  for (int whole = 0; whole == 0 || value != 0; ++whole, value /= 10) {
    if (whole > 0 && whole % 3 == 0) digits[count++] = ',';
    digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
  }
  return {std::make_reverse_iterator(digits + count), std::make_reverse_iterator(digits)};
}

}  // namespace airtally
