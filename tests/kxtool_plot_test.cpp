// kxtool plot as a user runs it: charts that xmllint and rsvg-convert
// accept, rendered to pictures of the asked size that are not blank (looked
// at through libpng), the README's chart as the program makes it today, and
// the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "kxtool_program.h"
#include "log_builder.h"
#include "png_picture.h"

namespace airtally {
namespace {

using testing::libpng_linked;
using testing::LogBuilder;
using testing::Picture;
using testing::ProgramRun;
using testing::read_png;
using testing::run_kxtool;
using testing::shell_quote;
using testing::TempDir;

constexpr LogTime may_14 = 705801600;

// Days of records, one every 15 minutes, with a failure at noon each day.
testing::Bytes days_of_records(LogTime start, int days) {
  LogBuilder b;
  for (int i = 0; i < days * 96; ++i) {
    CounterBlock c;
    c[Counter::start_cmds] = static_cast<std::uint32_t>(10 + i % 96);
    c[Counter::bytes_requested] = 100000 + static_cast<std::uint32_t>(i % 96) * 1000;
    c[Counter::bytes_transmitted] = c[Counter::bytes_requested] - (i % 96 == 48 ? 5000 : 0);
    c[Counter::bytes_ended] = i % 96 == 48 ? 5000 : 0;
    c[Counter::dir_requests] = 3;
    b.record(start + 900 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// The charts' paper is white.
constexpr std::uint32_t white = 0xFFFFFFFFu;

// Nothing in a chart that a viewer would run or fetch, and a sane size.
void expect_self_contained(const std::vector<std::string>& charts) {
  for (const std::string& svg : charts) {
    SCOPED_TRACE(svg);
    ASSERT_TRUE(std::filesystem::exists(svg));
    EXPECT_LT(std::filesystem::file_size(svg), 1000000u);
    const std::string text = testing::read_file(svg);
    EXPECT_EQ(text.find("<script"), std::string::npos);
    EXPECT_EQ(text.find("href"), std::string::npos);  // no external file
  }
}

// xmllint reads every chart as well-formed XML.
void expect_well_formed(const std::vector<std::string>& charts) {
  KX_REQUIRE_COMMAND("xmllint");
  for (const std::string& svg : charts)
    EXPECT_EQ(std::system(("xmllint --noout " + shell_quote(svg)).c_str()), 0) << svg;
}

// rsvg-convert renders every chart at its own size and at 600 wide, and the
// pictures have the asked size, lines drawn and their colours.
void expect_drawn(const TempDir& dir, const std::vector<std::string>& charts) {
  KX_REQUIRE_COMMAND("rsvg-convert");
  struct Rendering {
    std::string svg, png;
    int width, height;
  };
  std::vector<Rendering> renderings;
  for (const std::string& svg : charts)
    for (const auto& [option, width, height] : {std::tuple{"", 1200, 500}, std::tuple{"-w 600", 600, 250}}) {
      // The bytes chart, with its third panel, is taller.
      const bool bytes = testing::read_file(svg).find("<title>Bytes") != std::string::npos;
      const int tall = bytes ? height * 660 / 500 : height;
      const std::string png = dir.file("chart" + std::to_string(renderings.size()) + ".png");
      ASSERT_EQ(
          std::system(
              ("rsvg-convert " + std::string(option) + " -o " + shell_quote(png) + " " + shell_quote(svg)).c_str()),
          0)
          << svg << " " << option;
      renderings.push_back({svg, png, width, tall});
    }
  KX_REQUIRE_CONSUMER(libpng_linked, "libpng-dev");
  for (const Rendering& r : renderings) {
    SCOPED_TRACE(r.svg + " at " + std::to_string(r.width));
    const std::optional<Picture> picture = read_png(r.png, white);
    ASSERT_TRUE(picture) << "libpng cannot read " << r.png;
    EXPECT_EQ(picture->width, r.width);
    EXPECT_EQ(picture->height, r.height);
    EXPECT_GT(picture->inked, r.width * r.height / 50) << "hardly anything drawn";
    EXPECT_GT(picture->colours, 8u) << "the lines' colours are missing";
  }
}

TEST(KxtoolPlot, ChartsOfTheSampleAndOfManyDaysAreValidAndDrawn) {
  TempDir dir;
  std::vector<std::string> charts;
  for (const char* group : {"-b", "-c", "-d"}) {
    SCOPED_TRACE(group);
    const std::string svg = dir.file(std::string("day") + group + ".svg");
    const ProgramRun run = run_kxtool(dir, {"plot", group, SAMPLE_LOG, "-o", svg});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    charts.push_back(svg);
  }
  // Thirty daily logs, named in order, in one chart.
  std::vector<std::string> args = {"plot", "-b", "-o", dir.file("month.svg")};
  for (int d = 0; d < 30; ++d) {
    const std::string log = dir.file("day" + std::to_string(d) + ".kx");
    testing::write_file(log, days_of_records(may_14 + 86400 * static_cast<LogTime>(d), 1));
    args.push_back(log);
  }
  const ProgramRun month = run_kxtool(dir, args);
  ASSERT_EQ(month.status, 0) << month.err;
  charts.push_back(dir.file("month.svg"));
  const std::string text = testing::read_file(dir.file("month.svg"));
  EXPECT_NE(text.find("30 logs: 2,880 records, 1 h per point"), std::string::npos);
  EXPECT_NE(text.find("Bytes, 1992-05-14 00:00 to 1992-06-13 00:00 UTC"), std::string::npos);

  expect_self_contained(charts);
  expect_well_formed(charts);
  expect_drawn(dir, charts);
}

// How many times `piece` is in `text`.
std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(KxtoolPlot, SparseChartsNearlyEqualLinesUnitsAndTheLogsInRange) {
  TempDir dir;
  const std::string may = dir.file("may14.kx"), june = dir.file("june.kx");
  testing::write_file(may, days_of_records(may_14, 1));
  testing::write_file(june, days_of_records(may_14 + 30 * 86400, 1));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // pieces of the chart's text
    std::size_t dots;                // markers: one per point and line when the points are few
  } cases[] = {
      {"one record, of two logs given",
       {"-b", "--from", "1992-05-14T10:00", "--to", "1992-05-14T10:01", may, june},
       {may + ": 1 record, 15 min per point", "bytes per second", ">10:00<", ">10:15<"},
       8},
      {"three records",
       {"-c", "--from", "1992-05-14T10:00", "--to", "1992-05-14T10:45", may},
       {may + ": 3 records, 15 min per point", "commands per minute", ">10:00<", ">10:10<", ">10:20<", ">10:30<"},
       3 * 7},
      {"two logs in range: requested less transmitted on its own scale",
       {"-b", may, june},
       {"2 logs: 192 records, 1 h per point", "Requested \u2212 transmitted", ">1.5 B<", "bytes not sent per second"},
       48 * 8},
      {"Start less End in a panel of its own",
       {"-c", may},
       {"Start \u2212 End", "commands per minute", "Start \u2212 End per minute"},
       0},
  };
  std::vector<std::string> charts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = dir.file("chart" + std::to_string(charts.size()) + ".svg");
    std::vector<std::string> args = {"plot", "-o", svg};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = testing::read_file(svg);
    for (const std::string& piece : c.shown) EXPECT_NE(text.find(piece), std::string::npos) << piece;
    EXPECT_EQ(occurrences(text, "<circle "), c.dots);
    EXPECT_EQ(text.find("stroke-dasharray"), std::string::npos) << "no line is told by its dashes";
    charts.push_back(svg);
  }
  expect_self_contained(charts);
  expect_well_formed(charts);
}

// The first line's path as xmllint reads it back: its stretches (an M
// starts each) and its points.
struct PathShape {
  std::size_t stretches = 0, points = 0;
};
PathShape first_path(const std::string& svg) {
  const std::string d =
      testing::shell_output("xmllint --xpath 'string((//*[local-name()=\"path\"])[1]/@d)' " + shell_quote(svg));
  PathShape shape;
  for (char c : d) {
    shape.stretches += c == 'M';
    shape.points += c == 'M' || c == 'L';
  }
  return shape;
}

// Time with no record where one was due breaks the line; buckets finer than
// the records' rhythm, empty between records that came on time, do not.
// No empty bucket is drawn as a fall to 0: the points are the buckets
// that hold records.
TEST(KxtoolPlot, LostTimeIsAGapInTheLine) {
  KX_REQUIRE_COMMAND("xmllint");
  TempDir dir;
  constexpr LogTime ten = may_14 + 10 * 3600;
  // Records `step` apart for three hours from 10:00, those at `missing`
  // (minutes past 10:00) left out.
  const auto log = [&](const std::string& name, LogTime step, std::vector<LogTime> missing) {
    LogBuilder b;
    for (LogTime t = 0; t < 3 * 3600; t += step)
      if (std::find(missing.begin(), missing.end(), t / 60) == missing.end()) b.record(ten + t);
    testing::write_file(dir.file(name), b.bytes);
    return dir.file(name);
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    PathShape expected;
  } cases[] = {
      {"minute buckets over records five minutes apart: one line",
       {"--bucket", "1m", log("five.kx", 300, {})},
       {1, 36}},
      {"one of them missing: a break", {"--bucket", "1m", log("five-holed.kx", 300, {30})}, {2, 35}},
      {"two missing, at the records' own width", {log("five-two.kx", 300, {60, 65})}, {2, 34}},
      {"a ten-minute hole in minute records, five-minute buckets",
       {"--bucket", "5m", log("minutes.kx", 60, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39})},
       {2, 34}},
      {"no hole in minute records, five-minute buckets", {"--bucket", "5m", log("whole.kx", 60, {})}, {1, 36}},
  };
  std::vector<std::string> charts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = dir.file("gap" + std::to_string(charts.size()) + ".svg");
    std::vector<std::string> args = {"plot", "-b", "-o", svg};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const PathShape shape = first_path(svg);
    EXPECT_EQ(shape.stretches, c.expected.stretches);
    EXPECT_EQ(shape.points, c.expected.points);
    charts.push_back(svg);
  }
  expect_well_formed(charts);
}

// The first line's points as xmllint reads them back, and where each
// stretch of it starts.
struct PathPoints {
  std::vector<std::pair<double, double>> points;
  std::vector<std::size_t> stretch_starts;
};
PathPoints first_path_points(const std::string& svg) {
  const std::string d =
      testing::shell_output("xmllint --xpath 'string((//*[local-name()=\"path\"])[1]/@d)' " + shell_quote(svg));
  PathPoints path;
  const std::regex point("([ML])([-0-9.]+) ([-0-9.]+)");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] == "M") path.stretch_starts.push_back(path.points.size());
    path.points.emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
  }
  return path;
}

// The time axis's labels and where they stand, as xmllint reads them.
std::vector<std::pair<double, std::string>> time_labels(const std::string& svg) {
  const std::string texts = testing::shell_output(
      "xmllint --xpath '(//*[local-name()=\"g\"][@text-anchor=\"middle\"])[last()]/*' " + shell_quote(svg));
  std::vector<std::pair<double, std::string>> labels;
  const std::regex text("<text x=\"([-0-9.]+)\"[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(texts.begin(), texts.end(), text); it != std::sregex_iterator(); ++it)
    labels.emplace_back(std::stod((*it)[1]), (*it)[2]);
  return labels;
}

// Records every 15 minutes with the same traffic in each, from `from` to
// `to` but for the stretch [hole_from, hole_to).
testing::Bytes steady_records(LogTime from, LogTime to, LogTime hole_from = 0, LogTime hole_to = 0) {
  LogBuilder b;
  CounterBlock c;
  c[Counter::bytes_requested] = 50000;
  c[Counter::bytes_transmitted] = 50000;
  for (LogTime t = from; t < to; t += 900)
    if (t < hole_from || t >= hole_to) b.record(t, c);
  return b.bytes;
}

// In a zone, days run from its midnights (the day of the change to summer
// time is 23 hours), the ticks and title are its clock and the title names
// it, and --from and --to are read on it. Buckets wider than the records'
// interval draw the traffic per second of the time with records: a
// partial week draws the level of a full one, a missing day is a gap.
TEST(KxtoolPlot, ZonesDaysAndFairAverages) {
  KX_REQUIRE_COMMAND("xmllint");
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  constexpr LogTime march_30 = 1711753200;  // 2024-03-30 00:00 in Berlin (+01:00)
  constexpr LogTime april_2 = 1711994400;   // 2024-04-02 00:00 in Berlin (+02:00)
  testing::write_file(dir.file("spring.kx"), steady_records(march_30 - 6 * 3600, april_2 + 6 * 3600));
  const std::string days = dir.file("days.svg");
  const ProgramRun run = run_kxtool(dir, {"plot", "-b", "--tz", "Europe/Berlin", "--bucket", "1d", "--from",
                                          "2024-03-30", "--to", "2024-04-02", dir.file("spring.kx"), "-o", days});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::shell_output("xmllint --xpath 'string(//*[local-name()=\"title\"])' " + shell_quote(days)),
            "Bytes, 2024-03-30 00:00 to 2024-04-02 00:00 Europe/Berlin\n");
  // Three points, one a day, at the middle of each local day: the plot
  // spans 71 hours over 1096 pixels from x = 80.
  const PathPoints path = first_path_points(days);
  ASSERT_EQ(path.points.size(), 3u);
  const auto x_at = [](double hours) { return 80 + 1096 * hours / 71; };
  const double middles[] = {12, 24 + 11.5, 47 + 12};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(path.points[i].first, x_at(middles[i]), 0.1) << i;
  // The 23-hour day draws the level of the others: its traffic per second.
  EXPECT_EQ(path.points[1].second, path.points[0].second);
  EXPECT_EQ(path.points[2].second, path.points[0].second);
  // Ticks at local midnights and noons, labelled by the local clock.
  const std::vector<std::pair<double, std::string>> labels = time_labels(days);
  const std::vector<std::pair<double, std::string>> expected = {
      {x_at(0), "03-30"},  {x_at(12), "12:00"}, {x_at(24), "03-31"}, {x_at(35), "12:00"},
      {x_at(47), "04-01"}, {x_at(59), "12:00"}, {x_at(71), "04-02"}};
  ASSERT_EQ(labels.size(), expected.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_NEAR(labels[i].first, expected[i].first, 0.1) << i;
    EXPECT_EQ(labels[i].second, expected[i].second);
  }

  // Weeks: from a Wednesday to a Sunday, three weeks later, with a day
  // missing in the second; and days of it, with that day missing.
  constexpr LogTime wednesday = 1704844800;  // 2024-01-10, UTC
  constexpr LogTime missing = wednesday + 7 * 86400;
  testing::write_file(dir.file("weeks.kx"),
                      steady_records(wednesday, wednesday + 19 * 86400, missing, missing + 86400));
  const std::string weeks = dir.file("weeks.svg"), holed = dir.file("holed.svg");
  ASSERT_EQ(run_kxtool(dir, {"plot", "-b", "--bucket", "1w", dir.file("weeks.kx"), "-o", weeks}).status, 0);
  ASSERT_EQ(run_kxtool(dir, {"plot", "-b", "--bucket", "1d", dir.file("weeks.kx"), "-o", holed}).status, 0);
  const PathPoints week_points = first_path_points(weeks);
  ASSERT_EQ(week_points.points.size(), 3u);
  EXPECT_EQ(week_points.stretch_starts, std::vector<std::size_t>{0});
  for (const auto& [x, y] : week_points.points) EXPECT_EQ(y, week_points.points[0].second) << x;
  const PathPoints day_points = first_path_points(holed);
  EXPECT_EQ(day_points.points.size(), 18u);
  EXPECT_EQ(day_points.stretch_starts, (std::vector<std::size_t>{0, 7}));
  EXPECT_NE(testing::read_file(weeks).find(">bytes per second<"), std::string::npos);
  EXPECT_NE(testing::read_file(weeks).find("rates over the time the records cover"), std::string::npos);
  expect_well_formed({days, weeks, holed});
}

TEST(KxtoolPlot, TheReadmesChartIsWhatTheProgramMakesToday) {
  TempDir dir;
  const std::string made = dir.file("day-bytes.svg");
  const std::string command =
      "cd " + shell_quote(SOURCE_DIR) + " && " + testing::kxtool_command({"plot", "-b", "samples/day.kx", "-o", made});
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::read_file(made), testing::read_file(std::string(SOURCE_DIR) + "/docs/day-bytes.svg"))
      << "remake it: kxtool plot -b samples/day.kx -o docs/day-bytes.svg";
}

TEST(KxtoolPlot, StandardOutputAndAPipe) {
  TempDir dir;
  const ProgramRun run = run_kxtool(dir, {"plot", "-c", SAMPLE_LOG});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "</svg>\n");
  if (testing::kxtool_exe() != nullptr) return;
  const ProgramRun piped = run_kxtool(dir, {"plot", "-c", "-"}, "", "cat " + shell_quote(SAMPLE_LOG));
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out.size(), run.out.size() - std::string(SAMPLE_LOG).size() + 1);  // the name "-"
}

TEST(KxtoolPlot, FarOutliersAreLeftOutAndCounted) {
  const struct {
    std::vector<LogTime> wild;  // records dated 2106
    const char* note;
  } cases[] = {
      {{4294967000u},
       "kxtool: 1 record lies far outside the others' span (more than 30 days from them) and is left out of "
       "the chart\n"},
      {{4294967000u, 4294967100u},
       "kxtool: 2 records lie far outside the others' span (more than 30 days from them) and are left out of "
       "the chart\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wild.size());
    TempDir dir;
    testing::Bytes log = days_of_records(may_14, 1);
    LogBuilder wild;
    for (LogTime t : c.wild) wild.record(t);
    log.insert(log.end(), wild.bytes.begin(), wild.bytes.end());
    testing::write_file(dir.file("wild.kx"), log);
    // Read as airtally reads: the recovery would pass over the wild records.
    const ProgramRun run =
        run_kxtool(dir, {"plot", "--no-resync", "-b", dir.file("wild.kx"), "-o", dir.file("wild.svg")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.note);
    EXPECT_NE(testing::read_file(dir.file("wild.svg")).find("1992-05-14 00:00 to 1992-05-15 00:00 UTC"),
              std::string::npos);
  }
}

// The chart's dark scheme is a style sheet inside it that xmllint reads as
// part of the SVG: one <style>, with the dark media query.
TEST(KxtoolPlot, TheChartCarriesItsDarkStyle) {
  KX_REQUIRE_COMMAND("xmllint");
  TempDir dir;
  const ProgramRun run = run_kxtool(dir, {"plot", "-b", SAMPLE_LOG, "-o", dir.file("day.svg")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = shell_quote(dir.file("day.svg"));
  EXPECT_EQ(testing::shell_output("xmllint --xpath 'count(/*[local-name()=\"svg\"]/*[local-name()=\"style\"])' " + svg),
            "1\n");
  const std::string css = testing::shell_output("xmllint --xpath 'string(//*[local-name()=\"style\"])' " + svg);
  EXPECT_NE(css.find("@media (prefers-color-scheme: dark)"), std::string::npos) << css;
  EXPECT_NE(css.find(".paper { fill: #15171a; }"), std::string::npos) << css;
}

TEST(KxtoolPlot, NoRecordInRangeMakesNoFile) {
  TempDir dir;
  const std::string svg = dir.file("none.svg");
  const ProgramRun run = run_kxtool(dir, {"plot", "--from", "2000-01-01", SAMPLE_LOG, "-o", svg});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kxtool: no complete record in the time range: no chart made\n");
  EXPECT_FALSE(std::filesystem::exists(svg));
  testing::write_file(dir.file("empty.kx"), testing::Bytes{});
  EXPECT_EQ(run_kxtool(dir, {"plot", dir.file("empty.kx"), "-o", svg}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(svg));
}

TEST(KxtoolPlot, FaultsAndUnreadableCharts) {
  TempDir dir;
  const ProgramRun missing = run_kxtool(dir, {"plot", dir.file("missing.kx"), SAMPLE_LOG, "-o", dir.file("a.svg")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "kxtool: " + dir.file("missing.kx") + ": No such file or directory\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("a.svg")));  // the readable log is still charted

  testing::write_file(dir.file("long.kx"), days_of_records(may_14, 100));
  const ProgramRun fine = run_kxtool(dir, {"plot", "--bucket", "15m", dir.file("long.kx"), "-o", dir.file("b.svg")});
  EXPECT_EQ(fine.status, 2);
  EXPECT_NE(fine.err.find("kxtool: --bucket: 15 min buckets give"), std::string::npos) << fine.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.svg")));
  EXPECT_EQ(run_kxtool(dir, {"plot", "--bucket", "1d", dir.file("long.kx"), "-o", dir.file("b.svg")}).status, 0);
  const ProgramRun empty_name = run_kxtool(dir, {"plot", SAMPLE_LOG, "-o", ""});
  EXPECT_EQ(empty_name.status, 2);
  EXPECT_EQ(empty_name.out, "");
  EXPECT_NE(empty_name.err.find("kxtool: -o: an empty name names no file"), std::string::npos) << empty_name.err;
  // A year draws hour by hour.
  testing::write_file(dir.file("year.kx"), days_of_records(may_14, 366));
  EXPECT_EQ(run_kxtool(dir, {"plot", "--bucket", "1h", dir.file("year.kx"), "-o", dir.file("c.svg")}).status, 0);

  const ProgramRun folder = run_kxtool(dir, {"plot", SAMPLE_LOG, "-o", dir.file("no/such/folder.svg")});
  EXPECT_EQ(folder.status, 4);
  EXPECT_EQ(folder.err, "kxtool: " + dir.file("no/such/folder.svg") + ": No such file or directory\n");
}

}  // namespace
}  // namespace airtally
