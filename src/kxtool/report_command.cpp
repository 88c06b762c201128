// kxtool report: the logs as a small static site in a folder, opened as
// DIR/index.html: the archive at a glance, a page per month and per log.
#include "kxtool/command.h"

#include <cstring>
#include <memory>

#include "render/check_text.h"
#include "render/report_site.h"
#include "text/output_folder.h"

namespace airtally::kxtool {
namespace {

class ReportCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    command.add_flag("--resync", resync_, resync_help);
    command.add_option("-o", folder_,
                       "make the site in folder DIR (open DIR/index.html): a new folder, or one that report made, "
                       "which is replaced whole; a link's target is made or replaced")
        ->type_name("DIR")
        ->required();
    command.add_option("LOG", logs_, "KX logs; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  CommandResult run(TextBuffer& out) override;

 private:
  bool resync_ = false;
  std::string folder_;
  std::vector<std::string> logs_;
};

// The result of a write that failed, naming the folder and the file.
CommandResult write_failed(CommandResult result, const std::string& file, const OutputError& error) {
  result.output_failed = true;
  result.output_error = error.error_number;
  result.output_file = file;
  return result;
}

}  // namespace

// Reads every log into the site (and again, month by month, for the
// months' hours), built in a scratch folder beside DIR, and swaps it in
// once whole.
CommandResult ReportCommand::run(TextBuffer&) {
  CommandResult result;
  if (folder_.empty()) return option_error("-o: an empty name names no folder");
  const FolderTarget target = find_output_folder(folder_, site_marker, site_marker_text);
  if (target.error.failed()) return write_failed(std::move(result), folder_, target.error);
  if (target.foreign) {
    result.refusal = folder_ + ": exists and was not made by kxtool report (it holds no " + site_marker +
                     "): nothing replaced; name a new folder or one that report made";
    return result;
  }
  ScratchFolder scratch(target);
  if (scratch.error().failed()) return write_failed(std::move(result), folder_, scratch.error());

  const auto site = std::make_unique<ReportSite>(scratch);
  SiteWriteError page_error;  // a log's page that could not be written
  const auto per_log = PerLog<>{}
      // A log that cannot be read again has its months' hours kept instead.
      .before([&](const std::string& name, LogCheck&) -> LogCheck& {
        return site->start_log(name, can_read_again(name));
      })
      .after([&](const std::string& name, const WalkedLog& walked, const LogCheck&) {
        const bool readable = walked.fault == LogFault::none;
        const std::string failure =
            readable ? std::string()
                     : unreadable_text(name, walked.fault == LogFault::cannot_read, std::strerror(walked.error_number));
        page_error = site->end_log(readable, failure, walked.generation, walked.content);
        return page_error.failed() ? AfterLog::stop : AfterLog::next;
      });
  read_logs(logs_, {.resync = resync_, .fingerprint = true}, result, per_log,
            [&](const WalkStep& step, const auto& walk) {
              site->add_step(step);
              if (step.outcome == ReadOutcome::complete) site->add_record(step.time, walk.body(), walk.generation());
              return true;
            });
  if (page_error.failed()) return write_failed(std::move(result), folder_ + "/" + page_error.file, page_error.error);
  // A month's logs read again for its hours, as they were read the first time.
  TimeBase time_base;
  const auto recheck = std::make_unique<LogCheck>();
  const LogRereader reread = [&](const std::string& name, const RecordSink& sink) {
    *recheck = LogCheck{};
    walk_log(name, time_base, resync_, *recheck, [&](const WalkStep& step, const auto& walk) {
      if (step.outcome == ReadOutcome::complete) sink(step.time, walk.body(), walk.generation());
      return true;
    });
  };
  if (const SiteWriteError e = site->finish(reread); e.failed())
    return write_failed(std::move(result), folder_ + "/" + e.file, e.error);
  if (const OutputError e = scratch.commit(site_marker, site_marker_text); e.failed())
    return write_failed(std::move(result), folder_, e);
  return result;
}

namespace {

// The command, added to kxtool's list.
const CommandRegistrar registrar({
    60, "report", "Make a small static site of the logs: the archive at a glance, a page per month and per log",
    "a report site", nullptr, "found a folder at DIR that it did not make",
    [] { return std::unique_ptr<Command>(std::make_unique<ReportCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
