/*
 * Appends one row of JSON piece by piece to out_, with no tree in between. The flag first_ says
 * whether the next item is the first in its container: separate reads it to place commas, the
 * begin calls set it and the end calls clear it. Nesting is not recorded, so the caller pairs
 * every begin with its end and finishes with end.
 */
#include "render/ndjson_writer.h"

#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {

// With any other start no brace is written and the first key takes a comma, so the text must
// continue an object that already has a member.
NdjsonWriter::NdjsonWriter(std::string& out, RowStart start) : out_(out), first_(start == RowStart::line) {
  if (start == RowStart::line) out_ += '{';
}

void NdjsonWriter::separate() {
  if (!first_) out_ += ',';
  first_ = false;
}

void NdjsonWriter::quoted(std::string_view value) {
  out_ += '"';
  append_json_string(out_, value);
  out_ += '"';
}

NdjsonWriter& NdjsonWriter::key(std::string_view key) {
  separate();
  quoted(key);
  out_ += ':';
  return *this;
}

NdjsonWriter& NdjsonWriter::text(std::string_view key, std::string_view value) {
  this->key(key);
  quoted(value);
  return *this;
}

NdjsonWriter& NdjsonWriter::text_or_null(std::string_view key, bool present, std::string_view value) {
  return present ? text(key, value) : null(key);
}

NdjsonWriter& NdjsonWriter::number(std::string_view key, std::uint64_t value) {
  this->key(key);
  // The largest 64-bit value has 20 digits.
  char digits[24];
  out_.append(digits, put_decimal(digits, value));
  return *this;
}

NdjsonWriter& NdjsonWriter::number_or_null(std::string_view key, bool present, std::uint64_t value) {
  return present ? number(key, value) : null(key);
}

NdjsonWriter& NdjsonWriter::boolean(std::string_view key, bool value) {
  this->key(key);
  out_ += value ? "true" : "false";
  return *this;
}

NdjsonWriter& NdjsonWriter::null(std::string_view key) {
  this->key(key);
  out_ += "null";
  return *this;
}

// Whatever is appended before close_text must be JSON-escaped already.
NdjsonWriter& NdjsonWriter::open_text(std::string_view key) {
  this->key(key);
  out_ += '"';
  return *this;
}

NdjsonWriter& NdjsonWriter::close_text() {
  out_ += '"';
  return *this;
}

NdjsonWriter& NdjsonWriter::begin_array(std::string_view key) {
  this->key(key);
  out_ += '[';
  first_ = true;
  return *this;
}

NdjsonWriter& NdjsonWriter::element(std::string_view value) {
  separate();
  quoted(value);
  return *this;
}

// For array elements only: after key, separate would put a comma behind the colon.
NdjsonWriter& NdjsonWriter::begin_object() {
  separate();
  out_ += '{';
  first_ = true;
  return *this;
}

// A closed object or array is a value of the one around it, which so holds
// at least one: what follows it takes a comma.
NdjsonWriter& NdjsonWriter::end_object() {
  out_ += '}';
  first_ = false;
  return *this;
}

NdjsonWriter& NdjsonWriter::end_array() {
  out_ += ']';
  first_ = false;
  return *this;
}

// first_ is not reset, so the next row needs a new writer.
void NdjsonWriter::end() {
  out_ += "}\n";
}

}  // namespace airtally
