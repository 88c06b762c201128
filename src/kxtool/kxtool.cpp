// kxtool: every record of KX logs as CSV or NDJSON, an integrity report
// for damaged logs, and charts. The command line (CLI11), and the one place
// that turns what the commands did into messages and the exit status.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "kxtool/check_command.h"
#include "kxtool/dump_command.h"
#include "kxtool/exit_status.h"
#include "kxtool/plot_command.h"
#include "kxtool/time_option.h"
#include "text/background_sink.h"
#include "text/text_buffer.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifndef KXTOOL_VERSION
#define KXTOOL_VERSION "0"
#endif

namespace airtally::kxtool {
namespace {

constexpr const char* time_help =
    "UTC: YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (a trailing Z allowed), or @SECONDS "
    "since 1970";

// Reads a --from or --to value; prints the usage error when it is bad.
bool read_time_option(const std::string& option, const std::string& text, std::uint64_t& into) {
  const std::optional<LogTime> time = parse_time(text);
  if (!time) {
    std::fprintf(stderr,
                 "kxtool: %s: bad time '%s': expected YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS][Z] or "
                 "@SECONDS, from 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z\n"
                 "Run with --help for more information.\n",
                 option.c_str(), text.c_str());
    return false;
  }
  into = *time;
  return true;
}

// The options that dump and plot share: --from and --to.
struct RangeTexts {
  std::string from;
  std::string to;
};

void add_range_options(CLI::App* command, RangeTexts& texts) {
  command->add_option("--from", texts.from, std::string("keep records at or after TIME; ") + time_help)
      ->type_name("TIME");
  command->add_option("--to", texts.to, "keep records before TIME (exclusive)")->type_name("TIME");
}

bool read_range(const RangeTexts& texts, TimeRange& range) {
  return (texts.from.empty() || read_time_option("--from", texts.from, range.from)) &&
         (texts.to.empty() || read_time_option("--to", texts.to, range.to));
}

// A message for each log that could not be opened or read.
void report_log_failures(const CommandResult& result) {
  for (const LogFailure& failure : result.failed_logs) {
    const char* reason = std::strerror(failure.outcome.error_number);
    if (failure.outcome.fault == LogFault::cannot_open)
      std::fprintf(stderr, "kxtool: %s: %s\n", failure.name.c_str(), reason);
    else
      std::fprintf(stderr, "kxtool: %s: cannot read: %s\n", failure.name.c_str(), reason);
  }
}

// Messages for what went wrong, and the exit status for the whole run.
int report(const CommandResult& result, const FileSink& sink) {
  report_log_failures(result);
  if (!result.refusal.empty()) std::fprintf(stderr, "kxtool: %s\n", result.refusal.c_str());
  if (result.output_failed && !result.output_file.empty()) {
    std::fprintf(stderr, "kxtool: %s: %s\n", result.output_file.c_str(), std::strerror(result.output_error));
    return exit_output;
  }
  if (result.output_failed) {
    // A reader that went away (a closed pipe) is no failure to tell of.
    if (sink.error_number() != EPIPE)
      std::fprintf(stderr, "kxtool: cannot write output: %s\n",
                   std::strerror(sink.error_number() != 0 ? sink.error_number() : EIO));
    return exit_output;
  }
  if (!result.failed_logs.empty()) return exit_log_fault;
  if (result.problems_found || !result.refusal.empty()) return exit_problems;
  return exit_ok;
}

int run(int argc, char** argv) {
  CLI::App app{"kxtool: the records of KX logs as CSV or NDJSON, integrity checks and charts.\n"
               "Exit statuses: 0 done (check: every log clean), 1 check found a problem or plot "
               "had no record in range, 2 usage error, 3 a log could not be opened or read, "
               "4 output could not be written.",
               "kxtool"};
  app.set_version_flag("--version", "kxtool " KXTOOL_VERSION);
  app.require_subcommand(1);
  // Options start with "-" on every platform: "/logs/day.kx" is a log.
  app.allow_windows_style_options(false);

  DumpOptions dump;
  RangeTexts dump_range;
  std::string dump_format = "csv";
  CLI::App* dump_command =
      app.add_subcommand("dump", "Print every complete record of the logs, one row each, as CSV or NDJSON");
  dump_command->add_option("--format", dump_format, "csv (the default) or ndjson")
      ->check(CLI::IsMember({"csv", "ndjson"}));
  add_range_options(dump_command, dump_range);
  dump_command->add_option("LOG", dump.logs, "KX logs, read in this order; - is standard input")
      ->required();

  CheckOptions check;
  std::string check_format = "text";
  CLI::App* check_command =
      app.add_subcommand("check", "Report on each log's integrity: records, times and every problem found");
  check_command->add_option("--format", check_format, "text (the default) or ndjson")
      ->check(CLI::IsMember({"text", "ndjson"}));
  check_command->add_option("LOG", check.logs, "KX logs; - is standard input")->required();

  PlotOptions plot;
  RangeTexts plot_range;
  std::string bucket_text;
  CLI::App* plot_command = app.add_subcommand(
      "plot", "Draw one counter group of the logs over time as a self-contained SVG chart");
  bool bytes_flag = false, commands_flag = false, directories_flag = false;
  auto* bytes = plot_command->add_flag("-b", bytes_flag, "the byte counters");
  auto* commands = plot_command->add_flag("-c", commands_flag, "the command counters (the default)");
  auto* directories = plot_command->add_flag("-d", directories_flag, "the directory counters");
  bytes->excludes(commands)->excludes(directories);
  commands->excludes(directories);
  add_range_options(plot_command, plot_range);
  plot_command->add_option("--bucket", bucket_text,
                           "the time per point: a number and m, h, d or w (15m, 1h, 1d, 1w); "
                           "chosen from the span when absent");
  plot_command->add_option("-o", plot.output, "write the chart to FILE, not standard output")
      ->type_name("FILE");
  plot_command->add_option("LOG", plot.logs, "KX logs; - is standard input")->required();

  // An unknown command by name (CLI11 would say only that one is required).
  if (argc > 1 && argv[1][0] != '-') {
    const std::string name = argv[1];
    const auto named = [&name](CLI::App* command) { return command->get_name() == name; };
    if (app.get_subcommands(named).empty()) {
      std::fprintf(stderr,
                   "kxtool: unknown command '%s': the commands are dump, check and plot\n"
                   "Run with --help for more information.\n",
                   argv[1]);
      return exit_usage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? exit_ok : exit_usage;
  }

#ifdef _WIN32
  // Rows and charts end their lines with "\n" on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The output goes out in whole blocks of its own.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FileSink sink(stdout);
  // The output is written while the next block is made, in blocks larger
  // than airtally's: fewer, larger writes cost the system less per byte,
  // and the two blocks still keep memory under 4 MiB.
  constexpr std::size_t block_size = 256 * 1024;
  BackgroundSink background(sink, block_size);
  const auto out = std::make_unique<TextBuffer>(background, block_size);
  // Every block reaches the file before what happened is told.
  auto finished = [&background](CommandResult result) {
    if (!background.finish()) result.output_failed = true;
    return result;
  };

  if (dump_command->parsed()) {
    dump.format = dump_format == "ndjson" ? RowFormat::ndjson : RowFormat::csv;
    if (!read_range(dump_range, dump.range)) return exit_usage;
    return report(finished(run_dump(dump, *out)), sink);
  }
  if (check_command->parsed()) {
    check.format = check_format == "ndjson" ? CheckFormat::ndjson : CheckFormat::text;
    return report(finished(run_check(check, *out)), sink);
  }
  plot.group = bytes_flag         ? PlotGroup::bytes
               : directories_flag ? PlotGroup::directories
                                  : PlotGroup::commands;
  if (!read_range(plot_range, plot.range)) return exit_usage;
  if (!bucket_text.empty()) {
    const std::optional<std::uint32_t> bucket = parse_bucket(bucket_text);
    if (!bucket) {
      std::fprintf(stderr,
                   "kxtool: --bucket: bad duration '%s': expected a number and m, h, d or w "
                   "(15m, 1h, 1d, 1w)\nRun with --help for more information.\n",
                   bucket_text.c_str());
      return exit_usage;
    }
    plot.bucket_seconds = *bucket;
  }
  PlotResult result = run_plot(plot, *out);
  result.command = finished(result.command);
  if (!result.usage_error.empty()) {
    report_log_failures(result.command);
    std::fprintf(stderr, "kxtool: %s\n", result.usage_error.c_str());
    return exit_usage;
  }
  if (!result.note.empty()) std::fprintf(stderr, "kxtool: %s\n", result.note.c_str());
  return report(result.command, sink);
}

}  // namespace
}  // namespace airtally::kxtool

int main(int argc, char** argv) { return airtally::kxtool::run(argc, argv); }
