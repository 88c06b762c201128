// What the end-to-end tests of kxtool import read archives with: the
// sqlite3 program, and CSV parsed into fields so that sqlite3's quoting
// and kxtool dump's compare by value.
#pragma once

#include <string>
#include <vector>

#include "kxtool_program.h"

namespace airtally::testing {

// sqlite3's output of `sql` on the archive `db`, with the given options.
inline std::string query(const std::string& db, const std::string& sql, const std::string& options = "") {
  return shell_output("sqlite3 -batch " + options + " " + shell_quote(db) + " " + shell_quote(sql) + " 2>&1");
}

// The statements that leave an archive as version 8 left it: no quarter-hour sums.
inline std::string to_version_8_sql() {
  return "DROP TABLE log_quarters; PRAGMA user_version = 8; ";
}

// The statements that take an archive this kxtool made back to version 7's
// tables: the first step of making an archive of an earlier version.
inline std::string to_version_7_sql() {
  std::string sql = to_version_8_sql();
  for (const char* column : {"order_first", "order_last", "first_interval", "last_interval", "set_back"})
    sql += std::string("ALTER TABLE logs DROP COLUMN ") + column + "; ";
  for (const char* column : {"detailed", "length", "body_size", "left_over", "to_end", "record_time", "previous_time",
                             "shared", "next_time", "has_previous", "interval"})
    sql += std::string("ALTER TABLE problems DROP COLUMN ") + column + "; ";
  return sql + "DROP TABLE left_out; PRAGMA user_version = 7; ";
}

// RFC 4180 CSV as rows of fields.
inline std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"')
        field += text[++i];
      else
        quoted = false;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else {
      field += c;
      any = true;
    }
  }
  if (!field.empty() || !row.empty() || (any && !text.empty() && text.back() != '\n')) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace airtally::testing
