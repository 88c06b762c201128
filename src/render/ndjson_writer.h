// NDJSON lines written member by member: every key and every string value
// escaped once, through append_json_string, and the commas placed by the
// writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "render/row_format.h"

namespace airtally {

// One JSON object on one line, appended to a string: members with string,
// number, true/false or null values, arrays of strings or of objects.
class NdjsonWriter {
 public:
  explicit NdjsonWriter(std::string& out, RowStart start = RowStart::line);

  // NDJSON has no header line: writes nothing (CsvWriter's writes the
  // column names).
  static void header(std::string&, std::span<const std::string_view>) {}

  // A member whose value is the JSON string of `value`.
  NdjsonWriter& text(std::string_view key, std::string_view value);
  // The same when `present`, else null.
  NdjsonWriter& text_or_null(std::string_view key, bool present, std::string_view value);
  // A member whose value is a whole number.
  NdjsonWriter& number(std::string_view key, std::uint64_t value);
  // The same when `present`, else null.
  NdjsonWriter& number_or_null(std::string_view key, bool present, std::uint64_t value);
  // A member whose value is true or false.
  NdjsonWriter& boolean(std::string_view key, bool value);
  // A member whose value is null.
  NdjsonWriter& null(std::string_view key);

  // The start of a member whose value the caller writes: the comma, the
  // key and its colon.
  NdjsonWriter& key(std::string_view key);
  // The start of a string member whose inside the caller writes, text that
  // needs no escape (an ISO time): the key and the opening quote.
  NdjsonWriter& open_text(std::string_view key);
  // The closing quote of such a string.
  NdjsonWriter& close_text();

  // An array member: its elements follow, until end_array.
  NdjsonWriter& begin_array(std::string_view key);
  // An element that is the JSON string of `value`.
  NdjsonWriter& element(std::string_view value);
  // An element that is an object: its members follow, until end_object.
  NdjsonWriter& begin_object();
  // Closes the innermost object or array.
  NdjsonWriter& end_object();
  NdjsonWriter& end_array();

  // Closes the line's object and ends the line.
  void end();

 private:
  // The comma before every member or element but the first of its object
  // or array.
  void separate();
  // The JSON string of `value`, quoted.
  void quoted(std::string_view value);

  std::string& out_;
  bool first_;  // nothing written yet in the innermost open object or array
};

// The writer of an NDJSON line.
template <>
struct FormatWriterOf<RowFormat::ndjson> {
  using type = NdjsonWriter;
};

}  // namespace airtally
