// What every kxtool command shares: how a log it read is noted in its result.
#include "kxtool/command.h"

namespace airtally::kxtool {

void note_log(CommandResult& result, const std::string& name, const WalkedLog& walked, const LogCheck& check,
              bool resync, bool damage) {
  if (walked.fault != LogFault::none)
    result.log_troubles.push_back({name, walked.fault, walked.error_number, 0, 0, false});
  else if (damage && check.problem_count > 0)
    result.log_troubles.push_back({name, LogFault::none, 0, check.problem_count, check.problems[0].offset, resync});
}

}  // namespace airtally::kxtool
