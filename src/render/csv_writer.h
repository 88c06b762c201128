// CSV lines (RFC 4180) written field by field: every text field escaped
// once, through append_csv_field, and the commas placed by the writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "render/row_format.h"

namespace airtally {

// One CSV line appended to a string. Its keyed calls are NdjsonWriter's, so
// that one function writes a row in either format: CSV leaves the keys to
// its header line.
class CsvWriter {
 public:
  static constexpr char separator = ',';  // between fields

  explicit CsvWriter(std::string& out, RowStart start = RowStart::line) : out_(out), first_(start == RowStart::line) {}

  // The header line: the column names as fields.
  static void header(std::string& out, std::span<const std::string_view> columns);

  // A field of `text`, quoted when it needs to be.
  CsvWriter& field(std::string_view text);

  // A field of `value`, under the column `key` names.
  CsvWriter& text(std::string_view /*key*/, std::string_view value) { return field(value); }
  // The same when `present`, else an empty field.
  CsvWriter& text_or_null(std::string_view key, bool present, std::string_view value) {
    return text(key, present ? value : std::string_view());
  }
  // A field of a whole number.
  CsvWriter& number(std::string_view key, std::uint64_t value);

  // The start of a field whose value the caller writes: the comma before
  // it, or nothing for the first.
  CsvWriter& key(std::string_view /*key*/) {
    separate();
    return *this;
  }

  // Ends the line.
  void end() { out_ += '\n'; }

 private:
  // The comma before every field but the first.
  void separate() {
    if (!first_) out_ += separator;
    first_ = false;
  }

  std::string& out_;
  bool first_;  // no field written yet
};

// The writer of a CSV line.
template <>
struct FormatWriterOf<RowFormat::csv> {
  using type = CsvWriter;
};

}  // namespace airtally
