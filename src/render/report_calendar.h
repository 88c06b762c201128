// report's calendar: the month pages that the site's pages link by, and
// the calendar of the span, a row per week of each month.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/period_sums.h"
#include "analysis/site_summary.h"
#include "log/time_zone.h"

namespace airtally {

// "month-1992-05": the page of the month of `zone` that starts at `start`.
std::string month_page(std::int64_t start, const TimeZone& zone);

// The calendar of the span in the zone's days: each month's weeks a row
// apiece under the month's name, Monday to Sunday a column each, a cell per
// day with a bar as high as its level of bytes transmitted, days without
// records and days of damaged logs marked, and a legend that says what each
// bar and mark means.
std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span, const TimeZone& zone);

// Where a calendar links: the address of a month with records (by its
// first second) and of a day's cell (by its first second), as plain text.
struct CalendarLinks {
  std::function<std::string(std::int64_t month)> month;
  std::function<std::string(std::int64_t day)> day;
};

// The same calendar with its links to `links`' addresses (serve's views).
std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span, const TimeZone& zone,
                          const CalendarLinks& links);

}  // namespace airtally
