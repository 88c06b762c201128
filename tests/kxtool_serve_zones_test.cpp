// kxtool serve's range views in zones off UTC by part of an hour (India,
// Newfoundland): read from the archive's quarter-hour sums, their days and
// hours are sum --db's and their month charts report's.
#include <gtest/gtest.h>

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

// "1,234,567": a number as the pages' cells write it.
std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The rows of sum's CSV (its header left out), each split into its fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string>& field = rows.emplace_back();
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) field.push_back(cell);
  }
  return rows;
}

// A row's cells from its records to its bytes requested, as a page's
// table writes them after the row's label.
std::string row_cells(const std::vector<std::string>& field) {
  return "</td><td class=\"n\">" + grouped(field[2]) +
         "</td><td class=\"n\">0</td><td class=\"n\">0</td><td class=\"n\">0</td><td class=\"n\"><span title=\"" +
         grouped(field[9]) + " bytes\">" + byte_units(std::stoull(field[9])) + "</span></td>";
}

TEST(KxtoolServeZones, ViewsInAZoneOffByPartOfAnHourAgreeWithSumAndReport) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // Minute records from 2024-03-30T22:10Z for 50 hours, over local
  // midnights and, in Kolkata, into April (2024-03-31T18:30Z): an hour
  // read whole would go into the wrong day or hour.
  const std::string log = dir.file("a.kx");
  write_log(log, 3000, 1711836600);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();

  const struct {
    const char* zone;
    const char* tz;  // as the links spell it
    std::size_t days;
  } cases[] = {{"Asia/Kolkata", "Asia%2FKolkata", 3}, {"America/St_Johns", "America%2FSt_Johns", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const std::string zone = c.zone;
    // Each of sum's days is a row of the glance's table.
    const ProgramRun days = run_kxtool(dir, {"sum", "--db", db, "--tz", zone, "--by", "day"});
    ASSERT_EQ(days.status, 0) << days.err;
    const Answer glance = ask(server.port(), "GET", "/?tz=" + zone);
    ASSERT_EQ(glance.status, 200) << glance.body;
    const std::vector<std::vector<std::string>> day_rows = csv_rows(days.out);
    EXPECT_EQ(day_rows.size(), c.days) << days.out;
    for (const std::vector<std::string>& field : day_rows) {
      ASSERT_GE(field.size(), 10u);
      const std::string cells = field[0].substr(0, 10) + "</a>" + row_cells(field);
      EXPECT_NE(glance.body.find(cells), std::string::npos) << cells;
    }
    EXPECT_NE(glance.body.find("<p>1 log, 3,000 complete records; 0 problems in their logs.</p>"), std::string::npos);

    // Each of sum's hours of a day is a row of the day's table.
    const ProgramRun hours = run_kxtool(
        dir, {"sum", "--db", db, "--tz", zone, "--by", "hour", "--from", "2024-03-31", "--to", "2024-04-01"});
    ASSERT_EQ(hours.status, 0) << hours.err;
    const Answer day = ask(server.port(), "GET", "/day?d=2024-03-31&tz=" + zone);
    ASSERT_EQ(day.status, 200) << day.body;
    const std::vector<std::vector<std::string>> hour_rows = csv_rows(hours.out);
    EXPECT_GE(hour_rows.size(), 20u);
    for (const std::vector<std::string>& field : hour_rows) {
      ASSERT_GE(field.size(), 10u);
      // "2024-03-31 03:00+05:30 to 04:00+05:30", from sum's ISO times, each
      // end kept whole where the label may wrap.
      const auto clock = [](const std::string& iso) { return iso.substr(11, 5) + iso.substr(19); };
      const std::string cells = "<td><span class=\"breaks\"><span class=\"nw\">" + field[0].substr(0, 10) + " " +
                                clock(field[0]) + "</span> to <span class=\"nw\">" + clock(field[1]) +
                                "</span></span></td>" + row_cells(field).substr(5);
      EXPECT_NE(day.body.find(cells), std::string::npos) << cells;
    }

    // The month's charts are report's month charts, byte for byte.
    const ProgramRun report =
        run_kxtool(dir, {"report", "--tz", zone, log, "-o", dir.file(std::string("site-") + c.tz)});
    ASSERT_EQ(report.status, 0) << report.err;
    for (const std::string group : {"bytes", "commands", "directories"}) {
      const Answer month = ask(server.port(), "GET", std::string("/month?m=2024-03&tz=") + c.tz);
      ASSERT_EQ(month.status, 200) << month.body;
      const std::size_t at = month.body.find("<img class=\"chart\" src=\"/chart/" + group + ".svg?");
      ASSERT_NE(at, std::string::npos) << group;
      const std::size_t start = month.body.find('"', at + 20) + 1;
      std::string src = month.body.substr(start, month.body.find('"', start) - start);
      for (std::size_t amp; (amp = src.find("&amp;")) != std::string::npos;) src.replace(amp, 5, "&");
      const Answer chart = ask(server.port(), "GET", src);
      EXPECT_EQ(chart.status, 200) << src;
      EXPECT_EQ(chart.body,
                testing::read_file(dir.file(std::string("site-") + c.tz + "/month-2024-03-" + group + ".svg")))
          << src;
    }
  }
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

}  // namespace
}  // namespace airtally
