// sum's rows as a table for a person at a terminal: a heading row of the
// counters' labels, numbers grouped by thousands and aligned on the right,
// and, where the columns do not fit the terminal's width, the table
// stacked as several, each with the rows' first column and as many of the
// others as fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/row_format.h"

namespace airtally {

// One row of the table, cell by cell, appended to a string with the
// keyed calls of CsvWriter and NdjsonWriter, so that sum's one function
// writes a row in every format. The cells are kept apart by a separator
// that no cell holds (names have their control characters escaped); the
// caller's text after key() is the cell's.
class TableWriter {
 public:
  static constexpr char separator = '\x1f';  // between cells
  static constexpr char absent = '\x1e';     // a cell with no value (CSV's empty field, NDJSON's null)

  explicit TableWriter(std::string& out) : out_(out) {}

  // The heading row: the CSV column names, which TextTable labels.
  static void header(std::string& out, std::span<const std::string_view> columns);

  TableWriter& text(std::string_view key, std::string_view value);
  TableWriter& text_or_null(std::string_view key, bool present, std::string_view value);
  TableWriter& number(std::string_view key, std::uint64_t value);
  TableWriter& key(std::string_view /*key*/) {
    separate();
    return *this;
  }
  void end() { out_ += '\n'; }

 private:
  void separate() {
    if (!first_) out_ += separator;
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
};

template <>
struct FormatWriterOf<RowFormat::table> {
  using type = TableWriter;
};

// The rows that TableWriter wrote, heading first, laid out at the end.
class TextTable {
 public:
  // Takes TableWriter's lines (one or more, each ending in "\n").
  void add(std::string_view lines);

  // The table for a terminal `width` columns wide: the heading's labels
  // (a counter's as report's tables name it), a rule under them, the rows;
  // the column "end" left out, as each row's period is the one after its
  // start; numbers (a whole part and decimals) grouped by thousands; an
  // absent value as "-". `caption`, when not empty, is a line before it.
  std::string text(std::size_t width, std::string_view caption = {}) const;

 private:
  std::vector<std::vector<std::string>> rows_;  // the heading's names, then each row's cells
};

// The label of a column in the table: a counter's as report names it (its
// legend where the report shows none), the others' in words ("Records").
std::string table_label(std::string_view column);

// `text` with the whole part of each number in it grouped by thousands
// ("1234567.125" becomes "1,234,567.125"); text that is no number as it is.
std::string grouped_number_text(std::string_view text);

}  // namespace airtally
