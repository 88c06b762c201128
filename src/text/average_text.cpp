#include "text/average_text.h"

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

}  // namespace airtally
