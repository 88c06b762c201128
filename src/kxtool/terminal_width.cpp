/*
 * Picks a column count by trying COLUMNS, then the terminal, then a fixed 80; a COLUMNS value that
 * is refused falls through without a message.
 */
#include "kxtool/terminal_width.h"

#include <cstdlib>

#include "text/decimal.h"

#if !defined(_WIN32)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace airtally::kxtool {

std::optional<std::size_t> columns_named(std::string_view text) {
  const DigitsRead read = read_digits(text, 10000);
  if (read.fault != DigitsFault::none || read.value < 20) return std::nullopt;
  return static_cast<std::size_t>(read.value);
}

std::size_t terminal_width() {
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr)
    if (const std::optional<std::size_t> width = columns_named(columns)) return *width;
#if !defined(_WIN32)
  winsize size{};
  // A terminal with no size set can report 0 columns, which the floor of 20 turns into 80.
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
    return size.ws_col;
#endif
  return 80;
}

}  // namespace airtally::kxtool
