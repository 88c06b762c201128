#include "analysis/site_summary.h"

#include <algorithm>

#include "log/utc_calendar.h"

namespace airtally {

std::vector<std::int64_t> months_of(const SiteLog& log) {
  std::vector<std::int64_t> months;
  for (std::int64_t day : log.days) {
    const std::int64_t month = period_bounds(Period::month, static_cast<LogTime>(day)).start;
    if (std::find(months.begin(), months.end(), month) == months.end()) months.push_back(month);
  }
  std::sort(months.begin(), months.end());
  return months;
}

void HourSums::add(LogTime time, const RecordBuffer& body, LogGeneration generation) {
  const std::int64_t start = step_start(time, 3600);
  BucketSums& hour = hours[start];
  hour.start = start;
  hour.add(body, generation);
}

void HourSums::add(const HourSums& other, const PeriodBounds& period) {
  for (auto at = other.hours.lower_bound(period.start); at != other.hours.end() && at->first < period.end; ++at) {
    BucketSums& hour = hours[at->first];
    hour.start = at->first;
    hour.add(at->second);
  }
}

ChartSpan HourSums::span() const {
  ChartSpan span;
  span.width = 3600;
  for (const auto& [start, hour] : hours) span.buckets.push_back(hour);
  return span;
}

std::optional<PeriodRow> HourSums::busiest() const {
  const BucketSums* most = nullptr;
  for (const auto& [start, hour] : hours)
    if (most == nullptr || hour[Counter::bytes_requested] > (*most)[Counter::bytes_requested]) most = &hour;
  if (most == nullptr) return std::nullopt;
  return PeriodRow{{most->start, most->start + 3600}, *most};
}

std::optional<PeriodRow> busiest_row(std::vector<PeriodRow> rows) {
  std::vector<PeriodRow> first = top_rows(std::move(rows), 1, Counter::bytes_requested);
  if (first.empty()) return std::nullopt;
  return first.front();
}

void SitePeaks::note_hours(const HourSums& month) {
  const std::optional<PeriodRow> hour = month.busiest();
  if (hour && (!busiest_hour || hour->sums[Counter::bytes_requested] > busiest_hour->sums[Counter::bytes_requested]))
    busiest_hour = hour;
}

SitePeaks day_and_month_peaks(const std::vector<PeriodRow>& days, const std::vector<PeriodRow>& months) {
  SitePeaks peaks;
  peaks.busiest_day = busiest_row(days);
  peaks.busiest_month = busiest_row(months);
  for (const PeriodRow& day : days) {
    if (day.sums[Counter::bytes_requested] == 0) continue;
    if (!peaks.least_sent_day || share_not_sent(day.sums) > share_not_sent(peaks.least_sent_day->sums))
      peaks.least_sent_day = day;
  }
  return peaks;
}

void SiteSummary::start_log(const std::string& name, const std::string& page, bool held) {
  reading_ = SiteLog{};
  reading_.name = name;
  reading_.page = page;
  reading_.held = held;
  day_start_ = 1;
  day_end_ = 0;
}

void SiteSummary::note_day(LogTime time) {
  const PeriodBounds day = period_bounds(Period::day, time);
  day_start_ = day.start;
  day_end_ = day.end;
  if (std::find(reading_.days.begin(), reading_.days.end(), day.start) == reading_.days.end())
    reading_.days.push_back(day.start);
}

const SiteLog& SiteSummary::end_log(bool readable, const LogCheck& check) {
  reading_.readable = readable;
  reading_.problems = check.problem_count;
  if (check.has_span) {
    const LogTime low = std::min(check.first_time, check.last_time), high = std::max(check.first_time, check.last_time);
    span_first_ = has_span_ ? std::min(span_first_, low) : low;
    span_last_ = has_span_ ? std::max(span_last_, high) : high;
    has_span_ = true;
  }
  std::sort(reading_.days.begin(), reading_.days.end());
  logs_.push_back(std::move(reading_));
  return logs_.back();
}

SpanDays SiteSummary::span_days() const {
  SpanDays span;
  span.any = has_span_;
  span.first = period_bounds(Period::day, span_first_).start;
  span.last = period_bounds(Period::day, span_last_).start;
  for (const SiteLog& log : logs_)
    if (log.problems > 0 || !log.readable) span.damaged.insert(log.days.begin(), log.days.end());
  return span;
}

MonthLogs SiteSummary::month_logs(const PeriodRow& month, const std::vector<PeriodRow>& days) const {
  MonthLogs month_logs;
  auto at = std::lower_bound(days.begin(), days.end(), month.bounds.start,
                             [](const PeriodRow& day, std::int64_t start) { return day.bounds.start < start; });
  for (; at != days.end() && at->bounds.start < month.bounds.end; ++at) {
    const std::int64_t day = at->bounds.start;
    month_logs.days.push_back(*at);
    month_logs.day_logs.emplace_back();
    for (const SiteLog& log : logs_)
      if (std::binary_search(log.days.begin(), log.days.end(), day)) {
        month_logs.day_logs.back().push_back(&log);
        if (std::find(month_logs.logs.begin(), month_logs.logs.end(), &log) == month_logs.logs.end())
          month_logs.logs.push_back(&log);
      }
  }
  return month_logs;
}

}  // namespace airtally
