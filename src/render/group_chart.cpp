#include "render/group_chart.h"

#include <algorithm>
#include <string>
#include <utility>

#include "log/generation.h"
#include "render/chart_axes.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The bytes not sent are a small share of the bytes, and the difference
// of two commands of the thousands: their panels are lower.
double panel_weight(CounterGroup group, std::size_t part) {
  return group == CounterGroup::bytes && part == 1 ? 0.65 : 1;
}

// Bytes are drawn per second, in decimal units; counts per minute, where
// a few commands or requests an hour still read above 0.
void set_rate(ChartPanel& panel, bool bytes) {
  panel.per = bytes ? 1 : 60;
  panel.unit = bytes ? "B" : "";
}

// The bytes chart, with a third panel, is taller, so that each panel's
// axis name fits beside it.
constexpr int bytes_chart_height = 660;

// The records `span`'s buckets hold.
std::uint64_t records_of(const ChartSpan& span) {
  std::uint64_t records = 0;
  for (const BucketSums& b : span.buckets) records += b.records;
  return records;
}

}  // namespace

// Two counters that differ by under a per cent (requested and transmitted,
// Start and End) draw as one line, so their difference has a line of its
// own, on its own scale: with the bytes not sent, or in a panel under the
// commands. The bytes lost to Fopen and PFH errors, a small share of the
// bytes not sent, have a panel of their own under those, where the other
// reasons do not set the scale. Every series keeps the colour it has in the
// chart of a current log.
ChartSpec chart_spec(CounterGroup group, bool any_current) {
  using enum Counter;
  const GroupInfo& info = group_info(group);
  ChartSpec spec;
  spec.title = info.title;
  std::size_t colour = 0;
  ChartPanel errors{"error bytes", {}, 0.55};
  set_rate(errors, true);
  for (std::size_t part = 0; part < info.parts.size(); ++part) {
    ChartPanel panel{std::string(info.parts[part]), {}, panel_weight(group, part)};
    set_rate(panel, group == CounterGroup::bytes || (group == CounterGroup::directories && part == 1));
    if (group == CounterGroup::bytes && part == 1)
      panel.series.push_back({"Requested \u2212 transmitted", bytes_requested, bytes_transmitted, colour++});
    for (bool every_generation : {true, false})
      for (const GroupMember& member : info.members) {
        if (member.part != part || reports(LogGeneration::early, member.counter) != every_generation) continue;
        ChartSeries series{std::string(member.name), member.counter, std::nullopt, colour++};
        if (!any_current && !every_generation) continue;
        const bool error = member.counter == bytes_fopen_error || member.counter == bytes_pfh_error;
        (error ? errors : panel).series.push_back(std::move(series));
      }
    spec.panels.push_back(std::move(panel));
  }
  if (!errors.series.empty()) {
    spec.panels.push_back(std::move(errors));
    spec.height = bytes_chart_height;
  }
  if (group == CounterGroup::commands) {
    spec.panels.push_back({"Start \u2212 End", {{"Start \u2212 End", start_cmds, end_cmds, colour}}, 0.45});
    set_rate(spec.panels.back(), false);
  }
  return spec;
}

ChartSpec group_chart(CounterGroup group, bool any_current, const ChartSpan& span, std::string_view subject,
                      std::uint64_t records, std::optional<TimeSpan> shown) {
  std::int64_t first = span.buckets.front().start;
  std::int64_t last = span.end(span.buckets.size() - 1);
  if (shown && shown->start > first && shown->start < last) first = shown->start;
  if (shown && shown->end < last && shown->end > first) last = shown->end;
  ChartSpec spec = chart_spec(group, any_current);
  // The bounds on the zone's clock, and the zone named.
  if (span.zone != nullptr && !span.zone->is_utc())
    spec.title += ", " + date_and_time(span.zone->local_seconds(first)) + " to " +
                  date_and_time(span.zone->local_seconds(last)) + " " + span.zone->name();
  else
    spec.title += ", " + date_and_time(first) + " to " + date_and_time(last) + " UTC";
  spec.subtitle = std::string(subject) + ": " + plural(records, "record", "records", CountDigits::grouped) + ", " +
                  point_width_text(span.width) + " per point, rates over the time the records cover";
  return spec;
}

ChartSpan coarser_span(ChartSpan span, std::uint64_t points) {
  if (span.buckets.size() <= points) return span;
  const std::int64_t first = span.buckets.front().start;
  const std::int64_t last = span.end(span.buckets.size() - 1);
  // The narrowest width of plot's series (the ladder, then four weeks at a
  // time) that `points` allows, then plot's own choice at least that wide.
  std::uint32_t least = bucket_ladder.front();
  const auto fits = [&](std::uint32_t w) { return static_cast<std::uint64_t>(last - first) <= points * w; };
  for (std::size_t rung = 0; least < span.width || !fits(least); ++rung)
    least = rung + 1 < bucket_ladder.size() ? bucket_ladder[rung + 1] : least * 4;
  const auto clamp = [](std::int64_t t) { return static_cast<LogTime>(std::clamp<std::int64_t>(t, 0, 0xFFFFFFFFLL)); };
  const std::uint32_t width = choose_bucket(clamp(first), clamp(last - 1), span.width, least);
  ChartSpan merged;
  merged.width = width;
  merged.left_out_records = span.left_out_records;
  merged.interval = span.interval;
  merged.zone = span.zone;
  merged.buckets = merged_buckets(span.buckets, width, span.zone);
  return merged;
}

std::string GroupCharts::svg(CounterGroup group) const {
  return render_svg(group_chart(group, any_current, span, subject, records, shown), span);
}

GroupCharts plot_charts(ChartSpan span, bool any_current, std::string subject) {
  const std::uint64_t records = records_of(span);
  return {std::move(span), any_current, std::move(subject), records, std::nullopt};
}

GroupCharts page_charts(ChartSpan span, bool any_current, std::string subject, TimeSpan days, TimeSpan range) {
  ChartSpan drawn = coarser_span(std::move(span), site_chart_points);
  const std::uint64_t records = records_of(drawn);
  return {std::move(drawn), any_current, std::move(subject), records,
          TimeSpan{std::max(days.start, range.start), std::min(days.end, range.end)}};
}

}  // namespace airtally
