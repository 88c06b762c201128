// The pages of report's site as HTML: a log's, a month's and the index,
// from what the site gathered; every name and text escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/period_sums.h"
#include "render/report_site.h"

namespace airtally {

// "month-1992-05": the page of the month that starts at `start`.
std::string month_page(std::int64_t start);
// "1992-05-14", the UTC date of a second.
std::string iso_date(std::int64_t seconds);

// A log's page: check's report, its totals, airtally's summary line of it
// and its charts (file names; none when it holds no complete record).
struct LogPageData {
  const SiteLog* log = nullptr;
  std::string check;          // check's text of the log, or its unreadable line
  std::string summary_line;   // airtally's CSV header and summary line
  std::vector<std::string> charts;
  std::vector<std::int64_t> months;  // the months its records fall in
};
std::string log_page_html(const LogPageData& data);

// The days of the span as the calendar and the month pages mark them.
struct SpanDays {
  bool any = false;
  std::int64_t first = 0, last = 0;   // the first seconds of the span's first and last days
  std::set<std::int64_t> damaged;     // days with records of a damaged or unreadable log
  bool holds(std::int64_t day) const { return any && day >= first && day <= last; }
};

// A month's page: its days' totals (the span's days without records
// marked missing), the logs of each day, and its charts.
struct MonthPageData {
  PeriodRow month;
  std::vector<PeriodRow> days;  // the days of the month with records, in order
  std::vector<std::vector<const SiteLog*>> day_logs;  // per day row
  std::vector<const SiteLog*> logs;  // every log with records in the month
  const SpanDays* span = nullptr;
  std::vector<std::string> charts;
};
std::string month_page_html(const MonthPageData& data);

// The index: the archive at a glance.
struct IndexData {
  const std::vector<SiteLog>* logs = nullptr;
  CounterSums totals;
  const SpanDays* span = nullptr;
  std::vector<PeriodRow> months, days;
  std::optional<PeriodRow> busiest_hour, busiest_day, busiest_month, least_sent_day;
  std::vector<std::string> charts;
  std::uint64_t left_out_records = 0;  // far outside the span, not charted
  std::string findings;  // check's findings across the logs
};
std::string index_html(const IndexData& data);

// The calendar of the span: a row per month, a cell per day shaded by the
// bytes transmitted, days without records and days of damaged logs marked.
std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span);

}  // namespace airtally
