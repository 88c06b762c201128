/*
 * Turns logs read one after another into the files of an HTML site. Each log resets the per-log
 * state, has its steps fed to the summary and to two sets of chart buckets (its own and the
 * archive's), and is then closed, which writes its charts but holds its page back until the next
 * log is known. Finishing writes the held page, the archive's charts, the months and last the
 * index, drawing on what the summary and findings gathered. A failed write is returned at once,
 * and nothing after it in that call is written.
 */
#include "render/report_site.h"

#include <cstring>
#include <utility>

#include "log/reading_comparison.h"
#include "render/check_text.h"
#include "render/csv_summary.h"
#include "render/findings_text.h"
#include "render/group_chart.h"
#include "render/report_calendar.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
// The order of the members matters: the summary and both buckets are built from `scope_`, so it
// must be declared before them. The buckets are given a pointer to the zone inside `scope_`, not
// to the argument, which has been moved from by then.
ReportSite::ReportSite(FileSet& files, bool resync, SiteScope scope)
    : files_(files),
      resync_(resync),
      scope_(std::move(scope)),
      archive_(std::make_unique<ArchiveFindings>(0)),
      summary_(scope_.zone, scope_.ranged),
      check_(std::make_unique<LogCheck>()),
      reading_buckets_(std::make_unique<TimeBuckets>(0, run_hash_key(), chart_zone())),
      archive_buckets_(std::make_unique<TimeBuckets>(0, run_hash_key(), chart_zone())) {}

ReportSite::~ReportSite() = default;

// The check is overwritten in place, so its address stays the same from log to log while its
// contents start afresh.
LogCheck& ReportSite::start_log(const std::string& name) {
  *check_ = LogCheck{};
  // Set after the assignment above, which replaces every field of the check, these two included.
  check_->watcher = archive_.get();
  check_->counts_intervals = true;  // the log's page words what skips lost
  archive_->start_log(name);
  *reading_buckets_ = TimeBuckets(0, run_hash_key(), chart_zone());
  summary_.start_log(name, names_.log_page(name));
  reading_seen_ = false;
  reading_last_time_ = 0;
  // Zero also keeps add_record from noting a gap between the previous log's last record and this
  // log's first, so `reading_record_time_` needs no reset.
  reading_records_ = 0;
  return *check_;
}

SiteWriteError ReportSite::end_log(const std::string& name, const WalkedLog& walked) {
  const bool readable = walked.fault == LogFault::none;
  // The walk's own reason is preferred; the system's text for the error number stands in only when
  // that reason is empty.
  const std::string failure =
      readable ? std::string()
               : unreadable_text(name, walked.fault,
                                 walked.reason.empty() ? std::strerror(walked.error_number) : walked.reason.c_str());
  return end_log(readable, failure, walked.generation, walked.content);
}

void ReportSite::note_copy(const std::string& name, std::size_t index, std::size_t holder, CopyKind kind) {
  // The records are counted once, under the holder's name, which may come
  // before the copy or after it.
  if (kind == CopyKind::same)
    archive_->note_copy(index, holder);
  else
    archive_->note_beginning(index, holder);
  // The copy takes its turn in the findings as a readable log with no records. The summary is not
  // told of it, so it gets no page and no link.
  archive_->start_log(name);
  archive_->end_log(true, 0, false, Fingerprint{});
}

SiteWriteError ReportSite::write(const std::string& name, const std::string& text) {
  return {name, files_.write_file(name, text)};
}

GroupCharts ReportSite::site_charts(ChartSpan span, std::string subject, TimeSpan days) const {
  return page_charts(std::move(span), any_current_, std::move(subject), days, {scope_.from, scope_.to});
}

SiteWriteError ReportSite::write_charts(const std::string& page, const GroupCharts& charts,
                                        std::vector<std::string>& files) {
  // Without buckets no file is written and `files` stays as it was, which counts as success.
  if (charts.span.buckets.empty()) return {};
  for (const ChartedGroup& chart : charted_groups) {
    const std::string file = concat({page, "-", chart.name, ".svg"});
    if (SiteWriteError e = write(file, charts.svg(chart.group)); e.failed()) return e;
    // Listed only once written, so a page never names a chart whose write failed.
    files.push_back(file);
  }
  return {};
}

SiteWriteError ReportSite::end_log(bool readable, const std::string& failure, std::optional<LogGeneration> generation,
                                   const Fingerprint& content) {
  const LogCheck& check = *check_;
  // Done before the range is looked at: a log without a record in the range still counts in the
  // findings, though it gets no page.
  archive_->end_log(readable, check.complete, check.problem_count > 0, content);
  if (scope_.ranged && reading_records_ == 0) {
    // No record in the range: no page, and not one of the site's logs.
    summary_.skip_log();
    return {};
  }
  const SiteLog& log = summary_.end_log(readable, check);
  ChartSpan own = chart_span(*reading_buckets_, 0);

  LogPageData page;
  page.zone = &scope_.zone;
  page.ranged = scope_.ranged;
  page.check = readable ? check_text(log.name, check, generation, scope_.zone) : failure;
  page.resync = resync_;
  // Without damage both readings give the same steps (LogReading): this
  // reading's line is airtally's.
  page.summary_line = csv_summary_text(true, reading_seen_ ? reading_last_time_ : 0,
                                       generation.value_or(LogGeneration::current), wrapped_totals(log.sums));
  // Only damage read with recovery can make the two readings differ, so only then is the line
  // above thrown away and the log read again.
  if (resync_ && readable && check.problem_count > 0) airtally_reading(log.name, content, page);
  page.months = months_of(log, scope_.zone);
  // The charts' days are whole ones: records from 10:00 on 14 May to 03:00 on 15 May give the
  // start of the 14th to the end of the 15th.
  const std::int64_t first = log.sums.records > 0 ? scope_.zone.day_of(log.sums.first).start : 0;
  const std::int64_t last = log.sums.records > 0 ? scope_.zone.day_of(log.sums.last).end : 0;
  if (SiteWriteError e =
          write_charts(log.page, site_charts(std::move(own), visible_text(log.name), {first, last}), page.charts);
      e.failed())
    return e;
  // The page waits for the next log's, which it links to.
  const std::size_t place = summary_.logs().size() - 1;
  // Must come before `waiting_` is replaced below, or the earlier page would be lost. With logs A,
  // B and C, A's page is written when B ends, B's when C ends, and C's by finish.
  if (SiteWriteError e = write_waiting_page(log.page, log.name); e.failed()) return e;
  if (place > 0) {
    const SiteLog& previous = summary_.logs()[place - 1];
    page.previous = {previous.page, previous.name};
  }
  waiting_ = std::move(page);
  // The place is kept rather than a pointer, since the vector of logs may move its elements as it
  // grows; `page.log` is set only when the page is written.
  waiting_log_ = place;
  return {};
}

SiteWriteError ReportSite::write_waiting_page(const std::string& next_page, const std::string& next_name) {
  if (!waiting_) return {};
  LogPageData page = std::move(*waiting_);
  // A moved-from optional still holds a value, so without the reset the page would count as
  // waiting still.
  waiting_.reset();
  page.log = &summary_.logs()[waiting_log_];
  if (!next_page.empty()) page.next = {next_page, next_name};
  return write(page.log->page + ".html", log_page_html(page));
}

void ReportSite::airtally_reading(const std::string& name, const Fingerprint& content, LogPageData& page) {
  // Cleared first, so that each early return leaves no line, only a note saying why.
  page.summary_line.clear();
  if (!can_read_again(name)) {
    page.reading_note =
        "airtally's line: not available for a log read from a pipe with damage (airtally would read it "
        "otherwise, and a pipe cannot be read again)";
    return;
  }
  // The plain reading's totals, as airtally sums them.
  CounterSums sums;
  bool seen = false;
  LogTime last_time = 0;
  const ReadingComparison readings =
      compare_readings(name, time_base_, content, [&](const WalkStep& step, const LogWalk& walk) {
        seen = seen || step.outcome != ReadOutcome::no_record;
        last_time = step.time;
        if (step.outcome == ReadOutcome::complete) sums.add(walk.body());
      });
  // Sums gathered from a log that changed or failed midway are dropped here.
  if (readings.fault != LogFault::none || readings.changed) {
    page.reading_note =
        "airtally's line: not available: the log changed, or could not be read again, after report "
        "read it";
    return;
  }
  page.summary_line = csv_summary_text(
      true, seen ? last_time : 0, readings.plain_generation.value_or(LogGeneration::current), wrapped_totals(sums));
  page.reading_note = recovery_found_text(readings.recovered_only, readings.plain_only);
}

SiteWriteError ReportSite::finish() {
  if (SiteWriteError e = write_waiting_page({}, {}); e.failed()) return e;
  const SpanDays span = summary_.span_days();
  const TimeZone& zone = scope_.zone;

  IndexData index;
  index.resync = resync_;
  index.zone = &zone;
  index.scope = &scope_;
  index.logs = &summary_.logs();
  index.totals = summary_.totals();
  index.span = &span;
  index.months = summary_.months();
  index.days = summary_.days();
  // Days and months only; the peaks among hours are added month by month in the loop below.
  index.peaks = day_and_month_peaks(index.days, index.months);
  const ChartSpan whole = chart_span(*archive_buckets_, 0);
  index.left_out_records = whole.left_out_records;
  const std::int64_t first = index.days.empty() ? 0 : index.days.front().bounds.start;
  const std::int64_t last = index.days.empty() ? 0 : index.days.back().bounds.end;
  if (SiteWriteError e = write_charts(
          "archive",
          site_charts(whole, plural(summary_.logs().size(), "log", "logs", CountDigits::grouped), {first, last}),
          index.charts);
      e.failed())
    return e;
  const Findings findings = archive_->findings();
  index.findings = findings_text(*archive_, findings, true, scope_.zone);

  // The month pages, each with the days and logs that fall in it.
  for (std::size_t m = 0; m < index.months.size(); ++m) {
    const PeriodRow& month = index.months[m];
    MonthPageData data;
    data.resync = resync_;
    data.zone = &zone;
    data.month = month;
    data.span = &span;
    data.days = summary_.month_logs(month, index.days);
    // Neighbours are taken by place in the list, not by calendar: if April has no row, March links
    // to May.
    if (m > 0) data.previous = index.months[m - 1].bounds.start;
    if (m + 1 < index.months.size()) data.next = index.months[m + 1].bounds.start;
    data.busiest_day = busiest_row(data.days.days);
    // The month's hours, bucketed as plot buckets them.
    ChartSpan month_hours = summary_.hours().span(month.bounds);
    // The hours take the record interval learned over the whole archive.
    month_hours.interval = whole.interval;
    month_hours.zone = chart_zone();
    // Both uses of the hours' buckets come before the span is moved into the charts below.
    index.peaks.note_hours(month_hours.buckets);
    data.busiest_hour = busiest_hour(month_hours.buckets);
    const std::int64_t month_first = data.days.days.empty() ? month.bounds.start : data.days.days.front().bounds.start;
    const std::int64_t month_last = data.days.days.empty() ? month.bounds.end : data.days.days.back().bounds.end;
    const std::string page = month_page(month.bounds.start, zone);
    if (SiteWriteError e =
            write_charts(page,
                         site_charts(std::move(month_hours), plural(data.days.logs.size(), "log", "logs"),
                                     {month_first, month_last}),
                         data.charts);
        e.failed())
      return e;
    if (SiteWriteError e = write(page + ".html", month_page_html(data)); e.failed()) return e;
  }
  // Written last because the loop above is still adding to its peaks.
  return write("index.html", index_html(index));
}

}  // namespace airtally
