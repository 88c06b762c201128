/*
 * Writes log records as CSV or NDJSON rows straight into a buffer. begin_log() and
 * set_generation() prepare the parts that stay the same from row to row, and put_csv() or
 * put_ndjson() joins them with the offset, time and sixteen counters of one step. begin_log() has
 * to come first for each log, as it sets the name prefix and the row bound.
 */
#include "export/record_rows.h"

#include "export/text_escape.h"
#include "text/decimal.h"

namespace airtally {
namespace {

// Does no bounds check and writes no terminator: the caller must have room for the text.
char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The NDJSON keys of the counters, each with its leading comma and colon.
struct CounterKeys {
  std::string text[16];
  CounterKeys() {
    for (int i = 0; i < 16; ++i) text[i] = concat({",\"", counter_names[i], "\":"});
  }
};

const CounterKeys& counter_keys() {
  // Built on the first call and then reused, so that rows do not put the keys together again.
  static const CounterKeys keys;
  return keys;
}

// The most that the fixed parts of a row take: twenty numbers of at most
// twenty digits, the time, and the keys and punctuation of NDJSON.
constexpr std::size_t fixed_row_bound = 20 * 20 + iso_time_size + 16 * 26 + 64;

}  // namespace

void RowWriter::write_header() {
  if (format_ != RowFormat::csv) return;
  // These columns and the counters after them must stay in the order in which put_csv() writes its
  // fields.
  std::string header = "log,offset,time,unix_time,generation";
  for (std::string_view name : counter_names) {
    header += ',';
    header += name;
  }
  header += '\n';
  out_.append(header);
}

void RowWriter::begin_log(std::string_view name) {
  name_prefix_.clear();
  if (format_ == RowFormat::csv) {
    append_csv_field(name_prefix_, name);
    name_prefix_ += ',';
  } else {
    name_prefix_ = "{\"log\":\"";
    append_json_string(name_prefix_, name);
    name_prefix_ += "\",\"offset\":";
  }
  row_bound_ = name_prefix_.size() + fixed_row_bound;
  // Each log starts as current, so a set_generation() call made before begin_log() is lost.
  set_generation(LogGeneration::current);
}

void RowWriter::set_generation(LogGeneration generation) {
  generation_ = format_ == RowFormat::csv
                    ? concat({",", generation_name(generation)})
                    : concat({",\"generation\":\"", generation_name(generation), "\""});
}

char* RowWriter::put_csv(char* out, const WalkStep& step, const RecordBuffer& body) {
  out = put_text(out, name_prefix_);
  out = put_decimal(out, step.offset);
  *out++ = ',';
  out = iso_.put(out, step.time);
  *out++ = ',';
  out = put_decimal(out, step.time);
  out = put_text(out, generation_);
  for (std::size_t i = 0; i < 16; ++i) {
    *out++ = ',';
    // Counter i is the four bytes at 4 * i, so sixteen of them take up the 64 bytes of a body.
    out = put_decimal(out, load_u32(body.data() + 4 * i));
  }
  *out++ = '\n';
  return out;
}

char* RowWriter::put_ndjson(char* out, const WalkStep& step, const RecordBuffer& body) {
  const CounterKeys& keys = counter_keys();
  out = put_text(out, name_prefix_);
  out = put_decimal(out, step.offset);
  out = put_text(out, ",\"time\":\"");
  out = iso_.put(out, step.time);
  out = put_text(out, "\",\"unix_time\":");
  out = put_decimal(out, step.time);
  out = put_text(out, generation_);
  for (std::size_t i = 0; i < 16; ++i) {
    out = put_text(out, keys.text[i]);
    out = put_decimal(out, load_u32(body.data() + 4 * i));
  }
  out = put_text(out, "}\n");
  return out;
}

}  // namespace airtally
