// Files and streams written with the failing step and its errno told: an
// open that fails writes nothing, a write that fails is told apart from
// it, and scratch names stay beside their path.
#include "text/file_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <regex>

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

// The scratch name stays in the base's folder, so that a rename puts it in place.
TEST(ScratchName, IsTheBaseWithARandomPartAndTheKind) {
  const std::string first = scratch_name("/site/.report", "new");
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(/site/\.report\.[0-9a-f]{16}\.new)"))) << first;
}

}  // namespace
}  // namespace airtally
