#include "render/sum_rows.h"

#include "render/csv_writer.h"
#include "render/ndjson_writer.h"
#include "text/decimal.h"
#include "text/iso_time.h"

namespace airtally {
namespace {

// sum's columns before the counters: CSV column names and NDJSON keys.
constexpr std::string_view start_column = "start";
constexpr std::string_view end_column = "end";
constexpr std::string_view log_column = "log";
constexpr std::string_view first_column = "first";
constexpr std::string_view last_column = "last";
constexpr std::string_view records_column = "records";
constexpr std::string_view hour_column = "hour";
constexpr std::string_view weekday_column = "weekday";
constexpr std::string_view days_column = "days";

constexpr std::string_view weekday_names[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};

std::string_view slot_column(Profile profile) {
  return profile == Profile::hour_of_day ? hour_column : weekday_column;
}

// The record count and the sums, then the line's end.
template <class Row>
void put_sums(Row& row, const CounterSums& sums) {
  row.number(records_column, sums.records);
  for (std::size_t i = 0; i < counter_count; ++i) row.number(counter_names[i], sums.counters[i]);
  row.end();
}

}  // namespace

void SumRowWriter::write_header(bool by_log) {
  line_.clear();
  with_format<RowFormat::csv, RowFormat::ndjson>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value>::header(
        line_, by_log ? counter_row_columns({log_column, first_column, last_column, records_column})
                      : counter_row_columns({start_column, end_column, records_column}));
  });
  out_.append(line_);
}

void SumRowWriter::write_header(Profile profile) {
  line_.clear();
  with_format<RowFormat::csv, RowFormat::ndjson>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value>::header(
        line_, counter_row_columns({slot_column(profile), days_column, records_column}));
  });
  out_.append(line_);
}

void SumRowWriter::write_row(const ProfileRow& row) {
  line_.clear();
  const std::string name = row.profile == Profile::hour_of_day
                               ? two_digits(static_cast<int>(row.slot))
                               : std::string(weekday_names[static_cast<std::size_t>(row.slot)]);
  with_format<RowFormat::csv, RowFormat::ndjson>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(slot_column(row.profile), name).number(days_column, row.days);
    put_sums(line, row.sums);
  });
  out_.append(line_);
}

void SumRowWriter::write_row(const PeriodRow& row) {
  line_.clear();
  with_format<RowFormat::csv, RowFormat::ndjson>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(start_column, iso_text(row.bounds.start)).text(end_column, iso_text(row.bounds.end));
    put_sums(line, row.sums);
  });
  out_.append(line_);
}

void SumRowWriter::write_row(const LogRow& row) {
  line_.clear();
  const bool any = row.sums.records > 0;
  with_format<RowFormat::csv, RowFormat::ndjson>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(log_column, row.name)
        .text_or_null(first_column, any, any ? iso_text(row.sums.first) : "")
        .text_or_null(last_column, any, any ? iso_text(row.sums.last) : "");
    put_sums(line, row.sums);
  });
  out_.append(line_);
}

}  // namespace airtally
