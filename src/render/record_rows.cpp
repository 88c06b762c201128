#include "render/record_rows.h"

#include <cstdlib>

#include "render/csv_writer.h"
#include "render/ndjson_writer.h"
#include "text/decimal.h"

namespace airtally {
namespace {

// dump's columns before the counters: CSV column names and NDJSON keys.
namespace dump_columns {
constexpr std::string_view log = "log";
constexpr std::string_view offset = "offset";
constexpr std::string_view time = "time";
constexpr std::string_view unix_time = "unix_time";
constexpr std::string_view generation = "generation";
}  // namespace dump_columns

// The text that `write` gives a Writer (CsvWriter or NdjsonWriter) that
// starts at `start`.
template <class Writer, class Write>
std::string row_text(RowStart start, Write write) {
  std::string text;
  Writer writer(text, start);
  write(writer);
  return text;
}

// A key of the NDJSON rows with its comma, colon and any quote, padded to
// 32 bytes so that it is copied in one fixed-size move.
struct RowKey {
  char text[32] = {};
  std::size_t size = 0;

  // Takes the key's text, which every key of dump's fits.
  void set(const std::string& key) {
    if (key.size() > sizeof text) std::abort();
    std::memcpy(text, key.data(), key.size());
    size = key.size();
  }
  // Copies the key to `out`; returns its end.
  char* put(char* out) const {
    std::memcpy(out, text, sizeof text);
    return out + size;
  }
};

// The keys that every NDJSON row repeats, made once by the NDJSON writer:
// those around the times, then the counters'.
struct NdjsonRowKeys {
  RowKey time;       // ,"time":"
  RowKey unix_time;  // ","unix_time":
  RowKey counters[counter_count];

  // Makes every key through NdjsonWriter, whose escaping they so share.
  NdjsonRowKeys() {
    time.set(row_text<NdjsonWriter>(RowStart::continued, [](NdjsonWriter& w) { w.open_text(dump_columns::time); }));
    unix_time.set(row_text<NdjsonWriter>(RowStart::continued,
                                         [](NdjsonWriter& w) { w.close_text().key(dump_columns::unix_time); }));
    for (std::size_t i = 0; i < counter_count; ++i)
      counters[i].set(row_text<NdjsonWriter>(RowStart::continued, [i](NdjsonWriter& w) { w.key(counter_names[i]); }));
  }
};

// The keys, made on first use.
const NdjsonRowKeys& ndjson_row_keys() {
  static const NdjsonRowKeys keys;
  return keys;
}

// The most that the fixed parts of a row take: twenty numbers of at most
// twenty digits, the time, the padded keys and the punctuation.
constexpr std::size_t fixed_row_bound = 20 * 20 + zoned_iso_time_room + (counter_count + 2) * 32 + 64;

}  // namespace

void RowWriter::write_header() {
  using namespace dump_columns;
  std::string header;
  with_format<RowFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value>::header(header,
                                                  counter_row_columns({log, offset, time, unix_time, generation}));
  });
  out_.append(header);
}

void RowWriter::RepeatedText::set(std::string text) {
  size = text.size();
  padded = std::move(text);
  padded.resize((size + 31) / 32 * 32, '\0');
}

void RowWriter::begin_log(std::string_view name) {
  with_format<RowFormats>(format_, [&](auto format) {
    name_prefix_.set(row_text<FormatWriter<decltype(format)::value>>(
        RowStart::line, [name](auto& row) { row.text(dump_columns::log, name).key(dump_columns::offset); }));
  });
  row_bound_ = name_prefix_.padded.size() + fixed_row_bound;
  set_generation(LogGeneration::current);
}

void RowWriter::set_generation(LogGeneration generation) {
  with_format<RowFormats>(format_, [&](auto format) {
    generation_.set(row_text<FormatWriter<decltype(format)::value>>(RowStart::continued, [generation](auto& row) {
      row.text(dump_columns::generation, generation_name(generation));
    }));
  });
}

template <RowFormat Format>
char* RowWriter::put_separated(char* out, const WalkStep& step, const RecordBuffer& body) {
  constexpr char separator = FormatWriter<Format>::separator;
  out = name_prefix_.put(out);
  out = offsets_.put(out, step.offset);
  *out++ = separator;
  out = zoned_ ? zoned_iso_.put(out, step.time) : iso_.put(out, step.time);
  *out++ = separator;
  out = unix_times_.put(out, step.time);
  out = generation_.put(out);
  // Unrolled, each column has branches of its own, which follow the
  // column's usual size.
#pragma GCC unroll 16
  for (std::size_t i = 0; i < counter_count; ++i) {
    *out++ = separator;
    out = put_decimal(out, body_counter(body, counter_at(i)));
  }
  *out++ = '\n';
  return out;
}

template <>
char* RowWriter::put<RowFormat::csv>(char* out, const WalkStep& step, const RecordBuffer& body) {
  return put_separated<RowFormat::csv>(out, step, body);
}

template <>
char* RowWriter::put<RowFormat::ndjson>(char* out, const WalkStep& step, const RecordBuffer& body) {
  const NdjsonRowKeys& keys = ndjson_row_keys();
  out = name_prefix_.put(out);
  out = offsets_.put(out, step.offset);
  out = keys.time.put(out);
  out = zoned_ ? zoned_iso_.put(out, step.time) : iso_.put(out, step.time);
  out = keys.unix_time.put(out);
  out = unix_times_.put(out, step.time);
  out = generation_.put(out);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < counter_count; ++i) {
    out = keys.counters[i].put(out);
    out = put_decimal(out, body_counter(body, counter_at(i)));
  }
  out = put_text(out, "}\n");
  return out;
}

}  // namespace airtally
