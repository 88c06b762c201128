// Files and streams written with the failing step and its errno told: an
// open that fails writes nothing, a write that fails is told apart from
// it, and scratch names stay beside their path.
#include "text/file_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>

#include "temp_dir.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(WriteFile, TellsTheStepThatFailedAndItsErrno) {
  TempDir dir;
  testing::write_file(dir.file("kept"), std::string("old"));
  struct Case {
    std::string path;
    const char* how;
    int open_error;
    int write_error;
  };
  const Case cases[] = {
      {dir.file("new"), "wb", 0, 0},   {dir.file("missing/new"), "wb", ENOENT, 0},
      {dir.file(""), "wb", EISDIR, 0}, {dir.file("kept"), "wbx", EEXIST, 0},
      {"/dev/full", "wb", 0, ENOSPC},
  };
  for (const Case& c : cases) {
    const FileWritten written = write_file(c.path, c.how, "text");
    EXPECT_EQ(written.open_error, c.open_error) << c.path;
    EXPECT_EQ(written.write_error, c.write_error) << c.path;
    EXPECT_EQ(written.failed(), c.open_error != 0 || c.write_error != 0) << c.path;
  }
  EXPECT_EQ(read_file(dir.file("new")), "text");
  EXPECT_EQ(read_file(dir.file("kept")), "old");
}

TEST(WriteFile, GivesThePermissionBitsAsked) {
  TempDir dir;
  ASSERT_FALSE(write_file(dir.file("chart.svg"), "wbx", "svg", 0604u).failed());
  EXPECT_EQ(fs::status(dir.file("chart.svg")).permissions() & fs::perms::all, fs::perms(0604));
  EXPECT_EQ(read_file(dir.file("chart.svg")), "svg");
}

TEST(WriteToStream, AStreamThatCannotBeWrittenGivesItsErrno) {
  TempDir dir;
  std::FILE* out = std::fopen(dir.file("out").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(write_and_flush(out, "text"), 0);
  std::fclose(out);
  EXPECT_EQ(read_file(dir.file("out")), "text");

  std::FILE* in = std::fopen(dir.file("out").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::setvbuf(in, nullptr, _IONBF, 0);
  EXPECT_EQ(write_to_stream(in, "more"), EBADF);
  std::fclose(in);
  EXPECT_EQ(read_file(dir.file("out")), "text");
}

// The scratch name stays in the target's folder, so that a rename puts it
// in place, is hidden, and fits the folder's longest name however long the
// target's own name is.
TEST(ScratchName, IsHiddenBesideTheTargetAndFitsTheLongestName) {
  const std::string first = scratch_name("/site/report", "new");
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(/site/\.report\.[0-9a-f]{16}\.new)"))) << first;
  EXPECT_NE(scratch_name("/site/report", "new", 1), first);
  EXPECT_TRUE(std::regex_match(scratch_name("report", "old"), std::regex(R"(\.report\.[0-9a-f]{16}\.old)")));

  TempDir dir;
  const std::size_t longest = static_cast<std::size_t>(::pathconf(dir.file("").c_str(), _PC_NAME_MAX));
  for (const std::size_t size : {std::size_t{1}, longest - 22, longest - 21, std::size_t{240}, longest}) {
    SCOPED_TRACE(size);
    const std::string target = dir.file(std::string(size, 'n'));
    const std::string name = scratch_name(target, "new");
    const fs::path scratch(name);
    EXPECT_EQ(scratch.parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(scratch.filename().string()[0], '.');
    EXPECT_LE(scratch.filename().string().size(), longest);
    EXPECT_EQ(size + 22 <= longest, name.find('~') == std::string::npos) << name;
    EXPECT_TRUE(is_scratch_name(target, "new", scratch.filename().string())) << name;
    // The name can be made and put in place.
    ASSERT_FALSE(write_file(name, "wbx", "text").failed()) << name;
    ASSERT_EQ(std::rename(name.c_str(), target.c_str()), 0) << name;
    EXPECT_EQ(read_file(target), "text");
  }
  // Two long names alike in their heads get scratch names of their own.
  const std::string a = dir.file(std::string(250, 'n') + "a"), b = dir.file(std::string(250, 'n') + "b");
  EXPECT_FALSE(is_scratch_name(b, "new", fs::path(scratch_name(a, "new")).filename().string()));
  // A head is not cut inside a UTF-8 character.
  std::string accents;
  while (accents.size() < 250) accents += "\xC3\xA9";
  const std::string cut = fs::path(scratch_name(dir.file(accents), "new")).filename().string();
  const std::size_t tilde = cut.find('~');
  ASSERT_NE(tilde, std::string::npos);
  EXPECT_EQ((tilde - 1) % 2, 0u) << cut;
}

TEST(ScratchName, OnlyTheExactFormIsTheTargetsScratch) {
  const std::string target = "/site/report";
  const std::pair<const char*, bool> cases[] = {
      {".report.0123456789abcdef.new", true},   {".report.0123456789ABCDEF.new", false},
      {".report.0123456789abcde.new", false},   {".report.0123456789abcdef0.new", false},
      {".report.0123456789abcdef.old", false},  {".report.0123456789abcdef.new~", false},
      {"report.0123456789abcdef.new", false},   {".reports.0123456789abcdef.new", false},
      {"..report.0123456789abcdef.new", false}, {".report.0123456789abcdef-new", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_scratch_name(target, "new", name), ours) << name;
}

// A scratch is removed only when its run is gone: its lock free and
// something written under it, or long abandoned; nothing else is touched.
TEST(ClearDeadScratches, RemovesWhatKilledRunsLeftAndNothingElse) {
  TempDir dir;
  const std::string target = dir.file("chart.svg");
  const auto scratch = [&](const char* random) { return dir.file(std::string(".chart.svg.") + random + ".new"); };
  // Left by killed runs: written, or empty and long abandoned.
  testing::write_file(scratch("000000000000dead"), std::string("<svg"));
  testing::write_file(scratch("00000000000001d0"), std::string());
  const std::time_t long_ago = std::time(nullptr) - 3600;
  const struct timeval times[2] = {{long_ago, 0}, {long_ago, 0}};
  ASSERT_EQ(::utimes(scratch("00000000000001d0").c_str(), times), 0);
  // A live run's, locked; one just made, not locked yet; names not its own.
  testing::write_file(scratch("00000000000011fe"), std::string("<svg"));
  const int held = ::open(scratch("00000000000011fe").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  testing::write_file(scratch("0000000000000ee0"), std::string());
  for (const char* other : {".chart.svg.000000000000dead.new.keep", ".chart.svg.00000000dead.new", "chart.svg.old",
                            ".chart.svgs.000000000000dead.new", ".chart.svg.000000000000dead.old"})
    testing::write_file(dir.file(other), std::string("keep"));
  fs::create_directory(scratch("00000000000f01de"));  // a folder is no scratch file
  fs::create_symlink("chart.svg.old", scratch("000000000000714c"));

  clear_dead_scratches(target, "new", ScratchShape::file);
  ::close(held);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.file(""))) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".chart.svg.00000000000011fe.new", ".chart.svg.0000000000000ee0.new",
                                         ".chart.svg.000000000000dead.new.keep", ".chart.svg.00000000dead.new",
                                         "chart.svg.old", ".chart.svgs.000000000000dead.new",
                                         ".chart.svg.000000000000dead.old", ".chart.svg.00000000000f01de.new",
                                         ".chart.svg.000000000000714c.new"}));
}

}  // namespace
}  // namespace airtally
