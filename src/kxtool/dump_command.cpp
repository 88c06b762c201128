#include "kxtool/dump_command.h"

namespace airtally::kxtool {

CommandResult run_dump(const DumpOptions& options, TextBuffer& out) {
  CommandResult result;
  RowWriter rows(out, options.format);
  rows.write_header();
  TimeBase time_base;
  for (const std::string& name : options.logs) {
    rows.begin_log(name);
    bool generation_known = false;
    const LogOutcome outcome = walk_log(name, [&](const WalkStep& step, const LogWalk& walk) {
      if (step.outcome != ReadOutcome::complete) return true;
      if (!generation_known) {
        rows.set_generation(generation_of(walk.time_seen(), walk.first_time(), time_base));
        generation_known = true;
      }
      if (options.range.holds(step.time)) rows.write_row(step, walk.body());
      return !out.failed();
    });
    if (outcome.fault != LogFault::none) result.failed_logs.push_back({name, outcome});
    if (out.failed()) break;
  }
  out.flush();
  result.output_failed = out.failed();
  return result;
}

}  // namespace airtally::kxtool
