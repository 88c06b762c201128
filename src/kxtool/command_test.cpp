// kxtool's list of commands as their files register it, and read_logs:
// which logs it notes, with what, and where a command's word stops it.
#include "kxtool/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "log_gen/log_builder.h"
#include "temp_dir.h"

namespace airtally::kxtool {
namespace {

using log_gen::LogBuilder;
using testing::TempDir;

// The names in a comma-separated list.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

// Every src/kxtool/NAME_command.cpp is linked in and adds the command NAME,
// each at a position of its own, and each declares its options on one
// command line with the others without a clash.
TEST(CommandList, EveryCommandFileRegistersItsCommand) {
  std::vector<std::string> registered;
  for (const CommandEntry& entry : registered_commands()) registered.push_back(entry.name);
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, split(KXTOOL_COMMAND_NAMES));

  const std::vector<CommandEntry>& commands = registered_commands();
  for (std::size_t i = 1; i < commands.size(); ++i)
    EXPECT_LT(commands[i - 1].position, commands[i].position) << commands[i - 1].name << ", " << commands[i].name;

  CLI::App app{"kxtool"};
  for (const CommandEntry& entry : commands) {
    SCOPED_TRACE(entry.name);
    const std::unique_ptr<Command> command = entry.make();
    ASSERT_NE(command, nullptr);
    EXPECT_NO_THROW(command->declare(*app.add_subcommand(entry.name, entry.summary)));
  }
}

// How one log's name ended up in a result, for comparing.
std::string told(const LogTrouble& log) {
  std::string name = log.name.substr(log.name.rfind('/') + 1);
  if (log.failed()) return name + (log.fault == LogFault::cannot_open ? " cannot be opened" : " cannot be read");
  return name + ": " + std::to_string(log.problems) + " at " + std::to_string(log.first_offset) +
         (log.resync ? " with --resync" : "");
}

TEST(ReadLogs, NotesEachLogThatFailedOrWasDamagedAndStopsWhereTheCommandSays) {
  TempDir dir;
  const std::string good = dir.file("good.kx"), bad = dir.file("bad.kx"), missing = dir.file("missing.kx");
  testing::write_file(good, LogBuilder{}.record(705837600).record(705837660).record(705837720).bytes);
  // A record cut short after the first: one problem, at offset 70.
  testing::write_file(bad, LogBuilder{}.record(705837600).record(705837660).cut(10).bytes);

  const struct {
    const char* name;
    std::vector<std::string> logs;
    bool resync;
    bool note_damage;
    std::string stop_at, last_at;  // the log whose end stops the reading, without or with it noted
    std::vector<std::string> read, troubles;
  } cases[] = {
      {"every log",
       {good, missing, bad, good},
       false,
       true,
       "",
       "",
       {"good.kx", "missing.kx", "bad.kx", "good.kx"},
       {"missing.kx cannot be opened", "bad.kx: 1 at 70"}},
      {"each log's check starts afresh",
       {bad, good, bad},
       false,
       true,
       "",
       "",
       {"bad.kx", "good.kx", "bad.kx"},
       {"bad.kx: 1 at 70", "bad.kx: 1 at 70"}},
      {"with --resync", {bad}, true, true, "", "", {"bad.kx"}, {"bad.kx: 1 at 70 with --resync"}},
      {"damage left to the command",
       {good, bad, missing},
       false,
       false,
       "",
       "",
       {"good.kx", "bad.kx", "missing.kx"},
       {"missing.kx cannot be opened"}},
      {"stopped at a log, which is not noted",
       {missing, bad, good},
       false,
       true,
       "bad.kx",
       "",
       {"missing.kx", "bad.kx"},
       {"missing.kx cannot be opened"}},
      {"ended with a log, which is noted",
       {missing, bad, good},
       false,
       true,
       "",
       "bad.kx",
       {"missing.kx", "bad.kx"},
       {"missing.kx cannot be opened", "bad.kx: 1 at 70"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult result;
    std::vector<std::string> read;
    std::uint64_t steps = 0, steps_at_begin = 0;  // complete records given to the step
    const auto base = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
    auto per_log = PerLog<>{}
                       .before([&](const std::string&, LogCheck& check) -> LogCheck& {
                         EXPECT_EQ(check.problem_count, 0u);
                         steps_at_begin = steps;
                         return check;
                       })
                       .after([&](const std::string& name, const WalkedLog& walked, const LogCheck& check) {
                         read.push_back(base(name));
                         // The walk's records reached the command, and its check saw them.
                         if (walked.fault == LogFault::none) {
                           EXPECT_EQ(steps - steps_at_begin, check.complete);
                         }
                         if (base(name) == c.stop_at) return AfterLog::stop;
                         return base(name) == c.last_at ? AfterLog::last : AfterLog::next;
                       });
    per_log.note_damage = c.note_damage;
    read_logs(c.logs, {.resync = c.resync}, result, per_log, [&](const WalkStep& step, const auto&) {
      if (step.outcome == ReadOutcome::complete) ++steps;
      return true;
    });
    EXPECT_EQ(read, c.read);
    std::vector<std::string> troubles;
    for (const LogTrouble& log : result.log_troubles) troubles.push_back(told(log));
    EXPECT_EQ(troubles, c.troubles);
  }
}

// A command that reads its logs its own way (import) is given each log's
// check, and its logs are noted as any other's.
TEST(ReadLogs, ACommandsOwnReadingIsNotedTheSameWay) {
  TempDir dir;
  const std::string bad = dir.file("bad.kx");
  testing::write_file(bad, LogBuilder{}.record(705837600).record(705837660).cut(10).bytes);
  CommandResult result;
  std::vector<std::string> read;
  TimeBase time_base;
  const auto per_log = PerLog<>{}.reading([&](const std::string& name, LogCheck& check) {
    read.push_back(name);
    return walk_log(name, time_base, false, check, [](const WalkStep&, const auto&) { return true; });
  });
  read_logs({bad, dir.file("missing.kx")}, {}, result, per_log);
  EXPECT_EQ(read, (std::vector<std::string>{bad, dir.file("missing.kx")}));
  ASSERT_EQ(result.log_troubles.size(), 2u);
  EXPECT_EQ(told(result.log_troubles[0]), "bad.kx: 1 at 70");
  EXPECT_EQ(told(result.log_troubles[1]), "missing.kx cannot be opened");
  EXPECT_TRUE(result.any_log_failed());
}

}  // namespace
}  // namespace airtally::kxtool
