// kxtool sum's rows: a period's bounds, a log's name or a profile's hour or
// weekday and its days, the record count and the sixteen counters' sums, as CSV with a header or as NDJSON, with
// "\n" line ends on every platform. Times are written in UTC or a zone;
// with a unit (--per), the covered time follows the record count and each
// counter is its average per unit of that time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/period_sums.h"
#include "render/row_format.h"
#include "text/text_buffer.h"

namespace airtally {

class TextTable;

// Writes sum's rows into a text buffer, as CSV or NDJSON: rows of periods
// rows of logs or rows of a profile, one kind per output.
class SumRowWriter {
 public:
  // `per`: the seconds of the averages' unit, or 0 for the sums; `zone`
  // must outlive the writer.
  SumRowWriter(TextBuffer& out, RowFormat format, const TimeZone& zone = utc_zone(), std::uint32_t per = 0);
  ~SumRowWriter();
  SumRowWriter(SumRowWriter&&) = default;

  // The CSV header of period rows (start,end,...) or of log rows
  // (log,first,last,...); nothing for NDJSON.
  void write_header(bool by_log);
  // The CSV header of a profile's rows: hour or weekday, then days,records,...
  void write_header(Profile profile);
  void write_row(const PeriodRow& row);
  // A log with no record in range has empty times (null in NDJSON).
  void write_row(const LogRow& row);
  // An hour as "00" to "23", a weekday by its English name.
  void write_row(const ProfileRow& row);
  // Ends the rows: a table (RowFormat::table) is written whole, laid out
  // for a terminal `width` columns wide; the other formats have written
  // each row as it came.
  void finish(std::size_t width = 80);

 private:
  // The row made in line_: out, or into the table.
  void emit();
  template <class Line>
  void put_sums(Line& line, const CounterSums& sums, std::uint64_t covered);

  TextBuffer& out_;
  RowFormat format_;
  const TimeZone& zone_;
  std::uint32_t per_;
  std::string line_;                  // the row being made, its room kept from row to row
  std::unique_ptr<TextTable> table_;  // the table's rows until finish
};

}  // namespace airtally
