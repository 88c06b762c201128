// The parts of the range views' pages (range_views.cpp) that stand on
// their own: the table a range gets, the cells of a row, and a short
// range's chart from its records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/period_sums.h"
#include "analysis/time_buckets.h"
#include "log/time_zone.h"
#include "render/html_page.h"
#include "serve/dashboard.h"

namespace airtally::serve {

// The table of `/` and `/log` that a range [from, to) gets when by is not
// given, so that the page stays small: days for two months or less, weeks
// for a year or less, months beyond.
Period default_by(std::int64_t from, std::int64_t to);

// A table's cells of a row's sums, or with `per` (seconds, not 0) its
// record count, the time its records cover and each counter's average per
// unit of that time, as kxtool sum --per writes them ("-" where they cover
// none); the share not sent stays a share.
std::vector<HtmlCell> row_cells(const CounterSums& sums, std::uint64_t covered, std::uint32_t per);

// The header of row_cells' columns: report's, and Covered after Records
// with `per`.
std::vector<HtmlCell> row_header(std::uint32_t per);

// Buckets the records of [from, to) (of the log `only`) into `span`, at
// the records' own resolution, where the range is at most 400 hours (past
// which the hourly sums already give a page's points) and its `records`
// at most 200,000 (a bound on one chart's work); false when it is not, or
// when the archive gives no records (the hours are drawn then).
bool drawn_from_records(ArchiveSource& archive, std::int64_t from, std::int64_t to,
                        const std::optional<std::string>& only, std::uint64_t records, const TimeZone* zone,
                        ChartSpan& span);

}  // namespace airtally::serve
