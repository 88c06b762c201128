// kxtool dump: every complete record of the logs as CSV or NDJSON rows.
#include "kxtool/command.h"

#include "kxtool/time_option.h"
#include "render/record_rows.h"

namespace airtally::kxtool {
namespace {

class DumpCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    command.add_option("--format", format_, "csv (the default) or ndjson")->check(CLI::IsMember({"csv", "ndjson"}));
    range_options_.declare(command);
    zone_option_.declare(command);
    declare_reading(command, resync_);
    command.add_option("LOG", logs_, "KX logs, read in this order; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  // The rows of every log in order; a log that fails is noted and the next
  // one read. Stops when the output fails.
  CommandResult run(TextBuffer& out) override {
    TimeZone zone;
    if (std::string error = zone_option_.read(zone); !error.empty()) return option_error(error);
    TimeRange range;
    if (std::string error = range_options_.read(range, zone); !error.empty()) return option_error(error);
    CommandResult result;
    RowWriter rows(out, row_format_named(format_), zone);
    rows.write_header();
    const auto per_log = PerLog<>{}
                             .before([&](const std::string& name, LogCheck& check) -> LogCheck& {
                               rows.begin_log(name);
                               return check;
                             })
                             .after([&](const std::string&, const WalkedLog&, const LogCheck&) {
                               return out.failed() ? AfterLog::stop : AfterLog::next;
                             })
                             .with_copies(Copies::dumped);
    read_logs(logs_, {.resync = resync_}, result, per_log, [&](const WalkStep& step, const auto& walk) {
      if (step.first_time) rows.set_generation(walk.generation());
      if (step.outcome == ReadOutcome::complete && range.holds(step.time)) rows.write_row(step, walk.body());
      return !out.failed();
    });
    return result;
  }

 private:
  std::string format_ = "csv";
  RangeOptions range_options_;
  ZoneOption zone_option_;
  bool resync_ = true;
  std::vector<std::string> logs_;
};

// The command, added to kxtool's list.
const CommandRegistrar registrar({10, "dump", "Print every complete record of the logs, one row each, as CSV or NDJSON",
                                  "the records of KX logs as CSV or NDJSON", nullptr, nullptr,
                                  [] { return std::unique_ptr<Command>(std::make_unique<DumpCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
