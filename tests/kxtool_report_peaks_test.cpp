// report's busiest hour, on the index and the month's page, marked where
// its records cover more than the hour: a log whose clock was set back an
// hour doubles its 15:00 hour; the same log undamaged, and one whose hour
// of one-second records holds many more than a minute log's, are named as
// before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock_step_log.h"
#include "kxtool_program.h"
#include "site_reading.h"

namespace airtally {
namespace {

using testing::ProgramRun;
using testing::read_file;
using testing::run_kxtool;
using testing::TempDir;

TEST(KxtoolReportPeaks, TheBusiestHourSaysWhenItsRecordsCoverMoreThanTheHour) {
  TempDir dir;
  struct Case {
    const char* what;
    const char* name;
    std::vector<testing::Bytes> logs;
    bool set_back;
    const char* hour;  // the busiest hour as its row names it
  };
  const Case cases[] = {
      {"set back", "back", {testing::minute_day(true)}, true, "2026-07-06 15:00 to 16:00 UTC"},
      {"set back between logs", "two", testing::set_back_between_logs(), true, "2026-07-06 15:00 to 16:00 UTC"},
      {"undamaged", "plain", {testing::minute_day(false)}, false, "2026-07-06 00:00 to 01:00 UTC"},
      {"minutes to seconds", "change", {testing::interval_change_log()}, false, "2026-07-06 10:00 to 11:00 UTC"},
  };
  const std::string mark = ": its records cover 2h of the hour's 1h (a clock set back?)";
  for (const Case& c : cases) {
    const std::string name = c.name;
    std::vector<std::string> args = {"report", "-o", dir.file(name + "-site")};
    for (std::size_t i = 0; i < c.logs.size(); ++i) {
      args.push_back(dir.file(name + "-" + std::to_string(i) + ".kx"));
      testing::write_file(args.back(), c.logs[i]);
    }
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_LE(run.status, 1) << c.what << ": " << run.err;
    for (const char* page : {"index.html", "month-2026-07.html"}) {
      const std::string text = testing::plain_text(read_file(dir.file(name + "-site/" + page)));
      const std::size_t at = text.find("Busiest hour");
      ASSERT_NE(at, std::string::npos) << c.what << ": " << page;
      const std::string row = text.substr(at, text.find("Busiest day", at) - at);
      EXPECT_EQ(row.rfind(std::string("Busiest hour") + c.hour, 0), 0u) << c.what << ": " << page << ": " << row;
      EXPECT_EQ(row.find(mark) != std::string::npos, c.set_back) << c.what << ": " << page << ": " << row;
      if (!c.set_back) {
        EXPECT_EQ(row.find("cover"), std::string::npos) << page << ": " << row;
      }
    }
  }
}

}  // namespace
}  // namespace airtally
