// What every kxtool command shares: the list of commands, and how a log
// it read is noted in its result.
#include "kxtool/command.h"

#include <algorithm>
#include <cstring>

namespace airtally::kxtool {
namespace {

// The list itself, made on first use: the registrars of the commands'
// files run before main in no set order.
std::vector<CommandEntry>& command_list() {
  static std::vector<CommandEntry> commands;
  return commands;
}

}  // namespace

const std::vector<CommandEntry>& registered_commands() {
  return command_list();
}

CommandRegistrar::CommandRegistrar(const CommandEntry& entry) {
  // Fetching the list through the function builds it if this is the first registrar to run.
  std::vector<CommandEntry>& commands = command_list();
  const auto before = [](const CommandEntry& a, const CommandEntry& b) {
    return a.position != b.position ? a.position < b.position : std::strcmp(a.name, b.name) < 0;
  };
  // Each insertion relies on the list being sorted already and keeps it so; an entry with the same
  // position and name as another goes after it.
  commands.insert(std::upper_bound(commands.begin(), commands.end(), entry, before), entry);
}

void note_log(CommandResult& result, const std::string& name, const WalkedLog& walked, const LogCheck& check,
              bool resync, bool damage) {
  // A fault takes precedence over damage: a log that failed partway gets one entry with a problem
  // count of 0, even if the check had found problems before the failure.
  if (walked.fault != LogFault::none)
    result.log_troubles.push_back({name, walked.fault, walked.error_number, walked.reason, 0, 0, false});
  else if (damage && check.problem_count > 0)
    result.log_troubles.push_back({name, LogFault::none, 0, {}, check.problem_count, check.problems[0].offset, resync});
}

std::vector<std::size_t> reading_order(const std::vector<std::optional<LogCopy>>& copies, std::size_t logs,
                                       Copies taken) {
  std::vector<std::size_t> order;
  order.reserve(logs);
  std::vector<bool> placed(logs, false);
  // Placing is idempotent, so a holder pulled ahead of its turn is passed over when the loop
  // reaches it.
  const auto place = [&](std::size_t i) {
    if (placed[i]) return;
    placed[i] = true;
    order.push_back(i);
  };
  // With three logs where 0 has the same bytes as its holder 2, the first pass places 2 and then
  // 0, the second places 1, and the third adds nothing: 2, 0, 1.
  for (std::size_t i = 0; i < logs; ++i) {
    if (taken == Copies::holders_first && i < copies.size() && copies[i] && copies[i]->kind == CopyKind::same)
      place(copies[i]->holder);
    place(i);
  }
  return order;
}

std::vector<std::optional<LogCopy>> find_log_copies(const std::vector<std::string>& logs, bool resync, Copies copies,
                                                    CommandResult& result) {
  // Returning before `result` is touched matters to check, which looks for copies itself and then
  // calls read_logs with `kept`: its notes and `copies_taken` survive that second call.
  if (copies == Copies::kept) return {};
  std::vector<std::optional<LogCopy>> found = find_copies(logs, resync);
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) result.copies.push_back({logs[i], logs[found[i]->holder], i, found[i]->holder, found[i]->kind});
  result.copies_taken = copies;
  return found;
}

}  // namespace airtally::kxtool
