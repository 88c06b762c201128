// kxtool: every record of KX logs as CSV or NDJSON, an integrity report
// for damaged logs, charts, and a SQLite archive. The command line (CLI11)
// of the commands that their files registered, and the one place that
// turns what a command did into messages and the exit status.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kxtool/command.h"
#include "log/log_file.h"
#include "render/copy_text.h"
#include "render/monitor_line.h"
#include "text/background_sink.h"
#include "text/file_writer.h"
#include "text/text_buffer.h"
#include "text/text_escape.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifndef KXTOOL_VERSION
#define KXTOOL_VERSION "0"
#endif

namespace airtally::kxtool {

namespace {

// Exit statuses, which scripts branch on: the one table of them, for the
// driver, kxtool's help and the manual's EXIT STATUS (what status 0 and 1
// say of each command is in its entry: when_ok, when_found).
enum ExitStatus : int {
  exit_ok = 0,         // done; for some commands, nothing was found
  exit_found = 1,      // a command found what its status 1 says, or made no output, and said why
  exit_usage = 2,      // a command-line error
  exit_log_fault = 3,  // a log could not be opened or read, or is not a KX log
  exit_output = 4,     // the output could not be written
};
constexpr struct {
  ExitStatus status;
  const char* help;  // what kxtool --help says of it (0 and 1 say more, per command)
} exit_statuses[] = {
    {exit_ok, "done"},
    {exit_found, ""},
    {exit_usage, "usage error"},
    {exit_log_fault, "a log could not be opened or read or is not a KX log"},
    {exit_output, "output could not be written"},
};

// The statuses of a monitor's check (monitor), which Nagios-style monitors
// branch on: a table of their own, apart from kxtool's above, for the
// driver and the check's help.
constexpr struct {
  MonitorState state;
  int status;
  const char* help;  // what the check's help says of it
} monitor_statuses[] = {
    {MonitorState::ok, 0, "OK, every figure within its limits"},
    {MonitorState::warning, 1, "WARNING, a figure past its warning limit"},
    {MonitorState::critical, 2, "CRITICAL, a figure past its critical limit"},
    {MonitorState::unknown, 3,
     "UNKNOWN, the archive could not be read or holds no record, or the command line is wrong"},
};

// The status of a monitor's check in `state`.
int monitor_status(MonitorState state) {
  for (const auto& entry : monitor_statuses)
    if (entry.state == state) return entry.status;
  return monitor_statuses[3].status;
}

// The check's help on its statuses, after its options.
std::string monitor_statuses_help() {
  std::string text = "Exit statuses (a monitor's, not kxtool's):";
  for (const auto& entry : monitor_statuses)
    text += (entry.state == MonitorState::ok ? " " : "; ") + std::to_string(entry.status) + " " + entry.help;
  return text + ".";
}

// The status of a command's fault.
ExitStatus status_of(CommandFault::Kind kind) {
  switch (kind) {
    case CommandFault::Kind::usage:
      return exit_usage;
    case CommandFault::Kind::found:
      return exit_found;
    case CommandFault::Kind::output:
      return exit_output;
  }
  return exit_output;
}

// kxtool's own help: what it gives and what each exit status means.
std::string description() {
  std::vector<std::string> outputs;
  std::string ok, found;
  for (const CommandEntry& c : registered_commands()) {
    outputs.push_back(c.output);
    if (c.when_ok != nullptr) ok += (ok.empty() ? "" : "; ") + std::string(c.name) + ": " + c.when_ok;
    if (c.when_found != nullptr) found += (found.empty() ? "" : " or ") + std::string(c.name) + " " + c.when_found;
  }
  std::string text = "kxtool: " + listed(outputs) + ".\nExit statuses:";
  for (const auto& [status, help] : exit_statuses) {
    text += (status == exit_ok ? " " : ", ") + std::to_string(status) + " ";
    if (status == exit_ok)
      text += help + (ok.empty() ? "" : " (" + ok + ")");
    else if (status == exit_found)
      text += found;
    else
      text += help;
  }
  return text + ".";
}

// A usage error, with the pointer to --help when `hint`.
int usage_error(const std::string& text, bool hint) {
  std::fprintf(stderr, "kxtool: %s\n%s", text.c_str(), hint ? "Run with --help for more information.\n" : "");
  return exit_usage;
}

// Writes help or version text to standard output: ok, or status 4 with the
// reason when it cannot be written (a closed pipe quietly).
int write_standard_output(const std::string& text) {
  const int error = write_and_flush(stdout, text);
  if (error == 0) return exit_ok;
  if (error != EPIPE) std::fprintf(stderr, "kxtool: cannot write output: %s\n", std::strerror(error));
  return exit_output;
}

// What CLI11 stopped the parse for: help or version, which are written
// here, or a usage error, told as kxtool's own.
int report_parse_stop(const CLI::App& app, const CLI::ParseError& stop) {
  const std::string name = stop.get_name();
  if (name == "CallForHelp") return write_standard_output(app.help());
  if (name == "CallForAllHelp") return write_standard_output(app.help("", CLI::AppFormatMode::All));
  if (name == "CallForVersion") return write_standard_output(std::string(stop.what()) + "\n");
  if (stop.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return exit_ok;
  return usage_error(stop.what(), true);
}

// The logs a command names: standard input can be read only once, so "-"
// named twice is a usage error (false); another name named twice is read
// each time, with a warning.
bool check_log_names(const std::vector<std::string>& logs) {
  std::set<std::string_view> seen, warned;
  if (std::count_if(logs.begin(), logs.end(), [](const std::string& name) { return names_standard_input(name); }) > 1) {
    usage_error("standard input ('-') can be read only once", true);
    return false;
  }
  for (const std::string& name : logs)
    if (!seen.insert(name).second && warned.insert(name).second)
      std::fprintf(stderr, "kxtool: warning: %s is named more than once\n", visible_text(name).c_str());
  return true;
}

// A message for each log that could not be opened or read, its name on one
// line whatever its characters.
void report_log_failures(const CommandResult& result) {
  for (const LogTrouble& failure : result.log_troubles) {
    if (!failure.failed()) continue;
    const std::string reason =
        failure.reason.empty() ? std::strerror(failure.error_number) : visible_text(failure.reason);
    const std::string name = visible_text(failure.name);
    if (failure.fault == LogFault::cannot_open)
      std::fprintf(stderr, "kxtool: %s: %s\n", name.c_str(), reason.c_str());
    else if (failure.fault == LogFault::not_a_log)
      std::fprintf(stderr, "kxtool: %s: not a KX log: %s\n", name.c_str(), reason.c_str());
    else
      std::fprintf(stderr, "kxtool: %s: cannot read: %s\n", name.c_str(), reason.c_str());
  }
}

// The command that lists the problems of the log `name`, to be pasted
// into any POSIX shell: its name never taken for an option, quoted as it
// needs, and on one line with no character that a terminal would act on
// (shell_command).
std::string check_command_line(const std::string& name, bool resync) {
  const char* command = resync ? "kxtool check" : "kxtool check --no-resync";
  if (names_standard_input(name)) return concat({command, " ", name});
  return shell_command(command, !name.empty() && name[0] == '-' ? "./" + name : name);
}

// A line for each log read with problems, with the command that lists them.
void report_damage(const CommandResult& result) {
  for (const LogTrouble& log : result.log_troubles)
    if (!log.failed())
      std::fprintf(stderr, "kxtool: %s: %s, the first at offset %llu; '%s' lists %s\n", visible_text(log.name).c_str(),
                   plural(log.problems, "problem", "problems").c_str(),
                   static_cast<unsigned long long>(log.first_offset), check_command_line(log.name, log.resync).c_str(),
                   log.problems == 1 ? "it" : "them");
}

// A line for each log left out, or dumped, as a copy of another.
void report_copies(const CommandResult& result) {
  if (result.copies_taken == Copies::found || result.copies_taken == Copies::holders_first) return;
  const CopyOutcome outcome = result.copies_taken == Copies::dumped ? CopyOutcome::dumped : CopyOutcome::counted_once;
  for (const CopyNote& copy : result.copies)
    std::fprintf(stderr, "kxtool: %s\n", copy_text(copy.name, copy.holder, copy.kind, outcome).c_str());
}

// What a command that follows logs tells as it goes: its note, and the
// logs that failed or were read with problems.
void tell_now(const CommandResult& told) {
  if (!told.note.empty()) std::fprintf(stderr, "kxtool: %s\n", told.note.c_str());
  report_damage(told);
  report_log_failures(told);
}

// Messages for what the command did, and the exit status of the run.
int report(const CommandResult& result, const FileSink& sink) {
  const CommandFault* fault = result.fault ? &*result.fault : nullptr;
  if (fault != nullptr && fault->kind == CommandFault::Kind::usage) {
    report_log_failures(result);
    return usage_error(fault->reason, fault->hint);
  }
  if (!result.note.empty()) std::fprintf(stderr, "kxtool: %s\n", result.note.c_str());
  report_copies(result);
  report_damage(result);
  report_log_failures(result);
  if (fault != nullptr && fault->kind == CommandFault::Kind::found)
    std::fprintf(stderr, "kxtool: %s\n", fault->reason.c_str());
  if (fault != nullptr && fault->kind == CommandFault::Kind::output) {
    if (!fault->file.empty()) {
      std::fprintf(stderr, "kxtool: %s: %s\n", fault->file.c_str(),
                   fault->reason.empty() ? std::strerror(fault->error_number) : fault->reason.c_str());
    } else if (sink.error_number() != EPIPE) {
      // A reader that went away (a closed pipe) is no failure to tell of.
      std::fprintf(stderr, "kxtool: cannot write output: %s\n",
                   std::strerror(sink.error_number() != 0 ? sink.error_number() : EIO));
    }
    return exit_output;
  }
  if (result.any_log_failed()) return exit_log_fault;
  if (fault != nullptr) return status_of(fault->kind);
  if (result.problems_found) return exit_found;
  return exit_ok;
}

// What a monitor's check did, as its statuses say it: a fault of any kind
// is UNKNOWN, its reason the check's line on standard output (a failed
// write of that output told on standard error).
int report_monitor(const CommandResult& result, const FileSink& sink) {
  const int unknown = monitor_status(MonitorState::unknown);
  if (result.output_failed()) {
    if (sink.error_number() != EPIPE)
      std::fprintf(stderr, "kxtool: cannot write output: %s\n",
                   std::strerror(sink.error_number() != 0 ? sink.error_number() : EIO));
    return unknown;
  }
  if (result.fault) {
    write_and_flush(stdout, monitor_unknown_line(result.fault->reason));
    return unknown;
  }
  return monitor_status(result.monitor_state.value_or(MonitorState::unknown));
}

int run(int argc, char** argv) {
#ifndef _WIN32
  // A reader that went away (a closed pipe) is a failed write like any
  // other, EPIPE, told by each command's result, not the end of the
  // program with its work undone. A file grown past the size limit is a
  // failed write too, told and cleaned up, not the end of the program with
  // its scratch files left behind. (Windows has neither signal: its writes
  // fail with EPIPE.)
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  CLI::App app{description(), "kxtool"};
  app.set_version_flag("--version", "kxtool " KXTOOL_VERSION);
  app.require_subcommand(1);
  // Options start with "-" on every platform: "/logs/day.kx" is a log.
  app.allow_windows_style_options(false);

  std::vector<std::unique_ptr<Command>> made;
  std::vector<CLI::App*> subcommands;
  for (const CommandEntry& entry : registered_commands()) {
    made.push_back(entry.make());
    subcommands.push_back(app.add_subcommand(entry.name, entry.summary));
    made.back()->declare(*subcommands.back());
    if (made.back()->monitor_statuses()) {
      subcommands.back()->footer(monitor_statuses_help());
      app.description(app.get_description() + " The statuses of " + entry.name + " are a monitor's own (kxtool " +
                      entry.name + " --help).");
    }
  }

  // An unknown command by name (CLI11 would say only that one is required).
  if (argc > 1 && argv[1][0] != '-') {
    const std::string name = argv[1];
    const auto named = [&name](CLI::App* command) { return command->get_name() == name; };
    std::vector<std::string> names;
    for (const CommandEntry& c : registered_commands()) names.push_back(c.name);
    if (app.get_subcommands(named).empty())
      return usage_error("unknown command '" + name + "': the commands are " + listed(names), true);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& stop) {
    // A monitor's check tells a wrong command line as it tells any fault.
    bool monitor = false;
    for (std::size_t i = 0; i < made.size(); ++i)
      monitor = monitor || (argc > 1 && made[i]->monitor_statuses() && subcommands[i]->get_name() == argv[1]);
    if (monitor && stop.get_name().rfind("CallFor", 0) != 0 &&
        stop.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success)) {
      write_and_flush(stdout, monitor_unknown_line(stop.what()));
      return monitor_status(MonitorState::unknown);
    }
    return report_parse_stop(app, stop);
  }
  std::size_t chosen = 0;
  while (chosen < made.size() && !subcommands[chosen]->parsed()) ++chosen;
  if (chosen == made.size()) return exit_usage;
  Command& command = *made[chosen];
  command.tell_with(tell_now);
  if (!check_log_names(command.logs())) return exit_usage;

#ifdef _WIN32
  // Rows and charts end their lines with "\n" on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The output goes out in whole blocks of its own.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FileSink sink(stdout);
  // The output is written while the next blocks are made, in large blocks:
  // fewer, larger writes cost the system less per byte. Eight blocks may
  // wait for the writer, so that rows made by several threads at once keep
  // it busy; the blocks still keep memory under 3 MiB.
  constexpr std::size_t block_size = 256 * 1024;
  constexpr std::size_t waiting_blocks = 8;
  BackgroundSink background(sink, block_size, waiting_blocks);
  const auto out = std::make_unique<TextBuffer>(background, block_size);

  CommandResult result = command.run(*out);
  // Every block reaches the file before what happened is told. A command
  // whose lines only tell of its work (import) did that work whether or
  // not anyone read them: a reader that went away leaves its status to
  // the work.
  const bool written = out->flush() && background.finish();
  // Standard output that could not be written is the run's fault, before
  // any other.
  if (!written && !(command.lines_only_tell() && sink.error_number() == EPIPE))
    result.fault = output_fault({}, sink.error_number());
  if (command.monitor_statuses()) return report_monitor(result, sink);
  return report(result, sink);
}

}  // namespace
}  // namespace airtally::kxtool

// What escapes run (no memory, no thread) is left to std::terminate, which
// names it and aborts, as in airtally.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  return airtally::kxtool::run(argc, argv);
}
