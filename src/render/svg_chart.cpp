#include "render/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/chart_axes.h"
#include "render/svg_number.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// Colours that stay apart for colour-blind readers (Okabe and Ito). No
// line is told from another by a dash pattern alone: at small sizes and
// with many points the patterns blur into one another.
// An eighth, Tol's wine, for the chart with the most lines.
constexpr const char* colours[] = {"#0072B2", "#E69F00", "#009E73", "#D55E00",
                                   "#CC79A7", "#56B4E9", "#000000", "#882255"};
// The same on the dark background: lighter where the light colour is dark,
// in the same order, each of 4.5:1 contrast or more against it.
constexpr const char* dark_colours[] = {"#4BA3E3", "#E69F00", "#1FC99B", "#FF7A33",
                                        "#E59BC6", "#A3D8F5", "#F0F0F0", "#B98CFF"};
static_assert(std::size(colours) == std::size(dark_colours));

// The chart's own style: nothing in the light scheme, which the
// attributes draw, and the dark scheme after the reader's setting, as
// report's pages have it, whether the chart is shown in a page or alone.
// Each series' line and legend mark has its class ("s0"), its dots' group
// another ("d0").
std::string dark_style() {
  std::string css =
      "<style>\n@media (prefers-color-scheme: dark) {\n"
      ".paper { fill: #15171a; }\ntext { fill: #e6e6e6; }\ntext.muted { fill: #a3a3a3; }\n"
      ".grid { stroke: #3a3f45; }\n";
  for (std::size_t i = 0; i < std::size(dark_colours); ++i) {
    const std::string n = std::to_string(i);
    css += concat({".s", n, " { stroke: ", dark_colours[i], "; } .d", n, " { fill: ", dark_colours[i], "; }\n"});
  }
  return css + "}\n</style>\n";
}

// How far apart two lines may run and still be one line to the eye: two
// hundredths of their panel's scale, three pixels at most on the tallest.
constexpr double coinciding = 0.02;

// At most this many points in a line (20 pixels apart or more at the usual
// width), and every point gets a marker.
constexpr std::size_t marked_points = 50;

struct Frame {
  double left, right, top, bottom;  // the plot area of a panel
};

// The SVG text, made by appending into room kept ahead: numbers are
// written in place, with no string made per number or per point.
class SvgText {
 public:
  SvgText() : text_(64 * 1024, '\0') {}
  SvgText& operator<<(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  SvgText& operator<<(double value) {
    used_ = static_cast<std::size_t>(put_svg_number(room(24), value) - text_.data());
    return *this;
  }
  // Text escaped for XML.
  SvgText& escaped(std::string_view text) {
    std::string out;
    append_xml_text(out, text);
    return *this << out;
  }
  std::string finish() {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  // Room for `size` more characters after the text so far.
  char* room(std::size_t size) {
    if (text_.size() - used_ < size) text_.resize(std::max(2 * text_.size(), used_ + size));
    return text_.data() + used_;
  }

  std::string text_;
  std::size_t used_ = 0;
};

// The lowest and highest value of `panel`'s series over the buckets, each
// bucket's times its `scales`.
std::pair<double, double> value_range(const ChartPanel& panel, const ChartSpan& span,
                                      const std::vector<double>& scales) {
  double low = 0, high = 0;
  for (const ChartSeries& series : panel.series)
    for (std::size_t i = 0; i < span.buckets.size(); ++i) {
      const double v = series.value(span.buckets[i]) * scales[i];
      low = std::min(low, v);
      high = std::max(high, v);
    }
  return {low, high};
}

// The widest gap between `a` and `b` over the buckets, as drawn.
double widest_gap(const ChartSeries& a, const ChartSeries& b, const ChartSpan& span,
                  const std::vector<double>& scales) {
  double gap = 0;
  for (std::size_t i = 0; i < span.buckets.size(); ++i)
    gap = std::max(gap, std::abs(a.value(span.buckets[i]) - b.value(span.buckets[i])) * scales[i]);
  return gap;
}

}  // namespace

std::string render_svg(const ChartSpec& spec, const ChartSpan& span) {
  const double w = spec.width, h = spec.height;
  const double left = 80, right = w - 24, panel_gap = 28, bottom = h - 36, row_height = 18;

  // Each panel's value axis, and for each series the later one of its panel
  // that covers it, if any.
  std::vector<ValueAxis> axes;
  struct Cover {
    const ChartSeries* over = nullptr;  // the line drawn over it
    double percent = 0;                 // the widest gap, in whole per cents of the scale
  };
  std::vector<std::vector<Cover>> covered_by;
  // What each bucket's sums are multiplied by in each panel: to its rate.
  std::vector<std::vector<double>> panel_scales;
  for (const ChartPanel& panel : spec.panels) {
    std::vector<double>& scales = panel_scales.emplace_back(span.buckets.size());
    for (std::size_t i = 0; i < scales.size(); ++i) scales[i] = panel.per / span.covered(i);
    const auto [low, high] = value_range(panel, span, scales);
    axes.push_back(value_axis(low, high, panel.unit));
    const double near = coinciding * (axes.back().top - axes.back().bottom);
    std::vector<Cover>& covers = covered_by.emplace_back(panel.series.size());
    for (std::size_t i = 0; i < panel.series.size(); ++i)
      for (std::size_t j = i + 1; j < panel.series.size() && covers[i].over == nullptr; ++j)
        if (const double gap = widest_gap(panel.series[i], panel.series[j], span, scales); gap <= near)
          covers[i] = {&panel.series[j], std::max(1.0, std::ceil(100 * gap / (axes.back().top - axes.back().bottom)))};
  }

  // The legend: every series once, in rows as wide as the chart, each by
  // its colour; a covered one names the line over it.
  struct LegendItem {
    std::string text;
    std::size_t colour;
    double x, y;
  };
  std::vector<LegendItem> legend;
  double x = left, y = 60;
  for (std::size_t p = 0; p < spec.panels.size(); ++p)
    for (std::size_t i = 0; i < spec.panels[p].series.size(); ++i) {
      const ChartSeries& series = spec.panels[p].series[i];
      std::string text = series.name;
      if (const Cover& cover = covered_by[p][i]; cover.over != nullptr)
        text += concat({" (= ", cover.over->name, " within ", svg_number(cover.percent), "%)"});
      const double width = 40 + 7.0 * static_cast<double>(text.size());
      if (x > left && x + width - 12 > right) {
        x = left;
        y += row_height;
      }
      legend.push_back({std::move(text), series.colour, x, y});
      x += width;
    }
  const double top = 84 + (y - 60);

  SvgText svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
      << " " << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<title>";
  svg.escaped(spec.title) << "</title>\n";
  svg << dark_style();
  svg << "<rect class=\"paper\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">";
  svg.escaped(spec.title) << "</text>\n";
  svg << "<text class=\"muted\" x=\"" << left << "\" y=\"42\" fill=\"#555555\">";
  svg.escaped(spec.subtitle) << "</text>\n";
  for (const LegendItem& item : legend) {
    const std::size_t c = item.colour % std::size(colours);
    svg << "<line class=\"s" << std::to_string(c) << "\" x1=\"" << item.x << "\" y1=\"" << item.y << "\" x2=\""
        << item.x + 22 << "\" y2=\"" << item.y << "\" stroke=\"" << colours[c] << "\" stroke-width=\"4\"/>\n";
    svg << "<text x=\"" << item.x + 28 << "\" y=\"" << item.y + 4 << "\">";
    svg.escaped(item.text) << "</text>\n";
  }

  const bool dense = span.buckets.size() > 400;
  const double line_width = dense ? 1 : 1.6;
  const bool marked = span.buckets.size() <= marked_points;
  const double first = static_cast<double>(span.buckets.front().start);
  const double last = static_cast<double>(span.end(span.buckets.size() - 1));
  const double x_scale = (right - left) / (last - first);
  auto x_of = [&](double t) { return left + (t - first) * x_scale; };

  double weights = 0;
  for (const ChartPanel& panel : spec.panels) weights += panel.weight;
  const double room = bottom - top - panel_gap * static_cast<double>(spec.panels.size() - 1);
  double panel_top = top;
  const std::vector<Tick> times = time_ticks(span.buckets.front().start, span.end(span.buckets.size() - 1), span.zone);
  std::vector<double> xs(span.buckets.size());
  for (std::size_t i = 0; i < span.buckets.size(); ++i)
    xs[i] = x_of(static_cast<double>(span.buckets[i].start) +
                 static_cast<double>(span.end(i) - span.buckets[i].start) / 2.0);
  for (std::size_t p = 0; p < spec.panels.size(); ++p) {
    const ChartPanel& panel = spec.panels[p];
    const std::vector<double>& scales = panel_scales[p];
    const Frame f{left, right, panel_top, panel_top + room * panel.weight / weights};
    const ValueAxis& axis = axes[p];
    const double y_scale = (f.bottom - f.top) / (axis.top - axis.bottom);
    auto y_of = [&](double v) { return f.bottom - (v - axis.bottom) * y_scale; };

    // The grid (zero darker when the axis goes below it) and the value
    // axis's labels.
    svg << "<g class=\"grid\" stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
    for (const Tick& t : axis.ticks)
      svg << "<line x1=\"" << f.left << "\" y1=\"" << y_of(t.value) << "\" x2=\"" << f.right << "\" y2=\""
          << y_of(t.value) << (t.value == 0 && axis.bottom < 0 ? "\" stroke=\"#999999" : "") << "\"/>\n";
    for (const Tick& t : times)
      svg << "<line x1=\"" << x_of(t.value) << "\" y1=\"" << f.top << "\" x2=\"" << x_of(t.value) << "\" y2=\""
          << f.bottom << "\"/>\n";
    svg << "</g>\n<g text-anchor=\"end\" fill=\"#333333\">\n";
    for (const Tick& t : axis.ticks) {
      svg << "<text x=\"" << f.left - 6 << "\" y=\"" << y_of(t.value) + 4 << "\">";
      svg.escaped(t.label) << "</text>\n";
    }
    svg << "</g>\n";
    svg << "<text transform=\"translate(16 " << (f.top + f.bottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\" fill=\"#333333\">";
    svg.escaped(panel.label + (panel.per == 1 ? " per second" : " per minute")) << "</text>\n";
    svg << "<rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << f.right - f.left << "\" height=\""
        << f.bottom - f.top << "\" fill=\"none\" stroke=\"#999999\"/>\n";

    // One path per series, opaque, each over the ones before it; time with
    // no record where one was due (an empty bucket at the records' width)
    // starts a new stretch, never a fall to 0. A line that covers another
    // is drawn wider, so that the one under it shows only where the two
    // part. A point with no neighbour, or every point of a sparse chart,
    // gets a dot of its own.
    for (const ChartSeries& series : panel.series) {
      const std::size_t c = series.colour % std::size(colours);
      const bool covers = std::any_of(covered_by[p].begin(), covered_by[p].end(),
                                      [&](const Cover& cover) { return cover.over == &series; });
      svg << "<path class=\"s" << std::to_string(c) << "\" fill=\"none\" stroke=\"" << colours[c]
          << "\" stroke-width=\"" << (covers ? 2 * line_width : line_width)
          << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"";
      std::size_t alone_points = 0;
      for (std::size_t i = 0; i < span.buckets.size(); ++i) {
        const bool joined = span.joined(i);
        const bool alone = !joined && (i + 1 == span.buckets.size() || !span.joined(i + 1));
        alone_points += alone;
        svg << (joined ? "L" : "M") << xs[i] << " " << y_of(series.value(span.buckets[i]) * scales[i]);
      }
      svg << "\"/>\n";
      if (!marked && alone_points == 0) continue;
      svg << "<g class=\"d" << std::to_string(c) << "\" fill=\"" << colours[c] << "\">\n";
      for (std::size_t i = 0; i < span.buckets.size(); ++i) {
        const bool alone = !span.joined(i) && (i + 1 == span.buckets.size() || !span.joined(i + 1));
        if (marked || alone)
          svg << "<circle cx=\"" << xs[i] << "\" cy=\"" << y_of(series.value(span.buckets[i]) * scales[i])
              << "\" r=\"3.5\"/>\n";
      }
      svg << "</g>\n";
    }
    panel_top = f.bottom + panel_gap;
  }

  // The time axis under the last panel.
  svg << "<g text-anchor=\"middle\" fill=\"#333333\">\n";
  for (const Tick& t : times) {
    svg << "<text x=\"" << x_of(t.value) << "\" y=\"" << bottom + 18 << "\">";
    svg.escaped(t.label) << "</text>\n";
  }
  svg << "</g>\n</svg>\n";
  return svg.finish();
}

}  // namespace airtally
