// A kxtool command, the list that each command's file adds itself to, the
// reading of its logs, and what it did as values: kxtool.cpp alone turns
// results into messages and the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/log_check.h"
#include "analysis/log_copies.h"
#include "analysis/monitor_check.h"
#include "log/log_reading.h"
#include "render/row_format.h"
#include "text/text_buffer.h"

namespace airtally::kxtool {

// Declares the reading options that every command that reads logs takes:
// --resync, the default, recovers the whole records after damage, and
// --no-resync reads as airtally reads. `resync` holds the default (true)
// until the command line says otherwise.
inline void declare_reading(CLI::App& command, bool& resync) {
  CLI::Option* recover = command.add_flag_callback(
      "--resync", [&resync] { resync = true; },
      "after a bad length field or a cut record, give only the records whole at their offsets and go on from "
      "where whole records continue (the default)");
  command
      .add_flag_callback(
          "--no-resync", [&resync] { resync = false; },
          "read as airtally reads: every length field taken as it is, so that damage gives junk records")
      ->excludes(recover);
}

// Declares --format, which takes the formats of `List` by name, its first
// the default that `format` holds until the command line says otherwise.
template <class List>
void declare_format(CLI::App& command, std::string& format) {
  command.add_option("--format", format, List::choices())->check(CLI::IsMember(List::names()));
}

// The help of --keep-copies, which the commands that count records take.
inline constexpr const char* keep_copies_help =
    "count a log that holds the bytes of another log given, or their beginning, as well (by default it is "
    "counted once)";

// A log found to be a copy of another given (log_copies.h): its name, the
// log that holds its bytes, and their places among the logs given.
struct CopyNote {
  std::string name;
  std::string holder;
  std::size_t index = 0;
  std::size_t holder_index = 0;
  CopyKind kind = CopyKind::same;
};

// What read_logs does with copies.
enum class Copies {
  kept,          // counts every log and looks for none (--keep-copies)
  counted_once,  // leaves a copy unread, its holder counted, and tells it
  dumped,        // reads every log and tells the copies
  found,         // reads every log and notes the copies for the command, untold
  // As found, each log read after the original of its bytes: a copy given
  // first waits for its original, read in its place (import, which keeps
  // the first log of some bytes that it stores, and whose lines tell).
  holders_first,
};

// A log that a command could not open or read, or read with problems:
// what kxtool tells of it on standard error once the command has run.
// Damage is told by every command but check, so that it is never silent;
// the status stays the command's.
struct LogTrouble {
  std::string name;
  LogFault fault = LogFault::none;  // none: read to its end, with problems
  int error_number = 0;             // errno of the failure
  std::string reason;               // what the file is, or why it could not be read, when no errno says it
  std::uint64_t problems = 0;
  std::uint64_t first_offset = 0;  // the offset of the first problem
  bool resync = false;             // read with --resync

  // Whether the log could not be opened or read, or is no KX log (status 3).
  bool failed() const { return fault != LogFault::none; }
};

// Why a command's run ends with a status of its own: the one error value
// that commands give the driver, which alone words it and gives its status
// (kxtool.cpp's table of statuses).
struct CommandFault {
  enum class Kind {
    usage,   // status 2: the command line asks for what cannot be done
    found,   // status 1: no output was made, and why
    output,  // status 4: the output could not be written
  };
  Kind kind = Kind::usage;
  std::string reason;    // the words; for output, empty when errno says it
  bool hint = false;     // usage: the pointer to --help follows, for an option whose value is malformed
  std::string file;      // output: the file that could not be written; empty: standard output
  int error_number = 0;  // output: errno of the failed write
};

// A usage error, with the pointer to --help when `hint`.
inline CommandFault usage_fault(std::string reason, bool hint = false) {
  return {CommandFault::Kind::usage, std::move(reason), hint, {}, 0};
}
// No output made, and why (status 1).
inline CommandFault refusal(std::string reason) {
  return {CommandFault::Kind::found, std::move(reason), false, {}, 0};
}
// The file `file` could not be written: errno `error_number`, or `reason`
// when no errno says it (the file is not an archive).
inline CommandFault output_fault(std::string file, int error_number, std::string reason = {}) {
  return {CommandFault::Kind::output, std::move(reason), false, std::move(file), error_number};
}

// What a command did, as values, for kxtool.cpp to tell and give the
// exit status of.
struct CommandResult {
  // The logs that failed (status 3; the other logs were still read) or were
  // read with problems, in the order read.
  std::vector<LogTrouble> log_troubles;
  std::string note;  // told on standard error, whatever the status
  // The copies found among the logs, in the order given, and how the
  // command took them: kxtool tells them on standard error unless `found`.
  std::vector<CopyNote> copies;
  Copies copies_taken = Copies::kept;
  bool problems_found = false;  // status 1: check found a log not clean
  // A monitor's check: the state that its status gives (kxtool.cpp's table
  // of the check's own statuses).
  std::optional<MonitorState> monitor_state;
  // What ended the run, when it did not end as the work went.
  std::optional<CommandFault> fault;

  // Whether a log could not be opened or read (status 3).
  bool any_log_failed() const {
    for (const LogTrouble& log : log_troubles)
      if (log.failed()) return true;
    return false;
  }
  // Whether the output could not be written (status 4).
  bool output_failed() const { return fault && fault->kind == CommandFault::Kind::output; }
};

// The result of a run that ends at once with `fault`.
inline CommandResult failed_with(CommandFault fault) {
  CommandResult result;
  result.fault = std::move(fault);
  return result;
}

// A usage error in the value of an option, with the pointer to --help.
inline CommandResult option_error(std::string text) {
  return failed_with(usage_fault(std::move(text), true));
}

// Notes in `result` the log `name` when it could not be read, or, when
// `damage` is told, when `check` found problems in it.
void note_log(CommandResult& result, const std::string& name, const WalkedLog& walked, const LogCheck& check,
              bool resync, bool damage);

// What read_logs does once a log has been read, as the command says.
enum class AfterLog {
  next,  // note the log in the result, and read the next one
  last,  // note it, and read no more
  stop,  // read no more, and leave the log out of the result
  skip,  // leave the log out of the result, and read the next one
};

// A part of PerLog that a command leaves out.
struct NoHook {};

// What a command does around each log that read_logs reads, each part a
// callable that PerLog<>{} gains by name (before, reading, after,
// left_as_copy); the parts are inlined into the walk, as the command's own
// code would be.
template <typename Begin = NoHook, typename Read = NoHook, typename End = NoHook, typename Skip = NoHook>
struct PerLog {
  Begin begin;
  Read read;
  End end;
  Skip skip;
  bool note_damage = true;
  Copies copies = Copies::kept;

  // Before the walk: `f(name, fresh)` gives the check to walk the log
  // with, `fresh` (just reset) unless the command keeps its own.
  template <typename F>
  PerLog<F, Read, End, Skip> before(F f) const {
    return {f, read, end, skip, note_damage, copies};
  }
  // `f(name, check)` reads the log in place of read_logs' one walk
  // (import, which walks a log again when its earlier bytes changed).
  template <typename F>
  PerLog<Begin, F, End, Skip> reading(F f) const {
    return {begin, f, end, skip, note_damage, copies};
  }
  // Once the log is read, before it is noted: `f(name, walked, check)`
  // says what read_logs does next.
  template <typename F>
  PerLog<Begin, Read, F, Skip> after(F f) const {
    return {begin, read, f, skip, note_damage, copies};
  }
  // A copy counted once, which is not read: `f(name, index, copy)` with
  // its place among the logs and the log that holds its bytes.
  template <typename F>
  PerLog<Begin, Read, End, F> left_as_copy(F f) const {
    return {begin, read, end, f, note_damage, copies};
  }
  // A log's problems left to the command (check, whose report lists
  // them), not told on standard error.
  PerLog without_damage() const { return {begin, read, end, skip, false, copies}; }
  // What is done with the logs that are copies of others.
  PerLog with_copies(Copies c) const { return {begin, read, end, skip, note_damage, c}; }
};

// Finds the copies among `logs` unless `copies` is kept, notes them in
// `result`, and gives for each log whether it is a copy (empty: none looked
// for).
std::vector<std::optional<LogCopy>> find_log_copies(const std::vector<std::string>& logs, bool resync, Copies copies,
                                                    CommandResult& result);

// The order in which read_logs reads the logs, as places among them:
// given order, but with holders_first each log of the same bytes as a
// later one that holds them comes after that one, read in its place.
std::vector<std::size_t> reading_order(const std::vector<std::optional<LogCopy>>& copies, std::size_t logs,
                                       Copies taken);

// Reads the command's logs in order with one time base, each walked once
// with a fresh check that counts its problems, `step` getting each walk
// step with the walk (as walk_log's step); notes in `result` each log that
// could not be read, or was read with problems. `per_log` adds what the
// command does before and after each log, and what it does with copies: a
// copy counted once is not read at all, its holder counted in its place. Inlined into the command, so
// that its steps cost what its own loop would per record.
template <typename Begin, typename Read, typename End, typename Skip, typename Step>
[[gnu::always_inline]] inline void read_logs(const std::vector<std::string>& logs, WalkOptions options,
                                             CommandResult& result, const PerLog<Begin, Read, End, Skip>& per_log,
                                             Step&& step) {
  TimeBase time_base;
  const auto fresh = std::make_unique<LogCheck>();
  const std::vector<std::optional<LogCopy>> copies = find_log_copies(logs, options.resync, per_log.copies, result);
  for (const std::size_t i : reading_order(copies, logs.size(), per_log.copies)) {
    const std::string& name = logs[i];
    if (per_log.copies == Copies::counted_once && !copies.empty() && copies[i]) {
      if constexpr (!std::is_same_v<Skip, NoHook>) per_log.skip(name, i, *copies[i]);
      continue;
    }
    *fresh = LogCheck{};
    LogCheck* check = fresh.get();
    if constexpr (!std::is_same_v<Begin, NoHook>) check = &per_log.begin(name, *fresh);
    WalkedLog walked;
    if constexpr (!std::is_same_v<Read, NoHook>)
      walked = per_log.read(name, *check);
    else
      walked = walk_log(name, time_base, options, *check, step);
    AfterLog after = AfterLog::next;
    if constexpr (!std::is_same_v<End, NoHook>) after = per_log.end(name, walked, *check);
    if (after == AfterLog::stop) return;
    if (after == AfterLog::skip) continue;
    note_log(result, name, walked, *check, options.resync, per_log.note_damage);
    if (after == AfterLog::last) return;
  }
}

// The same for a command that needs no step of the walks.
template <typename Begin, typename Read, typename End, typename Skip>
void read_logs(const std::vector<std::string>& logs, WalkOptions options, CommandResult& result,
               const PerLog<Begin, Read, End, Skip>& per_log) {
  read_logs(logs, options, result, per_log, [](const WalkStep&, const auto&) { return true; });
}

// Tells at once on standard error what `told` holds of logs (their
// failures and damage) and its note: a command that follows logs until it
// is stopped tells as it goes. The driver gives it (kxtool.cpp's words).
using Teller = void (*)(const CommandResult& told);

// A command declares its options and help on its own subcommand, then runs
// with what the command line gave them, writing to `out` (standard output,
// which the driver flushes and checks).
class Command {
 public:
  virtual ~Command() = default;
  virtual void declare(CLI::App& command) = 0;
  // The logs named on the command line, as given, for the checks that
  // every command shares before it runs.
  virtual const std::vector<std::string>& logs() const = 0;
  virtual CommandResult run(TextBuffer& out) = 0;
  // Whether the lines written to `out` only tell of work done elsewhere
  // (import's archive), so that the command goes on when nobody reads
  // them, and a closed pipe leaves its status to the work.
  virtual bool lines_only_tell() const { return false; }
  // Whether the command's statuses are a monitor's (0 OK to 3 UNKNOWN, the
  // check's table in kxtool.cpp) in place of kxtool's, a usage error and
  // every fault among them UNKNOWN, told on standard output.
  virtual bool monitor_statuses() const { return false; }
  // How the command tells while it runs, for those that follow logs.
  void tell_with(Teller teller) { teller_ = teller; }

 protected:
  // Tells `told` now; a command not given a teller keeps quiet.
  void tell(const CommandResult& told) const {
    if (teller_ != nullptr) teller_(told);
  }

 private:
  Teller teller_ = nullptr;
};

// A command as its file declares it: a command is its file (NAME_command.cpp
// for the command NAME), which registers this entry with kxtool's list.
struct CommandEntry {
  int position;  // where kxtool's help lists it: lowest first
  const char* name;
  const char* summary;     // the line in kxtool --help
  const char* output;      // what it gives, for the description of kxtool itself
  const char* when_ok;     // what status 0 says of it beyond "done", or null
  const char* when_found;  // when it exits with status 1, or null
  std::unique_ptr<Command> (*make)();
};

// The commands that their files registered, by position (and by name
// where two share one): the order of kxtool's help.
const std::vector<CommandEntry>& registered_commands();

// Adds a command to kxtool's list as the program starts; each command's
// file defines one.
class CommandRegistrar {
 public:
  explicit CommandRegistrar(const CommandEntry& entry);
};

}  // namespace airtally::kxtool
