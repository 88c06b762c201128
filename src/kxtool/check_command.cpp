// kxtool check: an integrity report per log, then what lies between the
// logs (gaps, overlaps, copies, names given twice) and the totals.
#include "kxtool/command.h"

#include <cstring>

#include "kxtool/time_option.h"
#include "render/check_text.h"
#include "render/findings_text.h"

namespace airtally::kxtool {
namespace {

class CheckCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    declare_format<ReportFormats>(command, format_);
    command
        .add_option("--gap", gap_text_,
                    "report a time with no record for longer than DURATION (15m, 1h, 1d, 1w); by default "
                    "twice the most common interval between records, and at least 1h")
        ->type_name("DURATION");
    command.add_flag("--quiet,-q", quiet_,
                     "report only the logs with problems or that cannot be read, and the findings");
    zone_option_.declare(command);
    declare_reading(command, resync_);
    command.add_option("LOG", logs_, "KX logs; - is standard input")->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  // Writes the report of every log in order, then the findings across
  // them. A log that cannot be opened or read in full gets its line saying
  // so, and is noted in the result.
  CommandResult run(TextBuffer& out) override {
    std::uint32_t gap_seconds = 0;
    if (!gap_text_.empty())
      if (std::string error = read_duration_option("--gap", gap_text_, gap_seconds); !error.empty())
        return option_error(error);
    TimeZone zone;
    if (std::string error = zone_option_.read(zone); !error.empty()) return option_error(error);
    CheckWriters writers{};
    with_format<ReportFormats>(row_format_named(format_),
                               [&writers](auto format) { writers = check_writers<decltype(format)::value>; });
    CommandResult result;
    const auto archive = std::make_unique<ArchiveFindings>(gap_seconds);
    // The copies among the files, found ahead so that the original is named
    // the holder whichever comes first; the same bytes from a pipe are
    // found as the logs are read, and the beginnings of longer logs only
    // ahead.
    find_log_copies(logs_, resync_, Copies::found, result);
    for (const CopyNote& copy : result.copies)
      if (copy.kind == CopyKind::same) archive->note_copy(copy.index, copy.holder_index);
    const auto per_log = PerLog<>{}
                             .before([&](const std::string& name, LogCheck& check) -> LogCheck& {
                               check.watcher = archive.get();
                               check.counts_intervals = true;  // its report words what skips lost
                               archive->start_log(name);
                               return check;
                             })
                             .after([&](const std::string& name, const WalkedLog& walked, const LogCheck& check) {
                               const bool readable = walked.fault == LogFault::none;
                               archive->end_log(readable, check.complete, check.problem_count > 0, walked.content);
                               if (!readable) {
                                 const char* reason =
                                     walked.reason.empty() ? std::strerror(walked.error_number) : walked.reason.c_str();
                                 out.append(writers.unreadable(name, walked.fault, reason));
                               } else {
                                 result.problems_found = result.problems_found || check.problem_count > 0;
                                 if (!quiet_ || check.problem_count > 0)
                                   out.append(writers.log(name, check, walked.generation, zone));
                               }
                               return out.failed() ? AfterLog::last : AfterLog::next;
                             })
                             // The report lists each log's problems.
                             .without_damage();
    read_logs(logs_, {.resync = resync_, .fingerprint = true}, result, per_log);
    if (out.failed()) return result;
    for (const CopyNote& copy : result.copies)
      if (copy.kind == CopyKind::beginning) archive->note_beginning(copy.index, copy.holder_index);
    const Findings findings = archive->findings();
    result.problems_found = result.problems_found || findings.any();
    const bool with_totals = logs_.size() > 1;
    out.append(writers.findings(*archive, findings, with_totals, zone));
    return result;
  }

 private:
  std::string format_{row_format_name(ReportFormats::default_format)};
  std::string gap_text_;
  bool quiet_ = false;
  ZoneOption zone_option_;
  bool resync_ = true;
  std::vector<std::string> logs_;
};

// The command, added to kxtool's list.
const CommandRegistrar registrar(
    {20, "check", "Report on each log's integrity and what lies between the logs: gaps, overlaps, copies",
     "integrity checks", "every log clean and nothing found between them",
     "found anything amiss (a problem, gap, overlap, copy, repeated name)",
     [] { return std::unique_ptr<Command>(std::make_unique<CheckCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
