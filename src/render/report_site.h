// report's site: the logs read one after another, each once, its walk's
// steps fed at once to check's findings, the site's summary of logs, days,
// months and hours, and plot's chart buckets; a page per log written as
// soon as it is read, then a page per month and the index. Memory holds a
// small summary per log, per day and per hour that holds records, never
// the records, and a log may be a pipe as well as a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/archive_findings.h"
#include "analysis/log_check.h"
#include "analysis/log_copies.h"
#include "analysis/site_summary.h"
#include "analysis/time_buckets.h"
#include "log/generation.h"
#include "log/log_reading.h"
#include "log/time_base.h"
#include "log/time_zone.h"
#include "render/group_chart.h"
#include "render/page_names.h"
#include "render/report_pages.h"
#include "text/output_folder.h"

namespace airtally {

// The marker file of a site folder, which tells report that it may replace
// the folder, and its text.
inline constexpr const char* site_marker = ".kxtool-report";
inline constexpr const char* site_marker_text = "kxtool report\n";

// A failed write of the site: the file and why.
struct SiteWriteError {
  std::string file;
  OutputError error;
  // Whether the write failed.
  bool failed() const { return error.failed(); }
};

// Makes the site in `files` from the logs as the command's one reading of
// them goes: for each log in turn start_log, every step of its walk, and
// end_log (or note_copy for a copy left unread); then finish.
class ReportSite {
 public:
  // `resync`: the logs are read recovering the whole records after damage.
  ReportSite(FileSet& files, bool resync, SiteScope scope = {});
  ~ReportSite();

  // Starts the log `name`: the check to walk it with, the site's own
  // (valid until the next log starts).
  LogCheck& start_log(const std::string& name);

  // One step of the log's walk (`walk` the walk, for the record's body and
  // generation).
  template <typename Walk>
  void step(const WalkStep& step, const Walk& walk) {
    add_step(step);
    if (step.outcome == ReadOutcome::complete && scope_.holds(step.time))
      add_record(step.time, walk.body(), walk.generation());
  }

  // Ends the log as `walked` says its reading went, and writes its page
  // and charts.
  SiteWriteError end_log(const std::string& name, const WalkedLog& walked);

  // Notes in the findings, as check names it, the log `name` given at
  // `index` that is left out as a copy of the log given at `holder`,
  // which holds its bytes as `kind` says; the log itself is not read.
  void note_copy(const std::string& name, std::size_t index, std::size_t holder, CopyKind kind);

  // Writes the month pages, from the hours kept as the logs were read, and
  // the index.
  SiteWriteError finish();

 private:
  // Notes one walk step of the log (every one, whole records or not), for
  // airtally's summary line of it.
  void add_step(const WalkStep& step) {
    if (step.skipped) return;
    reading_seen_ = reading_seen_ || step.outcome != ReadOutcome::no_record;
    reading_last_time_ = step.time;
  }

  // Adds one complete record to the summary and the charts.
  void add_record(LogTime time, const RecordBuffer& body, LogGeneration generation) {
    summary_.add_record(time, body, generation);
    // The records' own interval, as plot learns it: what widths the charts
    // take and where their lines break.
    if (reading_records_ > 0) {
      reading_buckets_->note_gap(reading_record_time_, time);
      archive_buckets_->note_gap(reading_record_time_, time);
    }
    ++reading_records_;
    reading_record_time_ = time;
    reading_buckets_->add(time, body, generation);
    archive_buckets_->add(time, body, generation);
    any_current_ = any_current_ || generation == LogGeneration::current;
  }

  // Ends the log read: `readable` when it was read to its end, else
  // `failure` is check's line for it; `generation` once a time was read in
  // full. Writes the log's page and charts.
  SiteWriteError end_log(bool readable, const std::string& failure, std::optional<LogGeneration> generation,
                         const Fingerprint& content);

  // airtally's summary line of a damaged log read with recovery, from its
  // plain reading, and what recovery found that it does not give; a log
  // that cannot be read again (a pipe) has none.
  void airtally_reading(const std::string& name, const Fingerprint& content, LogPageData& page);

  // Writes one file of the site.
  SiteWriteError write(const std::string& name, const std::string& text);
  // The charts of a page of `span`, of `subject`, whose records lie in
  // `days`, titled within the site's range.
  GroupCharts site_charts(ChartSpan span, std::string subject, TimeSpan days) const;
  // Writes the charts of a page, one per charted group; their file names
  // go to `files`.
  SiteWriteError write_charts(const std::string& page, const GroupCharts& charts, std::vector<std::string>& files);
  // Writes the page of the log kept before the last one, now that the
  // page after it is known (`next`; empty for none).
  SiteWriteError write_waiting_page(const std::string& next_page, const std::string& next_name);

  FileSet& files_;
  bool resync_;
  SiteScope scope_;
  TimeBase time_base_;
  PageNames names_;
  std::unique_ptr<ArchiveFindings> archive_;
  SiteSummary summary_;
  // The log being read.
  std::unique_ptr<LogCheck> check_;
  // The calendar of the charts' days and weeks: the site's zone, or none
  // for UTC, whose charts are drawn as they always were.
  const TimeZone* chart_zone() const { return scope_.zone.is_utc() ? nullptr : &scope_.zone; }
  std::unique_ptr<TimeBuckets> reading_buckets_;
  bool reading_seen_ = false;
  LogTime reading_last_time_ = 0;
  std::uint64_t reading_records_ = 0;  // complete records of the log so far
  LogTime reading_record_time_ = 0;    // the last one's time
  // The archive's chart buckets.
  std::unique_ptr<TimeBuckets> archive_buckets_;
  bool any_current_ = false;
  // The last log's page, written once the next log's is known, and its
  // place among the logs kept.
  std::optional<LogPageData> waiting_;
  std::size_t waiting_log_ = 0;
};

}  // namespace airtally
