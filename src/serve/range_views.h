// serve's views of a range of time: `/` (the range at a glance beside the
// range before it), a month, a day, a log, the findings the archive holds,
// and the charts they show. Each takes its range and zone from the query
// (from, to, tz; by for the glance's table), kept in every link so that a
// view can be bookmarked, and is worked out from the archive's hourly sums
// by the same analysis and rendering as report's pages.
#pragma once

#include "serve/dashboard.h"

namespace airtally::serve {

// `/?from=&to=&tz=&by=day|week|month`: the range (by default the archive's
// whole span, in UTC) at a glance.
Response glance_view(const Request& request, ArchiveSource& archive);
// `/month?m=YYYY-MM&tz=`: a month of the zone, by day.
Response month_view(const Request& request, ArchiveSource& archive);
// `/day?d=YYYY-MM-DD&tz=`: a day of the zone, by hour.
Response day_view(const Request& request, ArchiveSource& archive);
// `/log?name=&from=&to=&tz=`: one log's records, by day; 404 for a name
// the archive does not hold.
Response log_view(const Request& request, ArchiveSource& archive);
// `/findings`: the problems that check found, as the archive keeps them.
Response findings_view(const Request& request, ArchiveSource& archive);
// `/chart/GROUP.svg?from=&to=&tz=&name=`: the chart of a counter group
// (bytes, commands, directories) over a range, as report draws it.
Response chart_view(const Request& request, ArchiveSource& archive);

// `text` as a query value in a URL: every byte but letters, digits and
// "-._~" percent-encoded.
std::string query_value(std::string_view text);

}  // namespace airtally::serve
