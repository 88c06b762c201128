// Where kxtool report makes its site, by what is at DIR: a new folder is
// made, one that report made is replaced whole (through a link too), and
// anything else is refused and left as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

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

// The hidden names beside DIR ("site"): scratch folders and anything else.
std::set<std::string> hidden_beside(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.file("")))
    if (entry.path().filename().string()[0] == '.') names.insert(entry.path().filename().string());
  return names;
}

TEST(KxtoolReportFolder, NamesUpToTheLongestTheSystemTakes) {
  SKIP_IF_WINDOWS_KXTOOL();
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
  const long longest = ::pathconf(dir.file("").c_str(), _PC_NAME_MAX);
  for (const long size : {240L, longest}) {
    SCOPED_TRACE(size);
    const std::string site = dir.file(std::string(static_cast<std::size_t>(size), 's'));
    for (int run = 0; run < 2; ++run) {  // made, then replaced
      const ProgramRun made = run_kxtool(dir, {"report", "-o", site, dir.file("day.kx")});
      EXPECT_EQ(made.status, 0);
      EXPECT_EQ(made.err, "");
      EXPECT_TRUE(fs::is_regular_file(site + "/index.html"));
    }
    EXPECT_EQ(hidden_beside(dir), std::set<std::string>{});
  }
}

// A scratch folder as a run left it: the lock file that the run locked
// (holding its process id), and a page.
void make_scratch_folder(const std::string& path, bool with_lock_file = true) {
  fs::create_directory(path);
  if (with_lock_file) testing::write_file(path + "/.lock", std::string("12345\n"));
  testing::write_file(path + "/index.html", std::string("<!DOCTYPE html>"));
}

// A report killed midway leaves its scratch folder; the next report into
// the same DIR removes it.
TEST(KxtoolReportFolder, TheScratchFolderOfAKilledRunIsClearedByTheNext) {
  SKIP_IF_WINDOWS_KXTOOL();
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(1440));
  const std::string log = read_file(dir.file("day.kx"));
  // The run reads its log from a pipe that is fed only half of it, so that
  // it is sure to be midway, its scratch folder made, when it is killed.
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    ::dup2(feed[0], 0);
    ::close(feed[0]);
    ::close(feed[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    const std::string site = dir.file("site");
    ::execl(KXTOOL_BINARY, "kxtool", "report", "-o", site.c_str(), "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(feed[0]);
  ASSERT_EQ(::write(feed[1], log.data(), log.size() / 2), static_cast<ssize_t>(log.size() / 2));
  // Killed once its scratch folder is there and locked.
  std::string scratch;
  for (int wait = 0; wait < 2000 && scratch.empty(); ++wait) {
    for (const std::string& name : hidden_beside(dir)) {
      std::error_code none;
      if (fs::file_size(dir.file(name + "/.lock"), none) > 0 && !none) scratch = name;
    }
    if (scratch.empty()) ::usleep(5000);
  }
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ::close(feed[1]);
  ASSERT_FALSE(scratch.empty()) << "no locked scratch folder seen beside DIR";
  EXPECT_EQ(hidden_beside(dir), std::set<std::string>{scratch});  // the killed run's leftover

  const ProgramRun next = run_kxtool(dir, {"report", "-o", dir.file("site"), dir.file("day.kx")});
  EXPECT_EQ(next.status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir.file("site/index.html")));
  EXPECT_EQ(hidden_beside(dir), std::set<std::string>{});
}

// Only what killed runs left for this DIR is removed: a scratch folder whose
// lock is free and was taken, or that was left long ago before its lock
// file was made. A live run's (its lock held), one just made, another
// DIR's, a name not exactly a scratch name and a link are left alone.
TEST(KxtoolReportFolder, OnlyTheScratchFoldersOfDeadRunsAreCleared) {
  SKIP_IF_WINDOWS_KXTOOL();
  TempDir dir;
  testing::write_file(dir.file("day.kx"), log_gen::synthetic_log(96));
  const auto at = [&](const char* name) { return dir.file(name); };
  make_scratch_folder(at(".site.0123456789abcdef.new"));         // killed: removed
  make_scratch_folder(at(".site.00000000000000a0.new"), false);  // killed before locking, long ago: removed
  const std::time_t long_ago = std::time(nullptr) - 3600;
  const struct timeval times[2] = {{long_ago, 0}, {long_ago, 0}};
  ASSERT_EQ(::utimes(at(".site.00000000000000a0.new").c_str(), times), 0);
  make_scratch_folder(at(".site.fedcba9876543210.new"));         // live: kept
  make_scratch_folder(at(".site.00000000000000b0.new"), false);  // just made, lock file to come: kept
  const std::set<std::string> kept = {
      ".site.fedcba9876543210.new",     ".site.00000000000000b0.new", ".other.0123456789abcdef.new",
      ".site.0123456789abcdef.new.bak", ".site.0123456789ABCDEF.new", ".site.01234567.new",
      "site.0123456789abcdef.new",      ".site.0123456789abcdef.old", ".site.00000000000000c0.new"};
  for (const char* other :
       {".other.0123456789abcdef.new", ".site.0123456789abcdef.new.bak", ".site.0123456789ABCDEF.new",
        ".site.01234567.new", "site.0123456789abcdef.new", ".site.0123456789abcdef.old"})
    make_scratch_folder(at(other));
  fs::create_directory_symlink("site.0123456789abcdef.new", at(".site.00000000000000c0.new"));
  const int held = ::open(at(".site.fedcba9876543210.new/.lock").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const ProgramRun run = run_kxtool(dir, {"report", "-o", at("site"), at("day.kx")});
  ::close(held);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_regular_file(at("site/index.html")));
  std::set<std::string> left = hidden_beside(dir);
  if (fs::exists(at("site.0123456789abcdef.new"))) left.insert("site.0123456789abcdef.new");
  EXPECT_EQ(left, kept);
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(at(name.c_str()) + "/index.html")) << name;
}

}  // namespace
}  // namespace airtally
