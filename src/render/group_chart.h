// The chart of one counter group, as plot draws it, report's pages show it
// and serve answers it: the groups a page charts, the panels and lines of a
// group, its title and subtitle, and the coarser bucket width that a page's
// narrower chart takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// About the most points a chart of a page has (report's site, serve's
// views): enough for the page's width, and few enough that a year of pages
// stays small.
inline constexpr std::uint64_t site_chart_points = 400;

// A group that the pages chart, and the name its file and address take
// ("bytes": report's "PAGE-bytes.svg", serve's "/chart/bytes.svg").
struct ChartedGroup {
  CounterGroup group;
  std::string_view name;
};

// The groups a page charts, in the order it shows them.
inline constexpr ChartedGroup charted_groups[] = {
    {CounterGroup::bytes, "bytes"}, {CounterGroup::commands, "commands"}, {CounterGroup::directories, "directories"}};

// What the charts of one span show, whichever group is drawn: the buckets
// drawn, whether a current log's counters are among them, what the
// subtitle says they are of, and the time the title names.
struct GroupCharts {
  ChartSpan span;                 // the buckets as drawn
  bool any_current = false;       // a current log's counters are drawn too
  std::string subject;            // a log's name, or "N logs"
  std::uint64_t records = 0;      // the records the buckets hold
  std::optional<TimeSpan> shown;  // the title's bounds, where narrower than the buckets'

  // The chart of `group` as SVG; the span must hold buckets.
  std::string svg(CounterGroup group) const;
};

// plot's chart: `span` as plot's options made it.
GroupCharts plot_charts(ChartSpan span, bool any_current, std::string subject);

// The charts of a page or a served range: `span` merged to at most
// site_chart_points, its title bounded by `days`, the days that hold
// records, within `range`, the time the page covers (a year's weeks and a
// month's days run past both).
GroupCharts page_charts(ChartSpan span, bool any_current, std::string subject, TimeSpan days, TimeSpan range);

}  // namespace airtally
