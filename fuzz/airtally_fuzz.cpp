// libFuzzer target: arbitrary bytes as a KX log through the whole pipeline
// (reader, generation, table, totals, CSV line) for every counter group,
// all in memory. Traps when an output breaks its shape.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/run.h"
#include "report/csv_summary.h"
#include "report/text_buffer.h"

namespace {

using namespace airtally;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

int count_lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Complete records, counted with the bare reader.
int complete_records(const std::uint8_t* data, std::size_t size) {
  MemorySource source({data, size});
  const auto log = std::make_unique<LogStream>(source);
  LogTime time = 0;
  RecordBuffer buffer{};
  int complete = 0;
  while (!log->at_end()) complete += read_record(*log, time, buffer) == ReadOutcome::complete;
  return complete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int complete = complete_records(data, size);
  for (DisplayMode mode : {DisplayMode::none, DisplayMode::commands, DisplayMode::bytes,
                           DisplayMode::directories}) {
    MemorySource source({data, size});
    const auto log = std::make_unique<LogStream>(source);
    StringSink sink;
    TextBuffer out(sink);
    TimeBase time_base;
    ActivityTable table{&out, &time_base, mode};
    const LogPass pass = tally_log(*log, table);
    require(out.flush());
    require(!pass.read_failed && log->at_end());

    // One line per complete record, plus the title and header lines of a
    // group (with no group the title shares the first record's line).
    const std::string& text = sink.text();
    const int title_lines = complete == 0 || mode == DisplayMode::none ? 0 : 2;
    require(count_lines(text) == complete + title_lines);
    require(text.empty() || text.back() == '\n');

    // The summary: the header and one line of a date and fifteen numbers.
    const std::string csv =
        csv_summary_text(true, pass.last_time, pass.generation, pass.totals);
    const std::string line = csv.substr(std::string(csv_header).size());
    require(count_lines(line) == 1 && line.back() == '\n');
    require(line.find(',') == 10);
    int commas = 0;
    for (char c : line) commas += c == ',';
    require(commas == 15);
  }
  return 0;
}
