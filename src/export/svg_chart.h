// The chart as one self-contained SVG: a title, panels of lines over one
// time axis, a legend and a light grid; no script, no external file.
#pragma once

#include <string>
#include <vector>

#include "export/time_buckets.h"

namespace airtally {

// One line: its name in the legend and the counter it draws.
struct ChartSeries {
  std::string name;
  Counter counter = Counter::fill_cmds;
};

// A panel of lines that share a value axis.
struct ChartPanel {
  std::string label;  // the value axis's name
  std::vector<ChartSeries> series;
  double weight = 1;  // its share of the height
};

struct ChartSpec {
  std::string title;
  std::string subtitle;
  std::vector<ChartPanel> panels;
  int width = 1200;
  int height = 500;
};

// The SVG text of the chart of `span`'s buckets. A bucket with no record
// leaves a gap in every line.
std::string render_svg(const ChartSpec& spec, const ChartSpan& span);

}  // namespace airtally
