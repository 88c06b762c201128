// The chart's SVG as a reader sees it: every line in its legend's colour,
// two lines that run together said to in the legend, and a dark scheme of
// its own after the reader's setting.
#include "render/svg_chart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace airtally {
namespace {

// An hour of minutes: requested bytes 1000 a minute, transmitted less by
// `gap` in every other minute.
ChartSpan hour(std::uint64_t gap) {
  ChartSpan span;
  span.width = 60;
  for (std::int64_t i = 0; i < 60; ++i) {
    BucketSums b;
    b.start = 705801600 + i * 60;
    b.records = 1;
    b.counters[position(Counter::bytes_requested)] = 1000;
    b.counters[position(Counter::bytes_transmitted)] = 1000 - (i % 2 == 0 ? gap : 0);
    span.buckets.push_back(b);
  }
  return span;
}

ChartSpec two_lines() {
  ChartSpec spec;
  spec.title = "Bytes";
  spec.panels.push_back({"bytes",
                         {{"Requested", Counter::bytes_requested, std::nullopt, 0},
                          {"Transmitted", Counter::bytes_transmitted, std::nullopt, 1}}});
  return spec;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The value axis of these runs from 0 to 1000: 2% of it is 20.
TEST(SvgChart, LinesThatRunTogetherSaySoAndTheLaterIsDrawnOver) {
  const struct {
    std::uint64_t gap;
    const char* legend;  // the first line's legend text
    bool wider;          // the second line drawn wider over the first
  } cases[] = {
      {0, ">Requested (= Transmitted within 1%)<", true},
      {15, ">Requested (= Transmitted within 2%)<", true},
      {20, ">Requested (= Transmitted within 2%)<", true},
      {21, ">Requested<", false},
      {400, ">Requested<", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    const std::string svg = render_svg(two_lines(), hour(c.gap));
    EXPECT_NE(svg.find(c.legend), std::string::npos);
    EXPECT_EQ(occurrences(svg, "within "), c.wider ? 1u : 0u);
    // Opaque lines, each in its legend's colour (light and dark).
    EXPECT_EQ(svg.find("opacity"), std::string::npos);
    EXPECT_NE(svg.find("<line class=\"s0\" x1=\"80\" y1=\"60\" x2=\"102\" y2=\"60\" stroke=\"#0072B2\""),
              std::string::npos);
    EXPECT_NE(svg.find("<path class=\"s0\" fill=\"none\" stroke=\"#0072B2\" stroke-width=\"1.6\""), std::string::npos);
    EXPECT_NE(svg.find(std::string("<path class=\"s1\" fill=\"none\" stroke=\"#E69F00\" stroke-width=\"") +
                       (c.wider ? "3.2" : "1.6") + "\""),
              std::string::npos);
    // The later line is drawn after, over the earlier.
    EXPECT_LT(svg.find("<path class=\"s0\""), svg.find("<path class=\"s1\""));
  }
}

// The chart follows the reader's light or dark setting by itself, shown
// in a page or alone: background, text, grid and every series' colour.
TEST(SvgChart, TheDarkSchemeIsInTheChartsOwnStyle) {
  const std::string svg = render_svg(two_lines(), hour(400));
  const std::size_t style = svg.find("<style>\n@media (prefers-color-scheme: dark) {\n");
  ASSERT_NE(style, std::string::npos);
  const std::string css = svg.substr(style, svg.find("</style>") - style);
  for (const char* rule : {".paper { fill: #15171a; }", "text { fill: #e6e6e6; }", ".grid { stroke: #3a3f45; }",
                           ".s0 { stroke: #4BA3E3; }", ".d0 { fill: #4BA3E3; }", ".s7 { stroke: #B98CFF; }"})
    EXPECT_NE(css.find(rule), std::string::npos) << rule;
  EXPECT_NE(svg.find("<rect class=\"paper\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<g class=\"grid\""), std::string::npos);
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("@import"), std::string::npos);
  EXPECT_EQ(svg.find("url("), std::string::npos);
}

// A long legend runs onto a second row, and the panels start under it.
TEST(SvgChart, ALongLegendWraps) {
  ChartSpec spec = two_lines();
  for (std::size_t i = 0; i < 8; ++i)
    spec.panels[0].series.push_back(
        {"A rather long series name " + std::to_string(i), Counter::bytes_requested, Counter::bytes_requested, i});
  const std::string svg = render_svg(spec, hour(400));
  EXPECT_NE(svg.find("x1=\"80\" y1=\"78\""), std::string::npos) << "a second row";
  EXPECT_EQ(svg.find("<rect x=\"80\" y=\"84\""), std::string::npos) << "the panel is under the legend";
  EXPECT_NE(render_svg(two_lines(), hour(400)).find("<rect x=\"80\" y=\"84\""), std::string::npos);
}

}  // namespace
}  // namespace airtally
