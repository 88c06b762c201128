// The pages of report's site as HTML: a log's, a month's and the index,
// from what the site gathered; every name and text escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/period_sums.h"
#include "analysis/site_summary.h"
#include "log/log_record.h"
#include "log/time_zone.h"
#include "render/html_page.h"

namespace airtally {

// What a site covers: the records of a time range (from inclusive, to
// exclusive, as --from and --to give it) on the days, months and clock of
// a zone.
struct SiteScope {
  TimeZone zone;
  bool ranged = false;  // a range was given: logs without a record in it are left out
  std::int64_t from = 0;
  std::int64_t to = std::int64_t{1} << 32;
  bool holds(LogTime time) const { return time >= from && time < to; }
};

// A page of the site that a page links to: its name without ".html" and
// the text of the link (a log's name as given, shown as check shows it).
struct PageLink {
  std::string page;
  std::string name;
};

// "Thu 1992-05-14": a day's row, by its first second.
std::string day_text(std::int64_t start, const TimeZone& zone);

// The clock hour from `start` to `end` as a peak names it: in UTC
// "1992-05-14 10:00 to 11:00 UTC", in another zone with the hour's offset
// ("2024-10-27 02:00+02:00 to 03:00+02:00"), so that the hour repeated
// when the clock goes back is told from the other.
std::string hour_text(std::int64_t start, std::int64_t end, const TimeZone& zone);

// The share of the bytes requested that were not sent, as a per cent cell.
HtmlCell not_sent_cell(const CounterSums& sums);
// The heading of a counter's column: its name in report's tables.
HtmlCell counter_heading(Counter counter);
// The columns of a row of totals in the month and day tables, and their
// headings.
std::vector<HtmlCell> sums_cells(const CounterSums& sums);
const std::vector<HtmlCell>& sums_header();

// A table of peaks, a row per peak: what it is, when (markup), and its
// bytes requested, transmitted and share not sent.
struct PeakTable {
  HtmlTable table;
  PeakTable();
  void add(std::string what, std::string when, const CounterSums& sums);
  // Adds the busiest hour, `when` its markup, marked where its records
  // cover more than its length.
  void add_hour(std::string when, const PeriodRow& hour);
};

// A log's page: check's report, its totals, airtally's summary line of it
// and its charts (file names; none when it holds no complete record).
struct LogPageData {
  const SiteLog* log = nullptr;  // the log, its sums and state
  bool resync = true;            // its logs were read with recovery, not as airtally reads
  std::string check;             // check's text of the log, or its unreadable line
  std::string summary_line;      // airtally's CSV header and summary line; empty when not known
  // What recovery found that airtally's reading does not give, or why
  // airtally's line is not known; empty when the readings agree.
  std::string reading_note;
  std::vector<std::string> charts;
  std::vector<std::int64_t> months;        // the months its records fall in
  const TimeZone* zone = nullptr;          // the site's zone; UTC when none
  bool ranged = false;                     // only the records of a time range are summed
  std::optional<PageLink> previous, next;  // the logs before and after it, as given
};
// The log's page as HTML.
std::string log_page_html(const LogPageData& data);

// A month's page: its days' totals (the span's days without records
// marked missing), the logs of each day, and its charts.
struct MonthPageData {
  PeriodRow month;
  bool resync = true;  // the logs were read with recovery
  MonthLogs days;      // the days of the month with records, and their logs
  const SpanDays* span = nullptr;
  std::vector<std::string> charts;
  const TimeZone* zone = nullptr;                      // the site's zone; UTC when none
  std::optional<std::int64_t> previous, next;          // the months before and after it with pages, by their starts
  std::optional<PeriodRow> busiest_day, busiest_hour;  // by bytes requested, as sum --top 1 ranks them
};
// The month's page as HTML.
std::string month_page_html(const MonthPageData& data);

// The index: the archive at a glance.
struct IndexData {
  const std::vector<SiteLog>* logs = nullptr;
  bool resync = true;  // the logs were read with recovery
  CounterSums totals;
  const SpanDays* span = nullptr;
  std::vector<PeriodRow> months, days;
  SitePeaks peaks;
  std::vector<std::string> charts;
  std::uint64_t left_out_records = 0;  // far outside the span, not charted
  std::string findings;                // check's findings across the logs
  const TimeZone* zone = nullptr;      // the site's zone; UTC when none
  const SiteScope* scope = nullptr;    // the range and zone it covers; every record in UTC when none
};
// The index as HTML.
std::string index_html(const IndexData& data);

// What a site covers, as its index says it, both ends included as every
// range on the pages is written: "2024-03-01 to 2024-03-31, Europe/Berlin"
// for the range up to April's midnight, a bound at no midnight as its time
// (the end as its last second), a single day as its date alone, or "every
// record, Europe/Berlin".
std::string scope_text(const SiteScope& scope);

// The line at the foot of every page that says how the logs were read.
std::string reading_text(bool resync);

// What recovery found in a log that airtally's reading does not give: the
// records it found more, and the junk records it left out.
std::string recovery_found_text(std::uint64_t recovered_only, std::uint64_t plain_only);

}  // namespace airtally
