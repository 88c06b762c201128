// The width of the terminal that kxtool writes to, for the tables a
// person reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace airtally::kxtool {

// The columns of COLUMNS when it is a whole number from 20 to 10000; none
// otherwise.
std::optional<std::size_t> columns_named(std::string_view text);

// The environment's COLUMNS, else the width of standard output's terminal,
// else 80 (a pipe or a file).
std::size_t terminal_width();

}  // namespace airtally::kxtool
