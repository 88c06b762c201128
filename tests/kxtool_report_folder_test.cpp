// Where kxtool report makes its site, by what is at DIR: a new folder is
// made, one that report made is replaced whole (through a link too), and
// anything else is refused and left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kxtool_program.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::read_file;
using testing::run_kxtool;
using testing::TempDir;

#define SKIP_IF_WINDOWS_KXTOOL() \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << "links and size limits are POSIX"

TEST(KxtoolReportFolder, WhatIsAtDirDecides) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;  // makes what is at DIR ("site")
    int status;
    const char* message;  // after "kxtool: DIR"; empty when none
    bool site_made;       // DIR (or its link's target) holds the new site
  };
  const std::string refused =
      ": exists and was not made by kxtool report (it holds no .kxtool-report): nothing replaced; name a new folder "
      "or one that report made\n";
  const auto made_by_report = [](const TempDir& dir, const std::string& path) {
    ASSERT_EQ(run_kxtool(dir, {"report", "-o", path, dir.file("day.kx")}).status, 0);
    testing::write_file(path + "/stale.html", std::string("old"));
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&) {}, 0, "", true},
      {"an empty folder", [](const TempDir& dir) { fs::create_directory(dir.file("site")); }, 1, "refused", false},
      {"a folder of files",
       [](const TempDir& dir) {
         fs::create_directory(dir.file("site"));
         testing::write_file(dir.file("site/keep.txt"), std::string("keep"));
       },
       1, "refused", false},
      {"a file", [](const TempDir& dir) { testing::write_file(dir.file("site"), std::string("keep")); }, 1, "refused",
       false},
      {"report's own folder", [&](const TempDir& dir) { made_by_report(dir, dir.file("site")); }, 0, "", true},
      {"a link to report's folder",
       [&](const TempDir& dir) {
         made_by_report(dir, dir.file("real"));
         fs::create_directory_symlink("real", dir.file("site"));
       },
       0, "", true},
      {"a dangling link", [](const TempDir& dir) { fs::create_directory_symlink("real", dir.file("site")); }, 0, "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
    c.setup(dir);
    const bool linked = fs::is_symlink(dir.file("site"));
    const std::string before = fs::is_regular_file(dir.file("site")) ? read_file(dir.file("site")) : "";
    const ProgramRun run = run_kxtool(dir, {"report", "-o", dir.file("site"), dir.file("day.kx")});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, std::string(c.message).empty() ? "" : "kxtool: " + dir.file("site") + refused);
    EXPECT_EQ(fs::is_regular_file(dir.file("site/index.html")), c.site_made);
    EXPECT_FALSE(fs::exists(dir.file("site/stale.html")));
    EXPECT_EQ(fs::is_symlink(dir.file("site")), linked);
    if (!c.site_made && fs::is_directory(dir.file("site"))) {
      EXPECT_FALSE(fs::exists(dir.file("site/.kxtool-report")));
    }
    if (!before.empty()) {
      EXPECT_EQ(read_file(dir.file("site")), before);
    }
    if (std::string(c.what) == "a folder of files") {
      EXPECT_EQ(read_file(dir.file("site/keep.txt")), "keep");
    }
    // Nothing left beside it: no scratch folder, no old site.
    for (const auto& entry : fs::directory_iterator(dir.file("")))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(KxtoolReportFolder, FaultsAreTold) {
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
  const ProgramRun no_parent = run_kxtool(dir, {"report", "-o", dir.file("no/such/site"), dir.file("day.kx")});
  EXPECT_EQ(no_parent.status, 4);
  EXPECT_EQ(no_parent.err, "kxtool: " + dir.file("no/such/site") + ": No such file or directory\n");

  // A log that cannot be opened: status 3, and the site is made with its page.
  const ProgramRun missing =
      run_kxtool(dir, {"report", "-o", dir.file("site"), dir.file("day.kx"), dir.file("gone.kx")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "kxtool: " + dir.file("gone.kx") + ": No such file or directory\n");
  EXPECT_NE(read_file(dir.file("site/log-gone.html")).find(dir.file("gone.kx") + ": cannot open: No such file"),
            std::string::npos);

  const ProgramRun usage = run_kxtool(dir, {"report", dir.file("day.kx")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("-o is required"), std::string::npos) << usage.err;
  const ProgramRun empty = run_kxtool(dir, {"report", "-o", "", dir.file("day.kx")});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("kxtool: -o: an empty name names no folder"), std::string::npos) << empty.err;
}

TEST(KxtoolReportFolder, LinksInThePathLeadWhereTheSystemSays) {
  SKIP_IF_WINDOWS_KXTOOL();
  // deep/x/l -> ../t reached through the link d -> deep/x: the site is
  // deep/t, as the system resolves it, not ./t.
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
  fs::create_directories(dir.file("deep/x"));
  fs::create_directory_symlink("deep/x", dir.file("d"));
  fs::create_directory_symlink("../t", dir.file("deep/x/l"));
  EXPECT_EQ(run_kxtool(dir, {"report", "-o", dir.file("d/l"), dir.file("day.kx")}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir.file("deep/t/index.html")));
  EXPECT_FALSE(fs::exists(dir.file("t")));
  // A ".." after a link climbs from the link's target.
  EXPECT_EQ(run_kxtool(dir, {"report", "-o", dir.file("d/../site"), dir.file("day.kx")}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir.file("deep/site/index.html")));
  EXPECT_FALSE(fs::exists(dir.file("site")));
}

TEST(KxtoolReportFolder, RunsAtOnceIntoOneNewFolderAllSucceed) {
  SKIP_IF_WINDOWS_KXTOOL();
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(1440));
  std::string command;
  for (int i = 0; i < 4; ++i)
    command +=
        "(" + testing::kxtool_command({"report", "-o", dir.file("site"), dir.file("day.kx")}) + " 2>&1; echo $?) & ";
  command += "wait";
  EXPECT_EQ(testing::shell_output(command), "0\n0\n0\n0\n");
  EXPECT_TRUE(fs::is_regular_file(dir.file("site/index.html")));
  for (const auto& entry : fs::directory_iterator(dir.file("")))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(KxtoolReportFolder, AFileSizeLimitIsAFailedWriteThatLeavesNothingBehind) {
  SKIP_IF_WINDOWS_KXTOOL();
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
  const std::string command = "ulimit -f 8; " +
                              testing::kxtool_command({"report", "-o", dir.file("site"), dir.file("day.kx")}) +
                              " 2> /dev/null; echo $?";
  EXPECT_EQ(testing::shell_output(command), "4\n");
  EXPECT_FALSE(fs::exists(dir.file("site")));
  for (const auto& entry : fs::directory_iterator(dir.file("")))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

}  // namespace
}  // namespace airtally
