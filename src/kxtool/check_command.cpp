#include "kxtool/check_command.h"

#include <memory>

#include "export/check_report.h"

namespace airtally::kxtool {

CommandResult run_check(const CheckOptions& options, TextBuffer& out) {
  CommandResult result;
  TimeBase time_base;
  const auto check = std::make_unique<LogCheck>();
  for (const std::string& name : options.logs) {
    *check = LogCheck{};
    const LogOutcome outcome = walk_log(name, [&](const WalkStep& step, const LogWalk&) {
      check->add(step);
      return true;
    });
    if (outcome.fault != LogFault::none) {
      result.failed_logs.push_back({name, outcome});
      continue;
    }
    const LogGeneration generation = generation_of(outcome.time_seen, outcome.first_time, time_base);
    result.problems_found = result.problems_found || check->problem_count > 0;
    out.append(options.format == CheckFormat::text ? check_text(name, *check, generation)
                                                   : check_ndjson(name, *check, generation));
    if (out.failed()) break;
  }
  out.flush();
  result.output_failed = out.failed();
  return result;
}

}  // namespace airtally::kxtool
