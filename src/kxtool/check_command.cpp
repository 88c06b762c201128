// kxtool check: an integrity report per log.
#include "kxtool/command.h"

#include "export/check_report.h"

namespace airtally::kxtool {
namespace {

class CheckCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    command.add_option("--format", format_, "text (the default) or ndjson")->check(CLI::IsMember({"text", "ndjson"}));
    command.add_flag("--resync", resync_, resync_help);
    command.add_option("LOG", logs_, "KX logs; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  // Writes the report of every log in order. A log that cannot be opened or
  // read in full gets no report; it is noted in the result.
  CommandResult run(TextBuffer& out) override {
    CommandResult result;
    TimeBase time_base;
    const auto check = std::make_unique<LogCheck>();
    for (const std::string& name : logs_) {
      *check = LogCheck{};
      const LogOutcome outcome = walk_log(name, time_base, resync_, *check, [](const WalkStep&, const auto&) { return true; });
      if (outcome.fault != LogFault::none) {
        result.failed_logs.push_back({name, outcome});
        continue;
      }
      result.problems_found = result.problems_found || check->problem_count > 0;
      out.append(format_ == "text" ? check_text(name, *check, outcome.generation)
                                   : check_ndjson(name, *check, outcome.generation));
      if (out.failed()) break;
    }
    return result;
  }

 private:
  std::string format_ = "text";
  bool resync_ = false;
  std::vector<std::string> logs_;
};

}  // namespace

// The command's entry in kxtool's list.
extern const CommandEntry check_command = {
    "check", "Report on each log's integrity: records, times and every problem found",
    "integrity checks", "every log clean", "found a problem",
    [] { return std::unique_ptr<Command>(std::make_unique<CheckCommand>()); }};

}  // namespace airtally::kxtool
