#include "render/report_site.h"

#include <algorithm>

#include "render/findings_text.h"
#include "render/group_chart.h"
#include "render/report_pages.h"
#include "render/svg_chart.h"
#include "text/text_escape.h"
#include "render/csv_summary.h"

namespace airtally {
namespace {

// The groups a page charts, and the endings of their files.
constexpr struct {
  CounterGroup group;
  const char* ending;
} charted[] = {{CounterGroup::bytes, "-bytes.svg"},
               {CounterGroup::commands, "-commands.svg"},
               {CounterGroup::directories, "-directories.svg"}};

std::uint64_t records_of(const ChartSpan& span) {
  std::uint64_t records = 0;
  for (const BucketSums& b : span.buckets) records += b.records;
  return records;
}

std::string logs_subject(std::size_t logs) { return std::to_string(logs) + (logs == 1 ? " log" : " logs"); }

}  // namespace

ReportSite::ReportSite(FileSet& files)
    : files_(files),
      archive_(std::make_unique<ArchiveFindings>(0)),
      check_(std::make_unique<LogCheck>()),
      reading_buckets_(std::make_unique<TimeBuckets>(0)),
      archive_buckets_(std::make_unique<TimeBuckets>(0)) {}

ReportSite::~ReportSite() = default;

LogCheck& ReportSite::start_log(const std::string& name, bool rereadable) {
  *check_ = LogCheck{};
  check_->watcher = archive_.get();
  archive_->start_log(name);
  *reading_buckets_ = TimeBuckets(0);
  reading_ = SiteLog{};
  reading_.name = name;
  reading_.page = names_.log_page(name);
  holding_ = !rereadable;
  reading_.held = holding_;
  reading_seen_ = false;
  reading_last_time_ = 0;
  day_start_ = 1;
  day_end_ = 0;
  return *check_;
}

void ReportSite::note_day(LogTime time) {
  const PeriodBounds day = period_bounds(Period::day, time);
  day_start_ = day.start;
  day_end_ = day.end;
  if (std::find(reading_.days.begin(), reading_.days.end(), day.start) == reading_.days.end())
    reading_.days.push_back(day.start);
}

void HourSums::add(LogTime time, const RecordBuffer& body, LogGeneration generation) {
  hours.add(time, body);
  const std::int64_t start = step_start(time, 3600);
  BucketSums& bucket = buckets[start];
  bucket.start = start;
  bucket.add(body, generation);
}

void HourSums::add(const HourSums& other, const PeriodBounds& period) {
  for (const PeriodRow& row : other.hours.rows())
    if (row.bounds.start >= period.start && row.bounds.start < period.end) hours.add(row);
  for (auto at = other.buckets.lower_bound(period.start); at != other.buckets.end() && at->first < period.end; ++at) {
    BucketSums& bucket = buckets[at->first];
    bucket.start = at->first;
    bucket.add(at->second);
  }
}

ChartSpan HourSums::span() const {
  ChartSpan span;
  span.width = 3600;
  for (const auto& [start, bucket] : buckets) span.buckets.push_back(bucket);
  return span;
}

SiteWriteError ReportSite::write(const std::string& name, const std::string& text) {
  return {name, files_.write_file(name, text)};
}

SiteWriteError ReportSite::write_charts(const std::string& page, const ChartSpan& span, const std::string& subject,
                                        std::vector<std::string>& files) {
  if (span.buckets.empty()) return {};
  const std::uint64_t records = records_of(span);
  for (const auto& chart : charted) {
    const std::string file = page + chart.ending;
    if (SiteWriteError e = write(file, render_svg(group_chart(chart.group, any_current_, span, subject, records), span));
        e.failed())
      return e;
    files.push_back(file);
  }
  return {};
}

SiteWriteError ReportSite::end_log(bool readable, const std::string& failure, std::optional<LogGeneration> generation,
                                   const Fingerprint& content) {
  const LogCheck& check = *check_;
  archive_->end_log(readable, check.complete, check.problem_count > 0, content);
  reading_.readable = readable;
  reading_.problems = check.problem_count;
  if (check.has_span) {
    const LogTime low = std::min(check.first_time, check.last_time), high = std::max(check.first_time, check.last_time);
    span_first_ = has_span_ ? std::min(span_first_, low) : low;
    span_last_ = has_span_ ? std::max(span_last_, high) : high;
    has_span_ = true;
  }

  const ChartSpan own = chart_span(*reading_buckets_, 0);

  LogPageData page;
  page.log = &reading_;
  page.check = readable ? check_text(reading_.name, check, generation) : failure;
  page.summary_line = csv_summary_text(true, reading_seen_ ? reading_last_time_ : 0,
                                       generation.value_or(LogGeneration::current),
                                       wrapped_totals(reading_.sums));
  for (std::int64_t day : reading_.days) {
    const std::int64_t month = period_bounds(Period::month, static_cast<LogTime>(day)).start;
    if (std::find(page.months.begin(), page.months.end(), month) == page.months.end()) page.months.push_back(month);
  }
  std::sort(page.months.begin(), page.months.end());
  std::sort(reading_.days.begin(), reading_.days.end());
  if (SiteWriteError e = write_charts(reading_.page, coarser_span(own, site_chart_points), visible_text(reading_.name),
                                      page.charts);
      e.failed())
    return e;
  SiteWriteError written = write(reading_.page + ".html", log_page_html(page));
  logs_.push_back(std::move(reading_));
  return written;
}

SiteWriteError ReportSite::finish(const LogRereader& reread) {
  SpanDays span;
  span.any = has_span_;
  span.first = period_bounds(Period::day, span_first_).start;
  span.last = period_bounds(Period::day, span_last_).start;
  for (const SiteLog& log : logs_)
    if (log.problems > 0 || !log.readable) span.damaged.insert(log.days.begin(), log.days.end());

  IndexData index;
  index.logs = &logs_;
  index.totals = archive_sums_;
  index.span = &span;
  index.months = months_.rows();
  index.days = days_.rows();
  // The peaks as sum --top 1 ranks them.
  const auto top = [](std::vector<PeriodRow> rows) -> std::optional<PeriodRow> {
    std::vector<PeriodRow> first = top_rows(std::move(rows), 1, Counter::bytes_requested);
    if (first.empty()) return std::nullopt;
    return first.front();
  };
  index.busiest_day = top(index.days);
  index.busiest_month = top(index.months);
  for (const PeriodRow& day : index.days) {
    if (day.sums[Counter::bytes_requested] == 0) continue;
    if (!index.least_sent_day || share_not_sent(day.sums) > share_not_sent(index.least_sent_day->sums))
      index.least_sent_day = day;
  }
  const ChartSpan whole = chart_span(*archive_buckets_, 0);
  index.left_out_records = whole.left_out_records;
  if (SiteWriteError e = write_charts("archive", coarser_span(whole, site_chart_points), logs_subject(logs_.size()),
                                      index.charts);
      e.failed())
    return e;
  const Findings findings = archive_->findings();
  index.findings = findings_text(*archive_, findings, true);

  // The month pages, each with the days and logs that fall in it.
  std::size_t day_at = 0;
  for (const PeriodRow& month : index.months) {
    MonthPageData data;
    data.month = month;
    data.span = &span;
    for (; day_at < index.days.size() && index.days[day_at].bounds.start < month.bounds.end; ++day_at) {
      const std::int64_t day = index.days[day_at].bounds.start;
      data.days.push_back(index.days[day_at]);
      data.day_logs.emplace_back();
      for (const SiteLog& log : logs_)
        if (std::binary_search(log.days.begin(), log.days.end(), day)) {
          data.day_logs.back().push_back(&log);
          if (std::find(data.logs.begin(), data.logs.end(), &log) == data.logs.end()) data.logs.push_back(&log);
        }
    }
    // The month's hours: its logs read again, their records in the month
    // summed as sum sums hours and bucketed as plot buckets them.
    HourSums month_hours;
    const RecordSink add = [&](LogTime time, const RecordBuffer& body, LogGeneration generation) {
      if (time >= month.bounds.start && time < month.bounds.end) month_hours.add(time, body, generation);
    };
    for (const SiteLog* log : data.logs)
      if (!log->held) reread(log->name, add);
    month_hours.add(held_, month.bounds);
    // The busiest hour as sum --top 1 ranks them: the first of the largest.
    if (const std::optional<PeriodRow> busiest = top(month_hours.hours.rows());
        busiest && (!index.busiest_hour || busiest->sums.counters[position(Counter::bytes_requested)] >
                                                index.busiest_hour->sums.counters[position(Counter::bytes_requested)]))
      index.busiest_hour = busiest;
    if (SiteWriteError e = write_charts(month_page(month.bounds.start), coarser_span(month_hours.span(), site_chart_points),
                                        logs_subject(data.logs.size()), data.charts);
        e.failed())
      return e;
    if (SiteWriteError e = write(month_page(month.bounds.start) + ".html", month_page_html(data)); e.failed()) return e;
  }
  return write("index.html", index_html(index));
}

}  // namespace airtally
