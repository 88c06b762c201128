/*
 * Draws bucketed counters as one SVG document: title and legend, then stacked panels with a grid,
 * labels and one path per series, then a time axis that the panels share. Elements are appended to
 * one string in painting order, so later ones cover earlier ones. Within render_svg(), x_of() and
 * y_of() turn times and values into page positions. The spec must have at least one panel and the
 * span at least one bucket, since the layout is worked out from their count and from the first and
 * last bucket.
 */
#include "export/svg_chart.h"

#include <algorithm>
#include <cstdio>

#include "export/chart_axes.h"
#include "export/text_escape.h"

namespace airtally {
namespace {

// Colours that stay apart for colour-blind readers (Okabe and Ito), with a
// dash pattern each as a second cue.
constexpr const char* colours[] = {"#0072B2", "#E69F00", "#009E73", "#D55E00", "#CC79A7", "#56B4E9", "#000000"};
// Shares its index with `colours`, so both arrays must keep the same length.
constexpr const char* dashes[] = {"", "6 3", "2 2", "8 3 2 3", "", "4 4", "1 3"};

// Rounds to one decimal and drops a zero one: 80.0 becomes "80" and 12.34 becomes "12.3".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string escaped(const std::string& text) {
  std::string out;
  append_xml_text(out, text);
  return out;
}

struct Frame {
  double left, right, top, bottom;  // the plot area of a panel
};

}  // namespace

std::string render_svg(const ChartSpec& spec, const ChartSpan& span) {
  const double w = spec.width, h = spec.height;
  // The margins hold what lies outside the panels: title, subtitle and legend above, value labels
  // on the left, time labels below.
  const double left = 80, right = w - 24, top = 84, bottom = h - 36, panel_gap = 28;
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += concat({"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", number(w), "\" height=\"", number(h),
                 "\" viewBox=\"0 0 ", number(w), " ", number(h),
                 "\" font-family=\"sans-serif\" font-size=\"12\">\n"});
  svg += concat({"<title>", escaped(spec.title), "</title>\n"});
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += concat({"<text x=\"", number(left), "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", escaped(spec.title),
                 "</text>\n"});
  svg += concat({"<text x=\"", number(left), "\" y=\"42\" fill=\"#555555\">", escaped(spec.subtitle), "</text>\n"});

  // The legend: every series once, in one row.
  double x = left;
  std::size_t colour = 0;
  for (const ChartPanel& panel : spec.panels)
    for (const ChartSeries& series : panel.series) {
      // Colours repeat after the seventh series. The paths below count in the same order, which is
      // what ties a line to its legend entry.
      const std::size_t c = colour++ % std::size(colours);
      svg += concat({"<line x1=\"", number(x), "\" y1=\"60\" x2=\"", number(x + 22), "\" y2=\"60\" stroke=\"",
                     colours[c], "\" stroke-width=\"2.5\"", *dashes[c] ? concat({" stroke-dasharray=\"", dashes[c], "\""}) : "",
                     "/>\n"});
      svg += concat({"<text x=\"", number(x + 28), "\" y=\"64\">", escaped(series.name), "</text>\n"});
      // Text width is estimated at 7 units per byte, not measured: a name of 8 bytes moves the
      // next entry 96 units on.
      x += 40 + 7.0 * static_cast<double>(series.name.size());
    }

  // Dense lines read better thin and solid: their dashes would be noise.
  const bool dense = span.buckets.size() > 400;
  const char* line_width = dense ? "1" : "1.6";
  const double first = static_cast<double>(span.buckets.front().start);
  // The end of the last bucket, not its start, so that a single bucket still spans some width and
  // x_of() does not divide by zero.
  const double last = static_cast<double>(span.buckets.back().start + span.width);
  auto x_of = [&](double t) { return left + (t - first) / (last - first) * (right - left); };

  double weights = 0;
  for (const ChartPanel& panel : spec.panels) weights += panel.weight;
  // Gaps lie only between panels. At height 600, two panels share 564 - 84 - 28 = 452 units, and
  // weights 2 and 1 give them about 301 and 151.
  const double room = bottom - top - panel_gap * static_cast<double>(spec.panels.size() - 1);
  double panel_top = top;
  // Starts again from the first colour, as the legend did.
  colour = 0;
  const std::vector<Tick> times = time_ticks(span.buckets.front().start, span.buckets.back().start + span.width);
  for (std::size_t p = 0; p < spec.panels.size(); ++p) {
    const ChartPanel& panel = spec.panels[p];
    const Frame f{left, right, panel_top, panel_top + room * panel.weight / weights};
    // Each panel is scaled to the largest bucket of its own series, so heights cannot be compared
    // between panels.
    double max = 0;
    for (const BucketSums& b : span.buckets)
      for (const ChartSeries& series : panel.series) max = std::max(max, static_cast<double>(b.counters[position(series.counter)]));
    const ValueAxis axis = value_axis(max);
    // SVG's y grows downwards, so 0 lands on the bottom edge and axis.top on the top edge. The top
    // must be above zero even when all counters are 0.
    auto y_of = [&](double v) { return f.bottom - v / axis.top * (f.bottom - f.top); };

    // The grid and the value axis's labels.
    svg += "<g stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
    for (const Tick& t : axis.ticks)
      svg += concat({"<line x1=\"", number(f.left), "\" y1=\"", number(y_of(t.value)), "\" x2=\"", number(f.right),
                     "\" y2=\"", number(y_of(t.value)), "\"/>\n"});
    for (const Tick& t : times)
      svg += concat({"<line x1=\"", number(x_of(t.value)), "\" y1=\"", number(f.top), "\" x2=\"",
                     number(x_of(t.value)), "\" y2=\"", number(f.bottom), "\"/>\n"});
    svg += "</g>\n<g text-anchor=\"end\" fill=\"#333333\">\n";
    for (const Tick& t : axis.ticks)
      svg += concat({"<text x=\"", number(f.left - 6), "\" y=\"", number(y_of(t.value) + 4), "\">", escaped(t.label),
                     "</text>\n"});
    svg += "</g>\n";
    // Moving first and turning second rotates the label about its own anchor, which centres it on
    // the panel's height.
    svg += concat({"<text transform=\"translate(16 ", number((f.top + f.bottom) / 2), ") rotate(-90)\" text-anchor=\"middle\" fill=\"#333333\">",
                   escaped(panel.label), "</text>\n"});
    svg += concat({"<rect x=\"", number(f.left), "\" y=\"", number(f.top), "\" width=\"", number(f.right - f.left),
                   "\" height=\"", number(f.bottom - f.top), "\" fill=\"none\" stroke=\"#999999\"/>\n"});

    // One path per series; a bucket with no record starts a new stretch.
    for (const ChartSeries& series : panel.series) {
      const std::size_t c = colour++ % std::size(colours);
      std::string d;
      std::int64_t previous = 0;
      for (std::size_t i = 0; i < span.buckets.size(); ++i) {
        const BucketSums& b = span.buckets[i];
        // Buckets are joined only when they are exactly one width apart. With width 3600, starts
        // 0, 3600 and 10800 give M, L, M: the line breaks instead of running across the gap.
        const bool joined = i > 0 && b.start - previous == span.width;
        // The point sits at the middle of the bucket's time, half a width after its start.
        d += concat({joined ? "L" : "M", number(x_of(static_cast<double>(b.start) + span.width / 2.0)), " ",
                     number(y_of(static_cast<double>(b.counters[position(series.counter)])))});
        // In the example above, the bucket at 10800 is alone if none starts at 14400. A bare move
        // would paint nothing.
        const bool alone = !joined && (i + 1 == span.buckets.size() || span.buckets[i + 1].start - b.start != span.width);
        if (alone) d += "h0";  // a point with no neighbour: a dot, by the round cap
        previous = b.start;
      }
      // Dense paths lose their dashes while the legend keeps them, so colour alone tells the lines
      // apart there.
      svg += concat({"<path fill=\"none\" stroke=\"", colours[c], "\" stroke-width=\"", line_width,
                     "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"",
                     *dashes[c] && !dense ? concat({" stroke-dasharray=\"", dashes[c], "\""}) : "", " d=\"", d, "\"/>\n"});
    }
    panel_top = f.bottom + panel_gap;
  }

  // The time axis under the last panel.
  svg += "<g text-anchor=\"middle\" fill=\"#333333\">\n";
  // The weighted heights and the gaps add up to `bottom`, so these labels sit just under the last
  // panel.
  for (const Tick& t : times)
    svg += concat({"<text x=\"", number(x_of(t.value)), "\" y=\"", number(bottom + 18), "\">", escaped(t.label),
                   "</text>\n"});
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace airtally
