// kxtool report: the logs as a small static site in a folder, opened as
// DIR/index.html: the archive at a glance, a page per month and per log.
#include "kxtool/command.h"

#include <memory>

#include "kxtool/time_option.h"
#include "render/report_site.h"
#include "text/output_folder.h"

namespace airtally::kxtool {
namespace {

class ReportCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    declare_reading(command, resync_);
    command.add_flag("--keep-copies", keep_copies_, keep_copies_help);
    range_options_.declare(command);
    zone_option_.declare(command);
    command
        .add_option("-o", folder_,
                    "make the site in folder DIR (open DIR/index.html): a new folder, or one that report made, "
                    "which is replaced whole; a link's target is made or replaced")
        ->type_name("DIR")
        ->required();
    command.add_option("LOG", logs_, "KX logs; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  CommandResult run(TextBuffer& out) override;

 private:
  bool resync_ = true;
  bool keep_copies_ = false;
  RangeOptions range_options_;
  ZoneOption zone_option_;
  std::string folder_;
  std::vector<std::string> logs_;
};

// The result of a write that failed, naming the folder and the file.
CommandResult write_failed(CommandResult result, const std::string& file, const OutputError& error) {
  // The result is taken over and handed back with its fault set, so what the reading of the logs
  // had already put in it is still reported.
  result.fault = output_fault(file, error.error_number);
  return result;
}

}  // namespace

// Makes the site of the logs in a scratch folder beside DIR, and swaps it
// in once whole.
CommandResult ReportCommand::run(TextBuffer&) {
  CommandResult result;
  // CLI11's required() asks for the option to be present, but an empty value can still get here.
  if (folder_.empty()) return option_error("-o: an empty name names no folder");
  SiteScope scope;
  // Read straight into the scope, as the site's calendar and the reading of the range below must
  // use the same zone.
  if (std::string error = zone_option_.read(scope.zone); !error.empty()) return option_error(error);
  TimeRange range;
  if (std::string error = range_options_.read(range, scope.zone); !error.empty()) return option_error(error);
  // Taken from whether the options were given and not from the bounds, so the site can tell a
  // range that was asked for from the bounds that stand when there is none.
  scope.ranged = !range_options_.from.empty() || !range_options_.to.empty();
  scope.from = static_cast<std::int64_t>(range.from);
  scope.to = static_cast<std::int64_t>(range.to);
  // The folder is looked up before any log is read, so a DIR that cannot be used is refused at
  // once and not after a long read.
  const FolderTarget target = find_output_folder(folder_, site_marker, site_marker_text);
  if (target.error.failed()) return write_failed(std::move(result), folder_, target.error);
  // The marker is what shows that report made the folder. A folder of the user's own is refused
  // here, as the swap at the end would replace its whole contents.
  if (target.foreign) {
    result.fault = refusal(folder_ + ": exists and was not made by kxtool report (it holds no " + site_marker +
                           "): nothing replaced; name a new folder or one that report made");
    return result;
  }
  ScratchFolder scratch(target);
  if (scratch.error().failed()) return write_failed(std::move(result), folder_, scratch.error());

  // Declared after the scratch folder it is made with, so it is destroyed before it. The scope is
  // moved in and must not be read afterwards.
  const auto site = std::make_unique<ReportSite>(scratch, resync_, std::move(scope));
  SiteWriteError written;  // the first page or chart that could not be written
  const auto per_log =
      PerLog<>{}
          .before([&](const std::string& name, LogCheck&) -> LogCheck& { return site->start_log(name); })
          .after([&](const std::string& name, const WalkedLog& walked, const LogCheck&) {
            // The outcome is overwritten at the end of each log, but a failure stops the run, so
            // the first failure is the one still here after the read.
            written = site->end_log(name, walked);
            return written.failed() ? AfterLog::stop : AfterLog::next;
          })
          .left_as_copy([&](const std::string& name, std::size_t index, const LogCopy& copy) {
            site->note_copy(name, index, copy.holder, copy.kind);
          })
          .with_copies(keep_copies_ ? Copies::kept : Copies::counted_once);
  read_logs(logs_, {.resync = resync_, .fingerprint = true}, result, per_log,
            [&](const WalkStep& step, const auto& walk) {
              // Each step is passed on unfiltered, incomplete ones and those outside the range
              // included: the site has the bounds from its scope.
              site->step(step, walk);
              return true;
            });
  // A failed log page is told before finish is tried, as the site is already incomplete. The file
  // is named under DIR, not under the scratch folder: with -o site, a failed index.html is told as
  // site/index.html.
  if (written.failed()) return write_failed(std::move(result), folder_ + "/" + written.file, written.error);
  if (const SiteWriteError e = site->finish(); e.failed())
    return write_failed(std::move(result), folder_ + "/" + e.file, e.error);
  // The last step, after each page has been written: a return before it leaves DIR without the new
  // site. The marker passed is the one find_output_folder looks for, which is how a later run
  // knows the folder as its own.
  if (const OutputError e = scratch.commit(site_marker, site_marker_text); e.failed())
    return write_failed(std::move(result), folder_, e);
  return result;
}

namespace {

// The command, added to kxtool's list.
const CommandRegistrar registrar(
    {60, "report", "Make a small static site of the logs: the archive at a glance, a page per month and per log",
     "a report site", nullptr, "found a folder at DIR that it did not make",
     [] { return std::unique_ptr<Command>(std::make_unique<ReportCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
