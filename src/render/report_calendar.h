// report's calendar: the dates and month pages that the site's pages name
// and link by, and the calendar of the span, a row per month.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/period_sums.h"
#include "analysis/site_summary.h"

namespace airtally {

// "1992-05-14", the UTC date of a second.
std::string iso_date(std::int64_t seconds);
// "1992-05", the UTC month of a second.
std::string month_text(std::int64_t seconds);
// "month-1992-05": the page of the month that starts at `start`.
std::string month_page(std::int64_t start);
// "1992-05-14 10:00 to 11:00 UTC": an hour as a reader names it.
std::string hour_text(const PeriodBounds& hour);

// The calendar of the span: a row per month, a cell per day shaded by the
// bytes transmitted, days without records and days of damaged logs marked.
std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span);

}  // namespace airtally
