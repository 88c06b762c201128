#include "store/archive_columns.h"

#include <sqlite3.h>

#include <cmath>

namespace airtally::store {

std::string column_fault(const char* what, const char* fault) {
  return std::string("is damaged: ") + what + " " + fault;
}

std::optional<std::string> text_column(sqlite3_stmt* statement, int i) {
  if (sqlite3_column_type(statement, i) == SQLITE_NULL) return std::nullopt;
  // As a blob: the bytes as stored, a NUL among them kept.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
  const int size = sqlite3_column_bytes(statement, i);
  return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

std::string text_or_empty(sqlite3_stmt* statement, int i) {
  return text_column(statement, i).value_or(std::string());
}

std::optional<std::int64_t> number_column(sqlite3_stmt* statement, int i, std::int64_t low, std::int64_t high) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, i);
      if (value < low || value > high) return std::nullopt;
      return value;
    }
    case SQLITE_FLOAT: {
      // Compared as a real first: a huge one converts to no integer (and
      // `high` + 1 as a real, since INT64_MAX as one is 2^63, past it).
      const double value = sqlite3_column_double(statement, i);
      if (!(value >= static_cast<double>(low) && value < static_cast<double>(high) + 1.0) || value != std::floor(value))
        return std::nullopt;
      return static_cast<std::int64_t>(value);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace airtally::store
