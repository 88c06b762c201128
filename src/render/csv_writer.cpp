/*
 * Appends each field straight to the caller's string after separate() has placed the comma, so a
 * method that writes a value must call separate() exactly once, before the value.
 */
#include "render/csv_writer.h"

#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {

void CsvWriter::header(std::string& out, std::span<const std::string_view> columns) {
  CsvWriter line(out);
  for (std::string_view column : columns) line.field(column);
  line.end();
}

CsvWriter& CsvWriter::field(std::string_view text) {
  separate();
  append_csv_field(out_, text);
  return *this;
}

CsvWriter& CsvWriter::number(std::string_view /*key*/, std::uint64_t value) {
  separate();
  // The largest 64-bit value has 20 digits.
  char digits[24];
  out_.append(digits, put_decimal(digits, value));
  return *this;
}

}  // namespace airtally
