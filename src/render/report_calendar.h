// report's calendar: the month pages that the site's pages link by, and
// the calendar of the span, a row per month.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/period_sums.h"
#include "analysis/site_summary.h"

namespace airtally {

// "month-1992-05": the page of the month that starts at `start`.
std::string month_page(std::int64_t start);

// The calendar of the span: a row per month, a cell per day shaded by the
// bytes transmitted, days without records and days of damaged logs marked.
std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span);

}  // namespace airtally
