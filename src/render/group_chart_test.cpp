// A page's charts: plot's buckets merged to fewer points, the sums kept.
#include "render/group_chart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log/log_record.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

constexpr std::int64_t may_14 = 705801600;

// `count` buckets of `width` from `start`, each holding one record whose
// requested bytes are its index.
ChartSpan buckets(std::int64_t start, std::uint32_t width, std::size_t count) {
  ChartSpan span;
  span.width = width;
  for (std::size_t i = 0; i < count; ++i) {
    BucketSums b;
    b.start = start + static_cast<std::int64_t>(i) * width;
    b.records = 1;
    b.counters[position(Counter::bytes_requested)] = i;
    span.buckets.push_back(b);
  }
  return span;
}

TEST(GroupChart, CoarserSpansKeepTheSumsInFewerPoints) {
  struct Case {
    std::uint32_t width;
    std::size_t count;
    std::uint32_t merged;  // the width expected
  } cases[] = {
      {60, 1440, 300},         // a day of minutes: 5 minutes
      {3600, 24 * 31, 10800},  // a month of hours: 3 hours
      {3600, 24 * 90, 86400},  // more than 60 days: a day at least, as plot draws it
      {60, 400, 60},           // few enough already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const ChartSpan merged = coarser_span(buckets(may_14, c.width, c.count), 400);
    EXPECT_EQ(merged.width, c.merged);
    EXPECT_LE(merged.buckets.size(), 400u);
    std::uint64_t records = 0, bytes = 0;
    for (const BucketSums& b : merged.buckets) {
      EXPECT_EQ(b.start % c.merged, 0);
      records += b.records;
      bytes += b.counters[position(Counter::bytes_requested)];
    }
    EXPECT_EQ(records, c.count);
    EXPECT_EQ(bytes, c.count * (c.count - 1) / 2);
  }
}

TEST(GroupChart, TheTitleAndSubtitleSayWhatIsDrawn) {
  const ChartSpan span = buckets(may_14, 900, 96);
  const ChartSpec spec = group_chart(CounterGroup::bytes, true, span, "day.kx", 96);
  EXPECT_EQ(spec.title, "Bytes, 1992-05-14 00:00 to 1992-05-15 00:00 UTC");
  EXPECT_EQ(spec.subtitle, "day.kx: 96 records, 15 min per point, rates over the time the records cover");
  EXPECT_EQ(group_chart(CounterGroup::bytes, true, span, "day.kx", 1).subtitle,
            "day.kx: 1 record, 15 min per point, rates over the time the records cover");
  // Counts grouped as the tables group them.
  EXPECT_EQ(group_chart(CounterGroup::bytes, true, span, "1,200 logs", 1041117).subtitle,
            "1,200 logs: 1,041,117 records, 15 min per point, rates over the time the records cover");
}

// A page's charts: three years of hours merged to weeks, whose first and
// last run past the days with records; the title names those days, or the
// part of them within the range the page covers.
TEST(GroupChart, APagesChartsAreMergedAndTitledByTheDaysWithRecordsInItsRange) {
  constexpr std::int64_t day = 86400;
  const std::size_t hours = 3 * 365 * 24;
  const ChartSpan span = buckets(may_14 + 2 * day + 10 * 3600, 3600, hours);  // from Saturday 10:00
  const TimeSpan days{may_14 + 2 * day, may_14 + 1098 * day};
  struct Case {
    TimeSpan range;
    TimeSpan shown;
    const char* title;
  } cases[] = {
      {{0, std::int64_t{1} << 32}, days, "Bytes, 1992-05-16 00:00 to 1995-05-17 00:00 UTC"},
      {{may_14 + 100 * day, may_14 + 200 * day},
       {may_14 + 100 * day, may_14 + 200 * day},
       "Bytes, 1992-08-22 00:00 to 1992-11-30 00:00 UTC"},
      {{0, may_14 + 500 * day}, {days.start, may_14 + 500 * day}, "Bytes, 1992-05-16 00:00 to 1993-09-26 00:00 UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const GroupCharts charts = page_charts(span, true, "3 logs", days, c.range);
    EXPECT_LE(charts.span.buckets.size(), site_chart_points);
    EXPECT_GE(charts.span.width, 7 * day);
    EXPECT_LT(charts.span.buckets.front().start, days.start);
    EXPECT_GT(charts.span.end(charts.span.buckets.size() - 1), days.end);
    EXPECT_EQ(charts.records, hours);
    ASSERT_TRUE(charts.shown);
    EXPECT_EQ(*charts.shown, c.shown);
    EXPECT_NE(charts.svg(CounterGroup::bytes).find(concat({"<title>", c.title, "</title>"})), std::string::npos);
  }
  // plot's chart keeps the buckets its options chose, however many, and
  // its title their bounds.
  const GroupCharts plotted = plot_charts(buckets(may_14, 900, 2000), false, "day.kx");
  EXPECT_EQ(plotted.span.buckets.size(), 2000u);
  EXPECT_EQ(plotted.records, 2000u);
  EXPECT_FALSE(plotted.shown);
  EXPECT_NE(
      plotted.svg(CounterGroup::commands).find("<title>Commands, 1992-05-14 00:00 to 1992-06-03 20:00 UTC</title>"),
      std::string::npos);
}

// The bytes not sent: requested less transmitted, then the reasons,
// overwritten and too old only with a current log; the bytes lost to Fopen
// and PFH errors in a panel of their own, on a scale the larger reasons do
// not set. A line keeps its colour with or without a current log.
TEST(GroupChart, SmallSeriesHaveAPanelAndEveryLineItsColour) {
  const auto names = [](const ChartPanel& panel) {
    std::vector<std::string> out;
    for (const ChartSeries& s : panel.series) out.push_back(s.name);
    return out;
  };
  const ChartSpec current = chart_spec(CounterGroup::bytes, true);
  const ChartSpec early = chart_spec(CounterGroup::bytes, false);
  ASSERT_EQ(current.panels.size(), 3u);
  ASSERT_EQ(early.panels.size(), 3u);
  EXPECT_EQ(names(current.panels[1]),
            (std::vector<std::string>{"Requested \u2212 transmitted", "Ended", "Overwritten", "Too old"}));
  EXPECT_EQ(names(early.panels[1]), (std::vector<std::string>{"Requested \u2212 transmitted", "Ended"}));
  EXPECT_EQ(current.panels[2].label, "error bytes");
  EXPECT_EQ(names(current.panels[2]), (std::vector<std::string>{"Fopen error", "PFH error"}));
  EXPECT_EQ(names(early.panels[2]), names(current.panels[2]));
  EXPECT_GT(current.height, ChartSpec{}.height) << "room for a third panel's axis";

  std::map<std::string, std::size_t> colour_of;
  std::set<std::size_t> colours;
  for (const ChartPanel& panel : current.panels)
    for (const ChartSeries& s : panel.series) {
      colour_of[s.name] = s.colour;
      EXPECT_TRUE(colours.insert(s.colour).second) << s.name << " shares a colour";
    }
  for (const ChartPanel& panel : early.panels)
    for (const ChartSeries& s : panel.series) EXPECT_EQ(s.colour, colour_of.at(s.name)) << s.name;
  // The other groups keep their panels.
  EXPECT_EQ(chart_spec(CounterGroup::commands, true).panels.size(), 2u);
  EXPECT_EQ(chart_spec(CounterGroup::directories, true).panels.size(), 2u);
}

// The first panel of a chart as drawn: its axis's name, its ticks' labels
// and the heights of its first line's points.
struct FirstPanel {
  std::string axis;
  std::vector<std::string> ticks;
  std::set<std::string> heights;
};

FirstPanel first_panel(const std::string& svg) {
  FirstPanel panel;
  const std::size_t ticks = svg.find("<g text-anchor=\"end\"");
  const std::size_t ticks_end = svg.find("</g>", ticks);
  for (std::size_t at = svg.find("\">", svg.find("<text", ticks)); at < ticks_end;
       at = svg.find("\">", svg.find("<text", at))) {
    panel.ticks.push_back(svg.substr(at + 2, svg.find("</text>", at) - at - 2));
    if (svg.find("<text", at) > ticks_end) break;
  }
  const std::size_t axis = svg.find('>', svg.find("rotate(-90)")) + 1;
  panel.axis = svg.substr(axis, svg.find("</text>", axis) - axis);
  const std::size_t d = svg.find(" d=\"", svg.find("<path")) + 4;
  const std::string path = svg.substr(d, svg.find('"', d) - d);
  // "M x y L x y ...": every second number after a letter is a height.
  for (std::size_t at = path.find_first_of("ML"); at != std::string::npos; at = path.find_first_of("ML", at + 1)) {
    const std::size_t y = path.find(' ', at) + 1;
    panel.heights.insert(path.substr(y, path.find_first_of("ML", y) - y));
  }
  return panel;
}

// A steady log draws one rate at every zoom: five-minute records of 3 MB
// each are 10 kB a second in buckets of 5 min, 3 h, a day and a week,
// under one axis name and the same ticks, every point at one height; with
// a day missing, the buckets around it draw the rate over the time their
// records cover, the same again.
TEST(GroupChart, ASteadyRateReadsTheSameAtEveryZoom) {
  constexpr LogTime monday = 705542400;  // 1992-05-11
  constexpr std::uint32_t day = 86400;
  for (const bool hole : {false, true}) {
    std::vector<LogTime> times;
    for (LogTime t = monday + 3600; t < monday + 21 * day - 7200; t += 300)
      if (!hole || t < monday + 9 * day || t >= monday + 10 * day) times.push_back(t);
    CounterBlock counters;
    counters[Counter::bytes_requested] = 3000000;
    counters[Counter::bytes_transmitted] = 3000000;
    counters[Counter::fill_cmds] = 30;
    const RecordBuffer body = encode_counter_block(counters);
    std::vector<FirstPanel> bytes, commands;
    for (const std::uint32_t width : {300u, 3 * 3600u, day, 7 * day}) {
      SCOPED_TRACE(testing::Message() << (hole ? "with a hole, " : "") << width << " s buckets");
      TimeBuckets buckets(width);
      for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0) buckets.note_gap(times[i - 1], times[i]);
        ASSERT_TRUE(buckets.add(times[i], body, LogGeneration::current));
      }
      const GroupCharts charts = plot_charts(chart_span(buckets, width), true, "steady.kx");
      bytes.push_back(first_panel(charts.svg(CounterGroup::bytes)));
      commands.push_back(first_panel(charts.svg(CounterGroup::commands)));
      EXPECT_EQ(bytes.back().heights.size(), 1u);
      EXPECT_EQ(commands.back().heights.size(), 1u);
    }
    EXPECT_EQ(bytes.front().axis, "bytes per second");
    EXPECT_EQ(bytes.front().ticks, (std::vector<std::string>{"0 B", "2 kB", "4 kB", "6 kB", "8 kB", "10 kB"}));
    EXPECT_EQ(commands.front().axis, "commands per minute");
    for (const auto& [drawn, first] : {std::pair{&bytes, bytes.front()}, std::pair{&commands, commands.front()}})
      for (const FirstPanel& panel : *drawn) {
        EXPECT_EQ(panel.axis, first.axis);
        EXPECT_EQ(panel.ticks, first.ticks);
        EXPECT_EQ(panel.heights, first.heights);
      }
  }
}

}  // namespace
}  // namespace airtally
