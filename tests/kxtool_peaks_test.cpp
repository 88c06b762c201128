// Peaks whose records cover more than their length, as sum --top and
// serve's /month name them: a log whose clock was set back an hour makes
// its 15:00 hour the busiest, and both say so beside it; the same log
// undamaged is named as before, with no mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clock_step_log.h"
#include "kxtool_program.h"
#include "serve_run.h"

namespace airtally {
namespace {

using testing::Answer;
using testing::ask;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::Server;
using testing::TempDir;

constexpr const char* crowded_hour =
    "kxtool: 2026-07-06T15:00:00Z: its records cover 2h of the period's 1h (a clock set back?)\n";

// sum --top over the logs: the row it names first, and whether standard
// error marks it (the rows' columns are the same either way).
TEST(KxtoolPeaks, SumTopMarksARowWhoseRecordsCoverMoreThanItsLength) {
  TempDir dir;
  const std::string back = dir.file("back.kx"), plain = dir.file("plain.kx"), change = dir.file("change.kx");
  testing::write_file(back, testing::minute_day(true));
  testing::write_file(plain, testing::minute_day(false));
  testing::write_file(change, testing::interval_change_log());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* first_row;  // the start of the first row after the header
    bool marked;
  };
  const Case cases[] = {
      {"the doubled hour", {"--by", "hour", "--top", "1", back}, "2026-07-06T15:00:00Z,", true},
      {"the doubled hour by its average",
       {"--by", "hour", "--per", "minute", "--top", "1", back},
       "2026-07-06T15:00:00Z,",
       true},
      {"as NDJSON",
       {"--by", "hour", "--top", "1", "--format", "ndjson", back},
       "{\"start\":\"2026-07-06T15:00:00Z\"",
       true},
      // The day holds 1,440 records in 23 hours of its clock: a day's worth.
      {"the day of the step", {"--by", "day", "--top", "1", back}, "2026-07-06T00:00:00Z,", false},
      {"an undamaged log", {"--by", "hour", "--top", "1", plain}, "2026-07-06T00:00:00Z,", false},
      // 1,830 records, of which 1,800 a second apart: the hour, no more.
      {"minutes to seconds", {"--by", "hour", "--top", "1", change}, "2026-07-06T10:00:00Z,", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sum"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    // CSV's first row follows its header; NDJSON has none.
    const std::size_t header = run.out.find('\n');
    const std::string first = c.first_row[0] == '{' ? run.out : run.out.substr(header + 1);
    EXPECT_EQ(first.rfind(c.first_row, 0), 0u) << c.what << ": " << run.out;
    EXPECT_EQ(run.err.find(crowded_hour) != std::string::npos, c.marked) << c.what << ": " << run.err;
    if (!c.marked) {
      EXPECT_EQ(run.err.find("its records cover"), std::string::npos) << c.what << ": " << run.err;
    }
  }
  // The rows themselves are those of the same sum without --top.
  const ProgramRun all = run_kxtool(dir, {"sum", "--by", "hour", back});
  const ProgramRun top = run_kxtool(dir, {"sum", "--by", "hour", "--top", "1", back});
  const std::string header = all.out.substr(0, all.out.find('\n') + 1);
  const std::size_t at = all.out.find("\n2026-07-06T15:00:00Z,");
  ASSERT_NE(at, std::string::npos) << all.out;
  EXPECT_EQ(top.out, header + all.out.substr(at + 1, all.out.find('\n', at + 1) - at));
}

// sum --db marks the same rows from the archive's covered hours: the
// doubled hour by its sum and by its average, the undamaged log's not.
TEST(KxtoolPeaks, SumDbTopMarksTheRowsAsASumOverTheLogs) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  struct Case {
    const char* what;
    const char* name;
    testing::Bytes bytes;
    bool set_back;
    std::vector<std::string> args;
    const char* first_row;
  };
  const Case cases[] = {
      {"by the sum", "back", testing::minute_day(true), true, {"--by", "hour", "--top", "1"}, "2026-07-06T15:00:00Z,"},
      {"by the average",
       "back",
       testing::minute_day(true),
       true,
       {"--by", "hour", "--per", "minute", "--top", "1"},
       "2026-07-06T15:00:00Z,"},
      {"undamaged",
       "plain",
       testing::minute_day(false),
       false,
       {"--by", "hour", "--top", "1"},
       "2026-07-06T00:00:00Z,"},
      {"minutes to seconds",
       "change",
       testing::interval_change_log(),
       false,
       {"--by", "hour", "--top", "1"},
       "2026-07-06T10:00:00Z,"},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    const std::string db = dir.file(name + ".db");
    if (!std::filesystem::exists(db)) {
      testing::write_file(dir.file(name + ".kx"), c.bytes);
      const ProgramRun import = run_kxtool(dir, {"import", db, dir.file(name + ".kx")});
      ASSERT_LE(import.status, 1) << import.err;
    }
    std::vector<std::string> args = {"sum", "--db", db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1).rfind(c.first_row, 0), 0u) << c.what << ": " << run.out;
    EXPECT_EQ(run.err.find(crowded_hour) != std::string::npos, c.set_back) << c.what << ": " << run.err;
    if (!c.set_back) {
      EXPECT_EQ(run.err.find("its records cover"), std::string::npos) << c.what << ": " << run.err;
    }
  }
}

// With --per, rows rank by their sum per covered second: an hour of ten
// records that each ask five times as much outranks a whole hour with the
// larger sum.
TEST(KxtoolPeaks, SumTopPerRanksByTheAverageOverTheCoveredTime) {
  TempDir dir;
  testing::LogBuilder b;
  for (LogTime i = 0; i < 70; ++i) {
    CounterBlock c;
    c[Counter::bytes_requested] = i < 60 ? 1000 : 5000;
    b.record(testing::step_day + 60 * i, c);
  }
  testing::write_file(dir.file("short.kx"), b.bytes);
  const auto first_row = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"sum", "--by", "hour", "--top", "1"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(dir.file("short.kx"));
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::size_t line = run.out.find('\n');
    return run.out.substr(line + 1, 20);
  };
  EXPECT_EQ(first_row({}), "2026-07-06T00:00:00Z");
  EXPECT_EQ(first_row({"--per", "second"}), "2026-07-06T01:00:00Z");
}

// serve's /month: the busiest hour marked where its records cover more
// than the hour, and as before where they do not.
TEST(KxtoolPeaks, ServeMonthMarksTheBusiestHourOfASetBackClock) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  struct Case {
    const char* what;
    const char* name;
    std::vector<testing::Bytes> logs;
    bool set_back;
    const char* hour;
  };
  const Case cases[] = {
      {"set back", "back", {testing::minute_day(true)}, true, "2026-07-06 15:00 to 16:00 UTC"},
      {"set back between logs", "two", testing::set_back_between_logs(), true, "2026-07-06 15:00 to 16:00 UTC"},
      {"undamaged", "plain", {testing::minute_day(false)}, false, "2026-07-06 00:00 to 01:00 UTC"},
      {"minutes to seconds", "change", {testing::interval_change_log()}, false, "2026-07-06 10:00 to 11:00 UTC"},
  };
  for (const Case& c : cases) {
    const std::string db = dir.file(std::string(c.name) + ".db");
    std::vector<std::string> import_args = {"import", db};
    for (std::size_t i = 0; i < c.logs.size(); ++i) {
      import_args.push_back(dir.file(std::string(c.name) + "-" + std::to_string(i) + ".kx"));
      testing::write_file(import_args.back(), c.logs[i]);
    }
    const ProgramRun import = run_kxtool(dir, import_args);
    ASSERT_LE(import.status, 1) << c.what << ": " << import.err;
    Server server(dir, {db});
    ASSERT_NE(server.port(), 0) << server.err();
    const Answer month = ask(server.port(), "GET", "/month?m=2026-07");
    ASSERT_EQ(month.status, 200) << month.body;
    const std::size_t at = month.body.find("Busiest hour");
    ASSERT_NE(at, std::string::npos) << month.body;
    const std::string row = month.body.substr(at, month.body.find("</tr>", at) - at);
    EXPECT_NE(row.find(c.hour), std::string::npos) << c.what << ": " << row;
    const std::string mark =
        "</a>: <span class=\"crowded\">its records cover 2h of the hour&apos;s 1h (a clock set back?)</span>";
    EXPECT_EQ(row.find(mark) != std::string::npos, c.set_back) << c.what << ": " << row;
    if (!c.set_back) {
      EXPECT_EQ(row.find("crowded"), std::string::npos) << row;
    }
  }
}

}  // namespace
}  // namespace airtally
