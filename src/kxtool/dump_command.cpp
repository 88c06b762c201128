// kxtool dump: every complete record of the logs as CSV or NDJSON rows, or
// their running metrics as OpenMetrics for Prometheus's backfill.
#include "kxtool/command.h"

#include <algorithm>
#include <type_traits>
#ifndef _WIN32
#include <thread>
#endif

#include "kxtool/follow.h"
#include "kxtool/time_option.h"
#include "render/metrics_text.h"
#include "render/parallel_rows.h"
#include "render/record_rows.h"
#include "text/text_escape.h"

namespace airtally::kxtool {
namespace {

class DumpCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    declare_format<DumpFormats>(command, format_);
    range_options_.declare(command);
    zone_option_.declare(command);
    declare_reading(command, resync_);
    command.add_flag("--follow", follow_,
                     "after the log's rows, write those of its records as they are added, until SIGINT or SIGTERM; a "
                     "log truncated or replaced is read again from its start (one log, a file)");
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
    if (follow_)
      if (std::string why = follow_refusal(); !why.empty()) return failed_with(usage_fault(std::move(why)));
    if (row_format_named(format_) == RowFormat::openmetrics) {
      if (follow_) return failed_with(usage_fault("--follow writes rows: not --format openmetrics"));
      return history(range, out);
    }
#ifndef _WIN32
    if (follow_) {
      RowWriter rows(out, row_format_named(format_), zone);
      rows.write_header();
      return follow(range, rows, out);
    }
    if (const unsigned workers = row_workers(); workers > 0) {
      ParallelRowWriter rows(out, row_format_named(format_), zone, workers);
      rows.write_header();
      dump_logs(
          range, rows, [&rows] { return rows.failed(); }, result);
      rows.finish();
      return result;
    }
#endif
    RowWriter rows(out, row_format_named(format_), zone);
    rows.write_header();
    dump_logs(
        range, rows, [&out] { return out.failed(); }, result);
    return result;
  }

  // The rows of every log in order through `rows` (a RowWriter, or a
  // ParallelRowWriter, which writes the same bytes); `failed()` says
  // whether the output failed.
  template <typename Rows, typename Failed>
  void dump_logs(const TimeRange& range, Rows& rows, Failed failed, CommandResult& result) {
    const auto per_log = PerLog<>{}
                             .before([&](const std::string& name, LogCheck& check) -> LogCheck& {
                               rows.begin_log(name);
                               return check;
                             })
                             .after([&](const std::string&, const WalkedLog&, const LogCheck&) {
                               return failed() ? AfterLog::stop : AfterLog::next;
                             })
                             .with_copies(Copies::dumped);
    // With the rows laid out elsewhere, the log is read ahead too.
    const WalkOptions options{.resync = resync_, .read_ahead = !std::is_same_v<Rows, RowWriter>};
    read_logs(logs_, options, result, per_log, [&](const WalkStep& step, const auto& walk) {
      if (step.first_time) rows.set_generation(walk.generation());
      if (step.outcome == ReadOutcome::complete && range.holds(step.time)) rows.write_row(step, walk.body());
      return !failed();
    });
  }

  // --format openmetrics: the running metrics of the logs' records, in the
  // order given, sampled at each record's time (render/metrics_text.h);
  // a copy of another log given is counted once, as sum counts it;
  // each log's problems, the records its skips and holes lost and its
  // usual interval, in the sample of its last record on.
  CommandResult history(const TimeRange& range, TextBuffer& out) {
    CommandResult result;
    MetricsHistoryWriter metrics(out);
    metrics.write_header();
    const auto per_log =
        PerLog<>{}
            .before([&](const std::string&, LogCheck& check) -> LogCheck& {
              metrics.begin_log();
              check.counts_intervals = true;  // for the records that skips lost
              return check;
            })
            .after([&](const std::string&, const WalkedLog&, const LogCheck& check) {
              std::uint64_t lost = 0;
              for (std::size_t i = 0; i < check.listed; ++i)
                if (const Problem& p = check.problems[i]; p.kind == ProblemKind::skipped || p.kind == ProblemKind::hole)
                  lost += records_lost(p);
              metrics.end_log(check.problem_count, lost, check.usual_interval());
              return out.failed() ? AfterLog::stop : AfterLog::next;
            })
            .with_copies(Copies::counted_once);
    read_logs(logs_, {.resync = resync_}, result, per_log, [&](const WalkStep& step, const auto& walk) {
      if (step.outcome == ReadOutcome::complete && range.holds(step.time)) metrics.add_record(step.time, walk.body());
      return !out.failed();
    });
    metrics.finish();
    return result;
  }

#ifndef _WIN32
  // The threads that lay out the rows while the logs are read: all but
  // one of the machine's, at most four (past them the reading and the
  // writing set the pace); none on a machine of one.
  static unsigned row_workers() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads < 2 ? 0 : std::min(threads - 1, 4u);
  }
#endif

  // Why --follow cannot be done, before anything is written; empty when
  // it can.
  std::string follow_refusal() const {
#ifdef _WIN32
    return "this kxtool cannot follow a log (--follow): the Linux builds can";
#else
    if (logs_.size() != 1 || names_standard_input(logs_[0]))
      return "--follow follows one log, a file: not standard input, nor more than one log";
    return {};
#endif
  }

#ifndef _WIN32
  // --follow: the rows of the log, then of each record as it arrives,
  // every batch written out before the wait for the next; a record cut at
  // the end waits for its bytes. A log truncated below what was read, or
  // replaced by another file under its name, is told on standard error and
  // read again from its start. Ends after the batch in hand on SIGINT or
  // SIGTERM, status 0, its damage told as dump tells it.
  CommandResult follow(const TimeRange& range, RowWriter& rows, TextBuffer& out) {
    CommandResult result;
    const std::string& name = logs_[0];
    StopSignals stop;
    ChangeWatch watch(stop);
    watch.watch(name);
    watch.watch(parent_folder(name));  // for a log replaced under its name
    TimeBase time_base;
    const auto check = std::make_unique<LogCheck>();
    for (bool first = true;; first = false) {
      GrowingFile file(name, watch, stop, [&out] { out.flush(); });
      *check = LogCheck{};
      WalkedLog walked;
      if (!file.open()) {
        walked.fault = LogFault::cannot_open;
        walked.error_number = file.error_number();
        // The log that replaced it may not be there yet.
        if (!first && !stop.requested()) {
          watch.wait();
          continue;
        }
      } else {
        rows.begin_log(name);
        walked = walk_source(file, time_base, {.resync = resync_}, *check, [&](const WalkStep& step, const auto& walk) {
          if (step.first_time) rows.set_generation(walk.generation());
          if (step.outcome == ReadOutcome::complete && range.holds(step.time)) rows.write_row(step, walk.body());
          return !out.failed();
        });
      }
      const GrowingFile::End end = file.end();
      if (walked.fault == LogFault::none && !out.failed() &&
          (end == GrowingFile::End::truncated || end == GrowingFile::End::replaced)) {
        CommandResult told;
        told.note = visible_text(name) +
                    (end == GrowingFile::End::truncated ? " was truncated" : " was replaced by another file") +
                    ": read again from its start";
        note_log(told, name, walked, *check, resync_, true);
        tell(told);
        // Under its name again, for a replacement.
        watch.watch(name);
        continue;
      }
      note_log(result, name, walked, *check, resync_, true);
      if (stop.requested()) result.note = std::string("stopped following on ") + stop.signal_name();
      return result;
    }
  }
#endif

 private:
  bool follow_ = false;
  std::string format_{row_format_name(DumpFormats::default_format)};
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
