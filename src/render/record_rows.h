// kxtool dump's rows: one line per complete record, every counter, as CSV
// (RFC 4180) or NDJSON, with "\n" line ends on every platform.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "log/generation.h"
#include "log/log_record.h"
#include "log/log_walk.h"
#include "log/time_zone.h"
#include "render/row_format.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_buffer.h"

namespace airtally {

// Writes dump's rows into a text buffer, as CSV or NDJSON. The parts that
// stay the same for a whole log (its name, its generation) are made once,
// when the log begins, by the format's writer (CsvWriter or NdjsonWriter);
// each row is then laid by the format's own fast builder. The time column
// is in `zone` with its offset, or in UTC with Z as it always was.
class RowWriter {
 public:
  RowWriter(TextBuffer& out, RowFormat format, TimeZone zone = TimeZone())
      : out_(out), format_(format), zone_(std::move(zone)), zoned_(!zone_.is_utc()), zoned_iso_(zone_) {}
  // The zoned writer points into zone_.
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // The CSV header line; nothing for NDJSON.
  void write_header();

  // Starts the rows of the log named `name` (as given on the command line).
  void begin_log(std::string_view name);
  // Sets the log's generation, which the first time read in full decides.
  void set_generation(LogGeneration generation);

  // The row of one complete record: its offset, time and body.
  void write_row(const WalkStep& step, const RecordBuffer& body) {
    char* out = out_.reserve(row_bound_);
    with_format<RowFormats>(format_, [&](auto format) { out = put<decltype(format)::value>(out, step, body); });
    out_.commit_line(out);
  }

 private:
  // Lays the row in `Format` from `out`; returns its end.
  template <RowFormat Format>
  char* put(char* out, const WalkStep& step, const RecordBuffer& body);
  // The same for a format of fields split by its writer's one separator
  // character, the texts that the log repeats made by its writer.
  template <RowFormat Format>
  char* put_separated(char* out, const WalkStep& step, const RecordBuffer& body);

  TextBuffer& out_;
  RowFormat format_;
  TimeZone zone_;
  bool zoned_;
  IsoTimeWriter iso_;
  ZonedIsoTimeWriter zoned_iso_;
  SlowDecimalWriter offsets_;
  SlowDecimalWriter unix_times_;
  // Text that every row of the log repeats, padded with zeros to a whole
  // number of 32 bytes so that a short one is copied in fixed-size moves.
  struct RepeatedText {
    std::string padded;
    std::size_t size = 0;
    void set(std::string text);
    char* put(char* out) const {
      if (padded.size() == 32)
        std::memcpy(out, padded.data(), 32);
      else if (padded.size() == 64)
        std::memcpy(out, padded.data(), 64);
      else
        std::memcpy(out, padded.data(), size);
      return out + size;
    }
  };
  RepeatedText name_prefix_;  // the row's start up to the offset
  RepeatedText generation_;   // the generation between the times and the counters
  std::size_t row_bound_ = TextBuffer::max_line;
};

template <>
char* RowWriter::put<RowFormat::csv>(char* out, const WalkStep& step, const RecordBuffer& body);
template <>
char* RowWriter::put<RowFormat::ndjson>(char* out, const WalkStep& step, const RecordBuffer& body);

}  // namespace airtally
