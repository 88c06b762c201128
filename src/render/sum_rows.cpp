/*
 * Builds one row at a time in line_ with the writer that with_format picks, then hands the
 * finished line to emit. For CSV and NDJSON emit appends it to the output buffer at once; for a
 * table it goes to table_, and finish writes the whole. The header calls and the row calls must
 * name the same columns in the same order, and put_sums closes each row.
 */
#include "render/sum_rows.h"

#include "render/csv_writer.h"
#include "render/ndjson_writer.h"
#include "render/table_writer.h"
#include "text/average_text.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// sum's columns before the counters: CSV column names and NDJSON keys.
constexpr std::string_view start_column = "start";
constexpr std::string_view end_column = "end";
constexpr std::string_view log_column = "log";
constexpr std::string_view first_column = "first";
constexpr std::string_view last_column = "last";
constexpr std::string_view records_column = "records";
constexpr std::string_view covered_column = "covered";
constexpr std::string_view hour_column = "hour";
constexpr std::string_view weekday_column = "weekday";
constexpr std::string_view days_column = "days";

// Indexed by a weekday row's slot, so slot 0 is Monday and the slot must stay within 0 to 6.
constexpr std::string_view weekday_names[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};

// Header and rows both take the name from here, so the CSV column and the NDJSON key cannot
// differ.
std::string_view slot_column(Profile profile) {
  return profile == Profile::hour_of_day ? hour_column : weekday_column;
}

// The columns before the counters, `records` last, then `covered` for
// the averages.
std::vector<std::string_view> columns(std::initializer_list<std::string_view> leading, bool averages) {
  std::vector<std::string_view> names(leading);
  if (averages) names.push_back(covered_column);
  // With no leading names this gives the counters alone, which leaves room to put `covered` in
  // before them.
  std::vector<std::string_view> all = counter_row_columns({});
  names.insert(names.end(), all.begin(), all.end());
  return names;
}

}  // namespace

// The record count and the sums, or the covered time and the averages
// (empty, or null, when the row covers no time), then the line's end.
template <class Line>
void SumRowWriter::put_sums(Line& line, const CounterSums& sums, std::uint64_t covered) {
  line.number(records_column, sums.records);
  if (per_ == 0) {
    for (std::size_t i = 0; i < counter_count; ++i) line.number(counter_names[i], sums.counters[i]);
  } else {
    line.number(covered_column, covered);
    char text[average_room];
    for (std::size_t i = 0; i < counter_count; ++i) {
      // No time covered means no average to divide out, so each counter keeps its place in the row
      // without a value.
      if (covered == 0) {
        line.text_or_null(counter_names[i], false, {});
      } else {
        line.key(counter_names[i]);
        // The number goes straight into line_, the string that `line` writes to, so its key has to
        // be there first. A sum of 600 over 300 covered seconds with per_ 60 averages 120.
        line_.append(text, put_average(text, sums.counters[i], covered, per_));
      }
    }
  }
  line.end();
}

void SumRowWriter::write_header(bool by_log) {
  line_.clear();
  with_format<SumFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value>::header(
        line_, by_log ? columns({log_column, first_column, last_column, records_column}, per_ != 0)
                      : columns({start_column, end_column, records_column}, per_ != 0));
  });
  emit();
}

void SumRowWriter::write_header(Profile profile) {
  line_.clear();
  with_format<SumFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value>::header(
        line_, columns({slot_column(profile), days_column, records_column}, per_ != 0));
  });
  emit();
}

void SumRowWriter::write_row(const ProfileRow& row) {
  line_.clear();
  // Slot 5 gives "05" in an hour profile and "Saturday" in a weekday one.
  const std::string name = row.profile == Profile::hour_of_day
                               ? two_digits(static_cast<int>(row.slot))
                               : std::string(weekday_names[static_cast<std::size_t>(row.slot)]);
  with_format<SumFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(slot_column(row.profile), name).number(days_column, row.days);
    put_sums(line, row.sums, row.covered);
  });
  emit();
}

void SumRowWriter::write_row(const PeriodRow& row) {
  line_.clear();
  with_format<SumFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(start_column, iso_text(row.bounds.start, zone_)).text(end_column, iso_text(row.bounds.end, zone_));
    put_sums(line, row.sums, row.covered);
  });
  emit();
}

void SumRowWriter::write_row(const LogRow& row) {
  line_.clear();
  // Without records the sums' first and last times stand for nothing, so they are not converted.
  const bool any = row.sums.records > 0;
  with_format<SumFormats>(format_, [&](auto format) {
    FormatWriter<decltype(format)::value> line(line_);
    line.text(log_column, row.name)
        .text_or_null(first_column, any, any ? iso_text(row.sums.first, zone_) : "")
        .text_or_null(last_column, any, any ? iso_text(row.sums.last, zone_) : "");
    put_sums(line, row.sums, row.covered);
  });
  emit();
}

// `format` must be one of SumFormats, as with_format takes the last of them without a test. table_
// is set for the table alone, and emit and finish go by that pointer.
SumRowWriter::SumRowWriter(TextBuffer& out, RowFormat format, const TimeZone& zone, std::uint32_t per)
    : out_(out), format_(format), zone_(zone), per_(per) {
  if (format_ == RowFormat::table) table_ = std::make_unique<TextTable>();
}

// Defined here because the header only declares TextTable, and deleting table_ needs the complete
// type.
SumRowWriter::~SumRowWriter() = default;

void SumRowWriter::emit() {
  if (table_)
    table_->add(line_);
  else
    out_.append(line_);
}

void SumRowWriter::finish(std::size_t width) {
  if (!table_) return;
  // The unit of --per, by its seconds, for the line that names it.
  constexpr std::string_view units[] = {"second", "minute", "hour", "day"};
  // Matched to `units` by index: per_ 3600 is found at 2, "hour". A per_ of 0 matches none and
  // leaves the caption empty.
  constexpr std::uint32_t unit_seconds[] = {1, 60, 3600, 86400};
  std::string caption;
  for (std::size_t i = 0; i < std::size(units); ++i)
    if (per_ == unit_seconds[i])
      caption = concat({"Each counter per ", units[i], " of the time its row's records cover (Covered s)"});
  out_.append(table_->text(width, caption));
  // A second finish then does nothing, but a later row would go straight to out_, so every row
  // must come before this.
  table_.reset();
}

}  // namespace airtally
