#include "render/record_rows.h"

#include "text/text_escape.h"
#include "text/decimal.h"

namespace airtally {
namespace {

// The NDJSON keys of the counters, each with its leading comma and colon,
// padded to 32 bytes so that each is copied in one fixed-size move.
struct CounterKeys {
  char text[counter_count][32] = {};
  std::size_t size[counter_count] = {};
  CounterKeys() {
    for (std::size_t i = 0; i < counter_count; ++i) {
      const std::string key = concat({",\"", counter_names[i], "\":"});
      std::memcpy(text[i], key.data(), key.size());
      size[i] = key.size();
    }
  }
};

const CounterKeys& counter_keys() {
  static const CounterKeys keys;
  return keys;
}

// The most that the fixed parts of a row take: twenty numbers of at most
// twenty digits, the time, and the keys and punctuation of NDJSON.
constexpr std::size_t fixed_row_bound = 20 * 20 + iso_time_size + 16 * 26 + 64;

}  // namespace

void RowWriter::write_header() {
  if (format_ != RowFormat::csv) return;
  std::string header = "log,offset,time,unix_time,generation";
  for (std::string_view name : counter_names) {
    header += ',';
    header += name;
  }
  header += '\n';
  out_.append(header);
}

void RowWriter::RepeatedText::set(std::string text) {
  size = text.size();
  padded = std::move(text);
  padded.resize((size + 31) / 32 * 32, '\0');
}

void RowWriter::begin_log(std::string_view name) {
  std::string prefix;
  if (format_ == RowFormat::csv) {
    append_csv_field(prefix, name);
    prefix += ',';
  } else {
    prefix = "{\"log\":\"";
    append_json_string(prefix, name);
    prefix += "\",\"offset\":";
  }
  name_prefix_.set(std::move(prefix));
  row_bound_ = name_prefix_.padded.size() + fixed_row_bound;
  set_generation(LogGeneration::current);
}

void RowWriter::set_generation(LogGeneration generation) {
  generation_.set(format_ == RowFormat::csv
                      ? concat({",", generation_name(generation)})
                      : concat({",\"generation\":\"", generation_name(generation), "\""}));
}

char* RowWriter::put_csv(char* out, const WalkStep& step, const RecordBuffer& body) {
  out = name_prefix_.put(out);
  out = offsets_.put(out, step.offset);
  *out++ = ',';
  out = iso_.put(out, step.time);
  *out++ = ',';
  out = unix_times_.put(out, step.time);
  out = generation_.put(out);
  // Unrolled, each column has branches of its own, which follow the
  // column's usual size.
#pragma GCC unroll 16
  for (std::size_t i = 0; i < counter_count; ++i) {
    *out++ = ',';
    out = put_decimal(out, body_counter(body, counter_at(i)));
  }
  *out++ = '\n';
  return out;
}

char* RowWriter::put_ndjson(char* out, const WalkStep& step, const RecordBuffer& body) {
  const CounterKeys& keys = counter_keys();
  out = name_prefix_.put(out);
  out = offsets_.put(out, step.offset);
  out = put_text(out, ",\"time\":\"");
  out = iso_.put(out, step.time);
  out = put_text(out, "\",\"unix_time\":");
  out = unix_times_.put(out, step.time);
  out = generation_.put(out);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < counter_count; ++i) {
    std::memcpy(out, keys.text[i], 32);
    out += keys.size[i];
    out = put_decimal(out, body_counter(body, counter_at(i)));
  }
  out = put_text(out, "}\n");
  return out;
}

}  // namespace airtally
