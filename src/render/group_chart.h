// The chart of one counter group, as plot draws it and report shows it:
// the panels and lines of the group, its title and subtitle, and the
// coarser bucket width that a page's narrower chart takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/time_buckets.h"
#include "log/counter_groups.h"
#include "render/svg_chart.h"

namespace airtally {

// The chart of a group: a panel per part of it, a line per counter that the
// logs report. In each panel the counters of every generation come first,
// so that a line keeps its colour whether or not a current log is drawn.
ChartSpec chart_spec(CounterGroup group, bool any_current);

// The whole chart of `span`: the group's panels, a title with the span's
// bounds on its zone's clock and the zone's name, and a subtitle that names `subject` (a log's name or "N logs")
// with the records drawn and the time per point.
// `shown`, when given, narrows the title's bounds to the time the page
// covers: a year's weeks run past its last day.
ChartSpec group_chart(CounterGroup group, bool any_current, const ChartSpan& span, std::string_view subject,
                      std::uint64_t records, std::optional<TimeSpan> shown = std::nullopt);

// `span` with its buckets merged into the smallest width of the ladder (no
// finer than its own, and by plot's rules) that gives at most `points`
// points; `span` itself when it has no more.
ChartSpan coarser_span(ChartSpan span, std::uint64_t points);

}  // namespace airtally
