#include "render/sum_rows.h"

#include "text/iso_time.h"
#include "text/text_escape.h"
#include "log/utc_calendar.h"
#include "text/decimal.h"

namespace airtally {

void SumRowWriter::write_header(bool by_log) {
  if (format_ != RowFormat::csv) return;
  std::string header = by_log ? "log,first,last,records" : "start,end,records";
  for (std::string_view name : counter_names) {
    header += ',';
    header += name;
  }
  header += '\n';
  out_.append(header);
}

void SumRowWriter::put_sums(std::string& line, const CounterSums& sums) const {
  const bool csv = format_ == RowFormat::csv;
  char digits[24];
  line += csv ? "," : ",\"records\":";
  line.append(digits, put_decimal(digits, sums.records));
  for (std::size_t i = 0; i < counter_count; ++i) {
    if (csv) {
      line += ',';
    } else {
      line += ",\"";
      line += counter_names[i];
      line += "\":";
    }
    line.append(digits, put_decimal(digits, sums.counters[i]));
  }
  line += csv ? "\n" : "}\n";
}

void SumRowWriter::write_row(const PeriodRow& row) {
  line_.clear();
  const std::string start = iso_text(row.bounds.start), end = iso_text(row.bounds.end);
  if (format_ == RowFormat::csv)
    line_ += concat({start, ",", end});
  else
    line_ += concat({"{\"start\":\"", start, "\",\"end\":\"", end, "\""});
  put_sums(line_, row.sums);
  out_.append(line_);
}

void SumRowWriter::write_row(const LogRow& row) {
  line_.clear();
  const bool any = row.sums.records > 0;
  const std::string first = any ? iso_text(row.sums.first) : "", last = any ? iso_text(row.sums.last) : "";
  if (format_ == RowFormat::csv) {
    append_csv_field(line_, row.name);
    line_ += concat({",", first, ",", last});
  } else {
    line_ += "{\"log\":\"";
    append_json_string(line_, row.name);
    line_ += any ? concat({"\",\"first\":\"", first, "\",\"last\":\"", last, "\""})
                 : std::string("\",\"first\":null,\"last\":null");
  }
  put_sums(line_, row.sums);
  out_.append(line_);
}

}  // namespace airtally
