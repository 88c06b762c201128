#include "render/svg_chart.h"

#include <algorithm>
#include <cstring>

#include "render/chart_axes.h"
#include "render/svg_number.h"
#include "text/duration_text.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// Colours that stay apart for colour-blind readers (Okabe and Ito). No
// line is told from another by a dash pattern alone: at small sizes and
// with many points the patterns blur into one another.
// An eighth, Tol's wine, for the chart with the most lines.
constexpr const char* colours[] = {"#0072B2", "#E69F00", "#009E73", "#D55E00",
                                   "#CC79A7", "#56B4E9", "#000000", "#882255"};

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

// The lowest and highest value of `panel`'s series over the buckets.
std::pair<double, double> value_range(const ChartPanel& panel, const ChartSpan& span) {
  double low = 0, high = 0;
  for (const ChartSeries& series : panel.series)
    for (const BucketSums& b : span.buckets) {
      const double v = series.value(b);
      low = std::min(low, v);
      high = std::max(high, v);
    }
  return {low, high};
}

}  // namespace

std::string render_svg(const ChartSpec& spec, const ChartSpan& span) {
  const double w = spec.width, h = spec.height;
  const double left = 80, right = w - 24, top = 84, bottom = h - 36, panel_gap = 28;
  SvgText svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
      << " " << h << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<title>";
  svg.escaped(spec.title) << "</title>\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg << "<text x=\"" << left << "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">";
  svg.escaped(spec.title) << "</text>\n";
  svg << "<text x=\"" << left << "\" y=\"42\" fill=\"#555555\">";
  svg.escaped(spec.subtitle) << "</text>\n";

  // The legend: every series once, in one row, each by its colour.
  double x = left;
  std::size_t colour = 0;
  for (const ChartPanel& panel : spec.panels)
    for (const ChartSeries& series : panel.series) {
      const char* c = colours[colour++ % std::size(colours)];
      svg << "<line x1=\"" << x << "\" y1=\"60\" x2=\"" << x + 22 << "\" y2=\"60\" stroke=\"" << c
          << "\" stroke-width=\"4\"/>\n";
      svg << "<text x=\"" << x + 28 << "\" y=\"64\">";
      svg.escaped(series.name) << "</text>\n";
      x += 40 + 7.0 * static_cast<double>(series.name.size());
    }

  const bool dense = span.buckets.size() > 400;
  const double line_width = dense ? 1 : 1.6;
  const bool marked = span.buckets.size() <= marked_points;
  const double first = static_cast<double>(span.buckets.front().start);
  const double last = static_cast<double>(span.buckets.back().start + span.width);
  const double x_scale = (right - left) / (last - first);
  auto x_of = [&](double t) { return left + (t - first) * x_scale; };
  std::string per_point = " ";
  per_point += per_point_text(span.width);

  double weights = 0;
  for (const ChartPanel& panel : spec.panels) weights += panel.weight;
  const double room = bottom - top - panel_gap * static_cast<double>(spec.panels.size() - 1);
  double panel_top = top;
  colour = 0;
  const std::vector<Tick> times = time_ticks(span.buckets.front().start, span.buckets.back().start + span.width);
  std::vector<double> xs(span.buckets.size());
  for (std::size_t i = 0; i < span.buckets.size(); ++i)
    xs[i] = x_of(static_cast<double>(span.buckets[i].start) + span.width / 2.0);
  for (const ChartPanel& panel : spec.panels) {
    const Frame f{left, right, panel_top, panel_top + room * panel.weight / weights};
    const auto [low, high] = value_range(panel, span);
    const ValueAxis axis = value_axis(low, high);
    const double y_scale = (f.bottom - f.top) / (axis.top - axis.bottom);
    auto y_of = [&](double v) { return f.bottom - (v - axis.bottom) * y_scale; };

    // The grid (zero darker when the axis goes below it) and the value
    // axis's labels.
    svg << "<g stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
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
    svg.escaped(panel.label + per_point) << "</text>\n";
    svg << "<rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << f.right - f.left << "\" height=\""
        << f.bottom - f.top << "\" fill=\"none\" stroke=\"#999999\"/>\n";

    // One path per series; time with no record where one was due (an empty
    // bucket at the records' width) starts a new stretch, never a fall to 0.
    // A point with no neighbour, or every point of a sparse chart, gets a
    // dot of its own.
    for (const ChartSeries& series : panel.series) {
      const char* c = colours[colour++ % std::size(colours)];
      svg << "<path fill=\"none\" stroke=\"" << c << "\" stroke-width=\"" << line_width
          << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"";
      std::size_t alone_points = 0;
      for (std::size_t i = 0; i < span.buckets.size(); ++i) {
        const bool joined = span.joined(i);
        const bool alone = !joined && (i + 1 == span.buckets.size() || !span.joined(i + 1));
        alone_points += alone;
        svg << (joined ? "L" : "M") << xs[i] << " " << y_of(series.value(span.buckets[i]));
      }
      svg << "\"/>\n";
      if (!marked && alone_points == 0) continue;
      svg << "<g fill=\"" << c << "\">\n";
      for (std::size_t i = 0; i < span.buckets.size(); ++i) {
        const bool alone = !span.joined(i) && (i + 1 == span.buckets.size() || !span.joined(i + 1));
        if (marked || alone)
          svg << "<circle cx=\"" << xs[i] << "\" cy=\"" << y_of(series.value(span.buckets[i])) << "\" r=\"3.5\"/>\n";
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
