// libFuzzer target: arbitrary bytes as a KX log, with every fast path held
// to its plain twin (plain_log.h). The first input byte is a switch: when
// its low bit is set, the log's time fields are moved near the edges of the
// clock's range first. Traps on the first difference.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "airtally/run.h"
#include "airtally/table_output.h"
#include "plain_log.h"
#include "render/csv_summary.h"
#include "text/text_buffer.h"

namespace {

using namespace airtally;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The whole-record fast path and the field-by-field reads, call for call
// over the same bytes, against the plain walk.
void check_reader(std::span<const std::uint8_t> log, const std::vector<plain::Read>& reads) {
  MemorySource fast_source(log);
  MemorySource fields_source(log);
  const auto fast = std::make_unique<LogStream>(fast_source);
  const auto fields = std::make_unique<LogStream>(fields_source);
  LogTime fast_time = 0, fields_time = 0;
  RecordBuffer fast_buffer{}, fields_buffer{};
  for (const plain::Read& expected : reads) {
    require(!fast->at_end() && !fields->at_end());
    const ReadOutcome a = read_record(*fast, fast_time, fast_buffer);
    const ReadOutcome b = read_record_by_fields(*fields, fields_time, fields_buffer);
    require(a == expected.outcome && b == expected.outcome);
    require(fast_time == expected.time && fields_time == expected.time);
    require(fast_buffer == expected.buffer && fields_buffer == expected.buffer);
    require(fast->at_end() == expected.fell_short && fields->at_end() == expected.fell_short);
    require(!fast->failed() && !fields->failed());
  }
}

// The cached UTC breakdown of every time read, in file order, against the
// calendar's own breakdown by the C library, on calendars of both epochs;
// and the host's arithmetic breakdown against gmtime.
void check_breakdowns(const std::vector<plain::Read>& reads) {
  TimeBase host;
  TimeBase from_1899(plain::calendar_1899());
  for (const plain::Read& read : reads) {
    if (read.outcome == ReadOutcome::no_record) continue;
    const CalendarTime expected = plain::gmtime_fields(read.time);
    require(utc_breakdown(read.time) == expected);
    require(host.log_time_to_utc(read.time) == expected);
    require(from_1899.log_time_to_utc(read.time) == plain::fields_on_1899(read.time));
  }
}

// The table, totals and CSV line of a whole run, for one group on one
// calendar, against snprintf over the plain walk; the table written
// straight to the sink, or through the program's own way out, its writer
// thread.
void check_run(std::span<const std::uint8_t> log, const std::vector<plain::Read>& reads, const plain::Tally& expected,
               std::optional<CounterGroup> mode, const PlatformCalendar& calendar, plain::Breakdown breakdown,
               bool through_writer) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  StringSink sink;
  TextBuffer plain_out(sink);
  std::optional<TableOutput> program_out;
  if (through_writer) program_out.emplace(sink);
  TextBuffer& out = through_writer ? program_out->buffer() : plain_out;
  TimeBase time_base(calendar);
  ActivityTable table{&out, &time_base, mode};
  const LogPass pass = tally_log(*stream, table);
  require(through_writer ? program_out->finish() : out.flush());
  require(!pass.read_failed && stream->at_end());
  require(pass.first.seen() == expected.time_seen && pass.last_time == expected.last_time);
  require(pass.generation == expected.generation);
  require(pass.totals == expected.totals);
  require(sink.text() == plain::table(reads, mode, expected.generation, breakdown));
  const std::string csv = csv_summary_text(true, pass.last_time, pass.generation, pass.totals);
  require(csv == csv_header + plain::csv_line(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) plain::pull_times_to_edges(bytes);
  const std::span<const std::uint8_t> log(bytes);

  const std::vector<plain::Read> reads = plain::walk(log);
  check_reader(log, reads);
  check_breakdowns(reads);
  const plain::Tally expected = plain::tally(reads);
  for (std::optional<CounterGroup> mode :
       {std::optional<CounterGroup>{}, std::optional{CounterGroup::commands}, std::optional{CounterGroup::bytes},
        std::optional{CounterGroup::directories}}) {
    check_run(log, reads, expected, mode, host_calendar(), plain::gmtime_fields, mode == CounterGroup::bytes);
    check_run(log, reads, expected, mode, plain::calendar_1899(), plain::fields_on_1899, false);
  }
  return 0;
}
