// report's site: the logs read one after another, each walk's steps fed at
// once to check's findings, sum's period totals and plot's chart buckets;
// a page per log written as soon as it is read, then a page per month, its
// logs read again for its hours, and the index. Memory holds a small summary
// per log and per day, and one month's hours at a time, never the records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/archive_findings.h"
#include "render/check_text.h"
#include "render/page_names.h"
#include "analysis/period_sums.h"
#include "analysis/time_buckets.h"
#include "log/counters.h"
#include "log/generation.h"
#include "log/log_walk.h"
#include "text/output_folder.h"

namespace airtally {

// The marker file of a site folder, which tells report that it may replace
// the folder, and its text.
inline constexpr const char* site_marker = ".kxtool-report";
inline constexpr const char* site_marker_text = "kxtool report\n";

// About the most points a chart of the site has: enough for the page's
// width, and few enough that a year of pages stays small.
inline constexpr std::uint64_t site_chart_points = 400;

// What the site keeps of a log once it is read.
struct SiteLog {
  std::string name;  // as given
  std::string page;  // its page's name, without ".html"
  bool readable = true;
  bool held = false;  // its hours were kept as it was read: it cannot be read again
  std::uint64_t problems = 0;
  LogSums sums;                     // its complete records, as sum --by log sums them
  std::vector<std::int64_t> days;   // the UTC days its records fall in, by their first second
};

// A failed write of the site: the file and why.
struct SiteWriteError {
  std::string file;
  OutputError error;
  bool failed() const { return error.failed(); }
};

// Records summed by the hour, as sum sums hours and as plot buckets them:
// a month's busiest hour and its charts.
struct HourSums {
  PeriodTotals hours{Period::hour};
  std::map<std::int64_t, BucketSums> buckets;  // by the hour's start

  void add(LogTime time, const RecordBuffer& body, LogGeneration generation);
  // Adds the hours of `other` that start within `period`.
  void add(const HourSums& other, const PeriodBounds& period);
  // The chart span of the hours, an hour a point.
  ChartSpan span() const;
};

// Hands each complete record of the log named to the sink; how a month's
// logs are read again for its hours.
using RecordSink = std::function<void(LogTime, const RecordBuffer&, LogGeneration)>;
using LogRereader = std::function<void(const std::string& name, const RecordSink& sink)>;

class ReportSite {
 public:
  explicit ReportSite(FileSet& files);
  ~ReportSite();

  // Starts the next log; its walk feeds the check returned. A log that
  // cannot be read again (not `rereadable`) has its hours kept as it is read.
  LogCheck& start_log(const std::string& name, bool rereadable);

  // Notes one walk step of the log (every one, whole records or not).
  void add_step(const WalkStep& step) {
    if (step.skipped) return;
    reading_seen_ = reading_seen_ || step.outcome != ReadOutcome::no_record;
    reading_last_time_ = step.time;
  }

  // Adds one complete record to the log's and the archive's sums and charts.
  void add_record(LogTime time, const RecordBuffer& body, LogGeneration generation) {
    reading_.sums.add(time, body);
    archive_sums_.add(body);
    if (holding_) [[unlikely]] held_.add(time, body, generation);
    days_.add(time, body);
    months_.add(time, body);
    reading_buckets_->add(time, body, generation);
    archive_buckets_->add(time, body, generation);
    any_current_ = any_current_ || generation == LogGeneration::current;
    if (time < day_start_ || time >= day_end_) [[unlikely]] note_day(time);
  }

  // Ends the log: `readable` when it was read to its end, else `failure` is
  // check's line for it; `generation` once a time was read in full. Writes
  // the log's page and charts.
  SiteWriteError end_log(bool readable, const std::string& failure, std::optional<LogGeneration> generation,
                         const Fingerprint& content);

  // Writes the month pages, each month's logs read again by `reread` for
  // its hours (those that cannot be read again from what was kept of them),
  // and the index.
  SiteWriteError finish(const LogRereader& reread);

 private:
  void note_day(LogTime time);

  SiteWriteError write(const std::string& name, const std::string& text);
  // Writes the three charts of a page; their file names go to `files`.
  SiteWriteError write_charts(const std::string& page, const ChartSpan& span, const std::string& subject,
                              std::vector<std::string>& files);

  FileSet& files_;
  PageNames names_;
  std::unique_ptr<ArchiveFindings> archive_;
  std::vector<SiteLog> logs_;
  // The log being read.
  std::unique_ptr<LogCheck> check_;
  std::unique_ptr<TimeBuckets> reading_buckets_;
  SiteLog reading_;
  bool reading_seen_ = false;
  LogTime reading_last_time_ = 0;
  std::int64_t day_start_ = 1, day_end_ = 0;  // the day of the last record
  // The archive.
  CounterSums archive_sums_;
  PeriodTotals days_{Period::day}, months_{Period::month};
  std::unique_ptr<TimeBuckets> archive_buckets_;
  // The hours and hourly chart buckets of the logs that cannot be read
  // again (standard input, pipes), kept as they are read.
  bool holding_ = false;
  HourSums held_;
  bool any_current_ = false;
  bool has_span_ = false;
  LogTime span_first_ = 0, span_last_ = 0;  // the records in order, as check reads them
};

}  // namespace airtally
