// kxtool serve's range views end to end: the zone that --tz or KXTOOL_TZ
// gives the pages, spelt in their links and overridden by the query, and
// a missing day of that zone as a row that says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"
#include "serve_run.h"
#include "text/decimal_units.h"

namespace airtally {
namespace {

using testing::Answer;
using testing::ask;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::Server;
using testing::TempDir;

// A log of `records` records, one a minute from `start`.
void write_log(const std::string& path, int records, LogTime start) {
  testing::write_minute_log(path, records, start, 500);
}

// Records from 2024-03-01T00:00Z to 21:59Z and from 2024-03-02T23:00Z:
// Berlin's 2024-03-02 (23:00Z to 23:00Z) holds none, UTC's some.
std::string berlin_gap_archive(const TempDir& dir) {
  write_log(dir.file("first.kx"), 1320, 1709251200);
  write_log(dir.file("third.kx"), 600, 1709420400);
  std::string db = dir.file("kx.db");
  const ProgramRun run = run_kxtool(dir, {"import", db, dir.file("first.kx"), dir.file("third.kx")});
  EXPECT_EQ(run.status, 0) << run.err;
  return db;
}

// The environment's KXTOOL_TZ for the life of one test.
struct PresetZone {
  explicit PresetZone(const char* zone) { setenv("KXTOOL_TZ", zone, 1); }
  ~PresetZone() { unsetenv("KXTOOL_TZ"); }
};

// Whether xmllint reads `html` as HTML without a complaint; true when
// xmllint is not installed.
bool html_reads(const TempDir& dir, const std::string& html) {
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return true;
  testing::write_file(dir.file("page.html"), html);
  const std::string command =
      "xmllint --html --noout '" + dir.file("page.html") + "' > '" + dir.file("lint.txt") + "' 2>&1";
  return std::system(command.c_str()) == 0 && testing::read_file(dir.file("lint.txt")).empty();
}

const std::string missing_row =
    "<tr class=\"missing\"><td><a href=\"/day?d=2024-03-02&amp;tz=Europe%2FBerlin\">Sat 2024-03-02</a></td>"
    "<td colspan=\"10\">missing: no record</td></tr>";

TEST(KxtoolServeViews, TheZoneOfTzOrKxtoolTzIsEveryPagesAndTheQueryOverridesIt) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = berlin_gap_archive(dir);
  struct Case {
    const char* what;
    const char* preset;  // KXTOOL_TZ, or none
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"serve --tz", nullptr, {"--tz", "Europe/Berlin", db}},
      {"KXTOOL_TZ", "Europe/Berlin", {db}},
      {"--tz over KXTOOL_TZ", "Asia/Tokyo", {"--tz", "Europe/Berlin", db}},
  };
  const ProgramRun berlin_days = run_kxtool(dir, {"sum", "--db", db, "--tz", "Europe/Berlin", "--format", "ndjson"});
  ASSERT_EQ(berlin_days.status, 0) << berlin_days.err;
  for (const Case& c : cases) {
    std::optional<PresetZone> preset;
    if (c.preset) preset.emplace(c.preset);
    Server server(dir, c.args);
    ASSERT_NE(server.port(), 0) << c.what << ": " << server.err();
    const Answer glance = ask(server.port(), "GET", "/");
    EXPECT_EQ(glance.status, 200) << c.what;
    EXPECT_NE(glance.body.find(missing_row), std::string::npos) << c.what;
    EXPECT_NE(glance.body.find("<a href=\"/?tz=Europe%2FBerlin\">Archive</a>"), std::string::npos) << c.what;
    const Answer month = ask(server.port(), "GET", "/month?m=2024-03");
    EXPECT_NE(month.body.find(missing_row), std::string::npos) << c.what;
    EXPECT_TRUE(html_reads(dir, glance.body)) << c.what;
    EXPECT_TRUE(html_reads(dir, month.body)) << c.what;
    const Answer day = ask(server.port(), "GET", "/day?d=2024-03-02");
    EXPECT_TRUE(html_reads(dir, day.body)) << c.what;
    EXPECT_NE(day.body.find("<p class=\"missing\">Missing: no record, within the archive's span.</p>"),
              std::string::npos)
        << c.what;
    // The sums' days are the zone's, as sum's with the same zone.
    EXPECT_EQ(ask(server.port(), "GET", "/sum.ndjson").body, berlin_days.out) << c.what;
    // The query's zone over the server's: in UTC no day is missing.
    const Answer utc = ask(server.port(), "GET", "/?tz=UTC");
    EXPECT_EQ(utc.body.find("class=\"missing\""), std::string::npos) << c.what;
    EXPECT_NE(utc.body.find("<a href=\"/?tz=UTC\">Archive</a>"), std::string::npos) << c.what;
    EXPECT_EQ(server.end(SIGTERM), 0) << c.what << ": " << server.err();
  }
}

// The fields of a CSV line.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, ',');) out.push_back(cell);
  return out;
}

// `number` ("1234.5") with a comma before every third digit of its whole part.
std::string grouped(std::string number) {
  for (std::size_t at = std::min(number.find('.'), number.size()); at > 3;) number.insert(at -= 3, ",");
  return number;
}

TEST(KxtoolServeViews, PerGivesTheAveragesOfSumPerAndIsKeptInTheLinks) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = berlin_gap_archive(dir);
  Server server(dir, {"--tz", "Europe/Berlin", db});
  ASSERT_NE(server.port(), 0) << server.err();
  for (const std::string per : {"minute", "hour"}) {
    const ProgramRun sum = run_kxtool(dir, {"sum", "--db", db, "--tz", "Europe/Berlin", "--by", "day", "--per", per});
    ASSERT_EQ(sum.status, 0) << sum.err;
    const Answer glance = ask(server.port(), "GET", "/?by=day&per=" + per);
    ASSERT_EQ(glance.status, 200) << glance.body;
    std::istringstream rows(sum.out);
    std::string line;
    std::getline(rows, line);
    const std::vector<std::string> names = fields(line);
    std::size_t days = 0;
    while (std::getline(rows, line)) {
      const std::vector<std::string> field = fields(line);
      ASSERT_EQ(field.size(), names.size());
      const auto at = [&](const char* name) {
        return field[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin())];
      };
      // The day's start, then its averages of commands and bytes, as sum's:
      // the bytes in decimal units, sum's average in the title.
      const auto bytes = [&](const char* name) {
        return "<span title=\"" + at(name) + " bytes\">" +
               byte_units(static_cast<std::uint64_t>(std::llround(std::stold(at(name))))) + "</span>";
      };
      // The counts grouped, one decimal from 10 on, none from 1,000 on.
      const auto count = [&](const char* name) {
        const long double value = std::stold(at(name));
        char shown[64];
        std::snprintf(shown, sizeof shown, value < 9.9995L ? "%.3Lf" : value < 999.95L ? "%.1Lf" : "%.0Lf", value);
        return "<span title=\"" + at(name) + "\">" + grouped(shown) + "</span>";
      };
      const std::string cells = "<td class=\"n\">" + count("start_cmds") + "</td><td class=\"n\">" +
                                count("fill_cmds") + "</td><td class=\"n\">" + count("end_cmds") +
                                "</td><td class=\"n\">" + bytes("bytes_requested") + "</td><td class=\"n\">" +
                                bytes("bytes_transmitted") + "</td>";
      const std::size_t row = glance.body.find("<tr><td><a href=\"/day?d=" + field[0].substr(0, 10));
      ASSERT_NE(row, std::string::npos) << field[0];
      const std::string row_text = glance.body.substr(row, glance.body.find("</tr>", row) - row);
      EXPECT_NE(row_text.find(cells), std::string::npos) << per << " " << field[0] << ": " << cells << "\n" << row_text;
      ++days;
    }
    EXPECT_EQ(days, 2u) << per;
    EXPECT_NE(glance.body.find("<th>Records</th><th>Covered</th>"), std::string::npos);
    EXPECT_TRUE(html_reads(dir, glance.body)) << per;
    // Kept in the views' links, not in the charts' (which draw their own rates).
    EXPECT_NE(glance.body.find("<a href=\"/?tz=Europe%2FBerlin&amp;per=" + per + "\">Archive</a>"), std::string::npos);
    EXPECT_NE(glance.body.find("/day?d=2024-03-01&amp;tz=Europe%2FBerlin&amp;per=" + per), std::string::npos);
    const std::size_t chart = glance.body.find("<img class=\"chart\" src=\"");
    ASSERT_NE(chart, std::string::npos);
    EXPECT_EQ(glance.body.substr(chart, glance.body.find('"', chart + 25) - chart).find("per="), std::string::npos);
  }
  const Answer bad = ask(server.port(), "GET", "/month?m=2024-03&per=fortnight");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body.rfind("parameter 'per': ", 0), 0u) << bad.body;
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

// The subtitle of a chart: what it is of, and the time per point.
std::string subtitle(const std::string& svg) {
  const std::size_t at = svg.find("<text class=\"muted\"");
  if (at == std::string::npos) return {};
  const std::size_t start = svg.find('>', at) + 1;
  return svg.substr(start, svg.find('<', start) - start);
}

TEST(KxtoolServeViews, AShortRangeIsDrawnFromItsRecordsAndALongOneFromItsHours) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = berlin_gap_archive(dir);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  const struct {
    std::string query;
    std::string says;
  } cases[] = {
      // A day of minute records: at the ladder's width that gives a page's points.
      {"from=2024-03-01&to=2024-03-02", "1 log: 1,320 records, 5 min per point"},
      {"from=2024-03-01&to=2024-03-04", "2 logs: 1,920 records, 5 min per point"},
      // One log's records alone.
      {"from=2024-03-01&to=2024-03-04&name=" + dir.file("third.kx"),
       dir.file("third.kx") + ": 600 records, 5 min per point"},
      // Past 400 hours, the hours.
      {"from=2024-03-01&to=2024-03-20", "2 logs: 1,920 records, 1 h per point"},
  };
  for (const auto& c : cases) {
    const Answer chart = ask(server.port(), "GET", "/chart/bytes.svg?" + c.query);
    ASSERT_EQ(chart.status, 200) << c.query << ": " << chart.body;
    EXPECT_EQ(subtitle(chart.body).rfind(c.says, 0), 0u) << c.query << ": " << subtitle(chart.body);
  }
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServeViews, AZoneUnknownToServeIsAUsageError) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = berlin_gap_archive(dir);
  const ProgramRun bad = run_kxtool(dir, {"serve", "--listen", "127.0.0.1:0", "--tz", "Mars/Olympus", db});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--tz: 'Mars/Olympus' is no time zone"), std::string::npos) << bad.err;
  PresetZone preset("Mars/Olympus");
  const ProgramRun from_env = run_kxtool(dir, {"serve", "--listen", "127.0.0.1:0", db});
  EXPECT_EQ(from_env.status, 2);
  EXPECT_NE(from_env.err.find("KXTOOL_TZ: 'Mars/Olympus'"), std::string::npos) << from_env.err;
}

}  // namespace
}  // namespace airtally
