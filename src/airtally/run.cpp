#include "airtally/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "airtally/activity_row.h"
#include "airtally/csv_file.h"
#include "airtally/table_output.h"
#include "log/log_file.h"
#include "render/csv_summary.h"

namespace airtally {
namespace {

constexpr const char* usage_text =
    "airtally <kxname> [<-b | -c | -d> [<csvname>]]  Broadcast log display "
    "program. V1.3\n"
    "<kxname> is the name of the KX log input file.\n"
    "-b to display byte counters.\n"
    "-c to display command counters.\n"
    "-d to display directory counters.\n"
    "<csvname> is name of a comma separated value output file for "
    "spreadsheets.\n";
constexpr const char* no_input_message = "airtally - Error: input file does not exist.\n";
constexpr const char* read_error_message = "airtally - Error: cannot read input file.\n";
constexpr const char* csv_error_message = "airtally - Error: cannot write csv file.\n";
constexpr const char* output_error_message = "airtally - Error: cannot write output.\n";

}  // namespace

std::optional<CounterGroup> table_group_of(char* option) {
  for (char* c = option; *c != '\0'; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  if (std::strcmp(option, "-b") == 0) return CounterGroup::bytes;
  if (std::strcmp(option, "-c") == 0) return CounterGroup::commands;
  if (std::strcmp(option, "-d") == 0) return CounterGroup::directories;
  return std::nullopt;
}

namespace {

// The rest of the log once the title is out: the group and the generation
// are fixed from here on, so the row writer is taken in for this one pair.
template <activity_row::RowKind Kind>
void tally_rows(LogStream& log, ActivityTable& table, LogPass& pass, LogTime& time, RecordBuffer& buffer) {
  while (!log.at_end()) {
    const ReadOutcome outcome = read_record(log, time, buffer);
    if (log.failed()) {
      pass.read_failed = true;
      return;
    }
    if (outcome != ReadOutcome::complete) continue;
    const CounterBlock block = decode_counter_block(buffer);
    activity_row::print_row<Kind>(table, time, block);
    add_counters(block, pass.totals);
  }
}

}  // namespace

LogPass tally_log(LogStream& log, ActivityTable& table) {
  LogPass pass;
  RecordBuffer buffer{};
  LogTime time = 0;
  while (!log.at_end()) {
    const ReadOutcome outcome = read_record(log, time, buffer);
    if (log.failed()) {
      pass.read_failed = true;
      break;
    }
    if (pass.first.note(outcome, time)) {
      pass.generation = generation_of(pass.first, *table.time_base);
      table.generation = pass.generation;
    }
    if (outcome == ReadOutcome::complete) {
      const CounterBlock block = decode_counter_block(buffer);
      print_activity_row(table, time, block);
      add_counters(block, pass.totals);
      // The title is out and the generation decided: the rest of the log
      // goes through the loop made for this table.
      activity_row::with_row_kind(
          table, [&]<activity_row::RowKind Kind>() { tally_rows<Kind>(log, table, pass, time, buffer); });
      break;
    }
  }
  pass.last_time = pass.first.seen() ? time : 0;
  return pass;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(usage_text, stderr);
    return exit_usage;
  }
  const std::optional<CounterGroup> group = argc == 2 ? CounterGroup::commands : table_group_of(argv[2]);

  LogFile log_file = open_log_file(argv[1]);
  if (log_file.file == nullptr) {
    std::fputs(no_input_message, stderr);
    return exit_input;
  }

  // With a CSV to append to, a reader of the table that goes away (a
  // closed pipe) fails the table's next block write instead of ending the
  // run: the table stops, and the log is still read and summed to its end.
  const bool csv_asked = argc == 4;
#ifndef _WIN32
  if (csv_asked) std::signal(SIGPIPE, SIG_IGN);
#endif

  // The block buffers are allocated once per run, not per record. The table
  // goes out in whole blocks of its own: stdio need not split them.
  FileSource source(log_file.file);
  const auto log = std::make_unique<LogStream>(source);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FileSink table_sink(stdout);
  const auto table_out = std::make_unique<TableOutput>(table_sink);
  TimeBase time_base;
  ActivityTable table{&table_out->buffer(), &time_base, group};

  const LogPass pass = tally_log(*log, table);
  bool output_ok = table_out->finish();
  const bool log_closed = close_log_file(log_file);

  int status = log_closed ? exit_ok : exit_output;
  if (pass.read_failed) {
    std::fputs(read_error_message, stderr);
    status = exit_input;
  } else if (csv_asked) {
    const CsvOutcome csv = write_csv_summary(argv[3], pass.last_time, pass.generation, pass.totals);
    if (csv == CsvOutcome::written) {
      status = exit_ok;
    } else {
      std::fputs(csv_error_message, stderr);
      status = exit_output;
    }
  }

  // A table whose reader went away is not told of: with a CSV the run's
  // status is that of the log and the summary.
  const bool reader_gone = csv_asked && table_sink.error_number() == EPIPE;
  output_ok = std::fflush(stdout) == 0 && !std::ferror(stdout) && output_ok;
  if (!output_ok && !reader_gone) {
    std::fputs(output_error_message, stderr);
    if (status == exit_ok) status = exit_output;
  }
  return status;
}

}  // namespace airtally
