// kxtool with nobody reading its standard output, as when the `head` of a
// pipeline has ended: the commands whose lines are their output end
// quietly with status 4, and import and report finish their work, their
// status that of the work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool_unread;
using testing::TempDir;

#define SKIP_ON_WINDOWS_KXTOOL_UNREAD() \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << "SIGPIPE and fork are POSIX"

// `records` records a minute apart from `start`, their counters the index.
testing::Bytes minute_log(LogTime start, int records) {
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock c;
    for (std::uint32_t& value : c.values) value = static_cast<std::uint32_t>(i);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

TEST(KxtoolUnreadOutput, CommandsWhoseLinesAreTheOutputEndQuietlyWithStatus4) {
  SKIP_ON_WINDOWS_KXTOOL_UNREAD();
  TempDir dir;
  const std::string big = dir.file("big.kx"), small = dir.file("small.kx");
  testing::write_file(big, minute_log(705801600, 20000));
  testing::write_file(small, minute_log(705801600, 3));
  const std::vector<std::vector<std::string>> cases = {
      {"dump", big},
      {"dump", "--format", "ndjson", small},
      {"check", big, small},
      {"check", "--quiet", big, small},  // the findings alone
      {"sum", big},
      {"sum", "--by", "log", small},
      {"--help"},
      {"dump", "--help"},
      {"--version"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const ProgramRun run = run_kxtool_unread(dir, args);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "");
  }
}

TEST(KxtoolUnreadOutput, ImportAddsEveryLogAndItsStatusIsTheImports) {
  SKIP_ON_WINDOWS_KXTOOL_UNREAD();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  // More lines than one block of output holds, so that the pipe is found
  // closed long before the last log.
  constexpr int log_count = 4000;
  const std::string folder = dir.file("a-folder-with-a-name-long-enough-to-make-each-line-of-import-long");
  std::filesystem::create_directory(folder);
  std::vector<std::string> args = {"import", dir.file("kx.db")};
  for (int i = 0; i < log_count; ++i) {
    args.push_back(folder + "/day-" + std::to_string(i) + ".kx");
    testing::write_file(args.back(), minute_log(705801600 + 86400 * static_cast<LogTime>(i), 2));
  }
  const ProgramRun run = run_kxtool_unread(dir, args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::query(args[1], "SELECT count(*), sum(records) FROM logs"),
            std::to_string(log_count) + "|" + std::to_string(2 * log_count) + "\n");
  EXPECT_EQ(testing::query(args[1], "SELECT count(*) FROM records"), std::to_string(2 * log_count) + "\n");

  // Its status is still that of the work: a log that cannot be read is 3,
  // and damage is told on standard error.
  testing::Bytes cut = minute_log(705801600, 3);
  cut.resize(cut.size() - 10);
  testing::write_file(dir.file("cut.kx"), cut);
  const ProgramRun troubled = run_kxtool_unread(dir, {"import", args[1], dir.file("cut.kx"), dir.file("none.kx")});
  EXPECT_EQ(troubled.status, 3);
  EXPECT_NE(troubled.err.find(dir.file("cut.kx") + ": 1 problem"), std::string::npos) << troubled.err;
  EXPECT_NE(troubled.err.find(dir.file("none.kx") + ": No such file or directory"), std::string::npos) << troubled.err;
  EXPECT_EQ(testing::query(args[1], "SELECT records FROM logs WHERE name = '" + dir.file("cut.kx") + "'"), "2\n");
}

TEST(KxtoolUnreadOutput, ReportMakesTheWholeSite) {
  SKIP_ON_WINDOWS_KXTOOL_UNREAD();
  TempDir dir;
  std::vector<std::string> args = {"report", "-o", dir.file("site")};
  for (LogTime day = 0; day < 3; ++day) {
    args.push_back(dir.file("day-" + std::to_string(day) + ".kx"));
    testing::write_file(args.back(), minute_log(705801600 + 86400 * day, 1440));
  }
  const ProgramRun run = run_kxtool_unread(dir, args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* page : {"index.html", "log-day-0.html", "log-day-2.html"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("site") + "/" + page)) << page;
}

}  // namespace
}  // namespace airtally
