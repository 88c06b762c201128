// The chart as one self-contained SVG: a title, panels of lines over one
// time axis, a legend and a light grid, dark when the reader's system asks
// for it (an inline style); no script, no external file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/time_buckets.h"

namespace airtally {

// One line: its name in the legend and the counter it draws, or the
// difference of two (requested less transmitted), which may fall below 0.
struct ChartSeries {
  std::string name;
  Counter counter = Counter::fill_cmds;
  std::optional<Counter> less;  // taken from `counter` when set
  std::size_t colour = 0;       // its place in the palette, the same in every chart of its group

  // The series' value in one bucket.
  double value(const BucketSums& b) const {
    const std::uint64_t taken = less ? b.counters[position(*less)] : 0;
    const std::uint64_t of = b.counters[position(counter)];
    return of >= taken ? static_cast<double>(of - taken) : -static_cast<double>(taken - of);
  }
};

// A panel of lines that share a value axis.
struct ChartPanel {
  std::string label;  // the value axis's name, to which the rate's unit is added ("bytes per second")
  std::vector<ChartSeries> series;
  double weight = 1;           // its share of the height
  std::uint32_t per = 60;      // the seconds of its rate: 1 for bytes per second, 60 for counts per minute
  std::string_view unit = {};  // the unit its ticks name after the number ("B": "2.5 MB"), none for counts
};

struct ChartSpec {
  std::string title;
  std::string subtitle;
  std::vector<ChartPanel> panels;
  int width = 1200;
  int height = 500;
};

// The SVG text of the chart of `span`'s buckets, each drawn as a rate: its
// sums over the seconds its records cover (ChartSpan::covered) in its
// panel's unit of time, the same whatever the buckets' width, which each
// value axis names ("bytes per second"); the ticks on the span's zone's
// clock. Time with no
// record where the records' usual interval says one was due leaves a gap in
// every line (a new subpath); where the points are few, or one stands
// alone, each is marked by a dot that shows at any size. A line that
// another of its panel, drawn after it, covers (they part nowhere by more
// than 2% of the panel's scale) says so in the legend, with the widest gap
// in whole per cents of the scale ("Requested (= Transmitted within 2%)"),
// and the covering line is drawn wider over it, so that no mix of the two
// colours shows.
std::string render_svg(const ChartSpec& spec, const ChartSpan& span);

}  // namespace airtally
