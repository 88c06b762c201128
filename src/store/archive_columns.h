// The archive's columns as its readers take them: the archive is outside
// input, and a crafted one may hold NULL, another type or any number where
// kxtool writes text or a time. Each reader asks for what it needs and is
// told when the column does not hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sqlite3.h>

namespace airtally::store {

// The reason a reader gives for a column that does not hold what kxtool
// writes there ("is damaged: a log's name is NULL").
std::string column_fault(const char* what, const char* fault);

// Column `i`'s text (a number given as SQLite writes it, a blob's bytes as
// they are), or none when it is NULL.
std::optional<std::string> text_column(sqlite3_stmt* statement, int i);

// Column `i`'s text, or empty for NULL: for a column whose absence leaves
// nothing wrong (a problem's words).
std::string text_or_empty(sqlite3_stmt* statement, int i);

// Column `i` as a whole number from `low` to `high`, or none when it is
// NULL, text, a blob, or a number outside (a real that is not whole
// included).
std::optional<std::int64_t> number_column(sqlite3_stmt* statement, int i, std::int64_t low, std::int64_t high);

// Column `i` as a count, size or sum: below 0 (which kxtool never writes)
// read as 0, another type as SQLite converts it.
inline std::uint64_t count_column(sqlite3_stmt* statement, int i) {
  // Read for every hour a sum reads: SQLite's own conversion takes any
  // type, so no look at the type is needed.
  const sqlite3_int64 value = sqlite3_column_int64(statement, i);
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// Column `i` as a counter of a record, read once per row of every sum
// that reads records: a whole number from 0 to 2^32 - 1 as it is, anything
// else (which kxtool never writes) as 0. SQLite's own conversion reads the
// value whatever its type, so no look at the type is needed.
inline std::uint32_t counter_column(sqlite3_stmt* statement, int i) {
  const sqlite3_int64 value = sqlite3_column_int64(statement, i);
  return value >= 0 && value <= UINT32_MAX ? static_cast<std::uint32_t>(value) : 0;
}

// The last of the times an archive holds: a log's times are seconds since
// 1970 that fit in 32 bits.
inline constexpr std::int64_t last_archived_time = (std::int64_t{1} << 32) - 1;

}  // namespace airtally::store
