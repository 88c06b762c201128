// A folder made whole and replaced whole: by what is at the path, with a
// marker that says the folder may be replaced, and nothing left behind.
#include "text/output_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "temp_dir.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// The leading dot matters: write_file refuses names that start with one, so only commit can put
// the marker in the folder.
constexpr const char* marker = ".made-by-test";
// Only this many bytes, 13, are read back from a marker file and compared, so a longer file that
// begins with them passes too.
constexpr const char* marker_text = "made by test\n";

// The names in a folder, hidden ones too.
std::set<std::string> names_in(const fs::path& folder) {
  // A set, since directory_iterator gives names in no fixed order; comparing it whole also catches
  // a leftover lock file.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Makes a folder at `path` holding `file`, by the rule; the error, if any.
OutputError make_folder(const std::string& path, const std::string& file) {
  const FolderTarget target = find_output_folder(path, marker, marker_text);
  EXPECT_FALSE(target.foreign) << path;
  // On either early return below, the destructor removes the scratch folder, as commit has not
  // succeeded.
  ScratchFolder scratch(target);
  if (scratch.error().failed()) return scratch.error();
  if (OutputError e = scratch.write_file(file, "text of " + file); e.failed()) return e;
  return scratch.commit(marker, marker_text);
}

TEST(OutputFolder, ANewFolderIsMadeAndAMarkedOneReplacedWhole) {
  TempDir dir;
  const fs::path site = dir.file("site");
  ASSERT_FALSE(make_folder(site.string(), "a.html").failed());
  EXPECT_EQ(names_in(site), (std::set<std::string>{".made-by-test", "a.html"}));
  ::chmod(site.c_str(), 0750);
  // The trailing slash is dropped by plain_path, so the same folder is found. Its mode, 0750, is
  // read when the scratch folder is made and given to the new one in commit.
  ASSERT_FALSE(make_folder(site.string() + "/", "b.html").failed());
  EXPECT_EQ(names_in(site), (std::set<std::string>{".made-by-test", "b.html"}));
  EXPECT_EQ(read_file((site / "b.html").string()), "text of b.html");
  EXPECT_EQ(fs::status(site).permissions() & fs::perms::all, fs::perms(0750));
  // Scratch and old folders are made beside the target, so a leftover would show up here.
  EXPECT_EQ(names_in(dir.file("")), (std::set<std::string>{"site"}));  // no scratch or old folder left
}

TEST(OutputFolder, WhatReportDidNotMakeIsRefusedAndLeftAsItIs) {
  TempDir dir;
  fs::create_directory(dir.file("plain"));
  testing::write_file(dir.file("plain/keep.txt"), std::string("keep"));
  testing::write_file(dir.file("file.txt"), std::string("keep"));
  fs::create_directory(dir.file("forged"));
  // Right name, wrong text: the first 13 bytes, "something els", differ from the marker's.
  testing::write_file(dir.file("forged/.made-by-test"), std::string("something else\n"));
  fs::create_directory(dir.file("linked"));
  testing::write_file(dir.file("elsewhere"), std::string(marker_text));
  // The text behind this link is right, but the marker is looked at without following links, so it
  // does not count as a regular file.
  fs::create_symlink(dir.file("elsewhere"), dir.file("linked/.made-by-test"));
  for (const char* name : {"plain", "file.txt", "forged", "linked"}) {
    const FolderTarget target = find_output_folder(dir.file(name), marker, marker_text);
    EXPECT_TRUE(target.foreign) << name;
    // A foreign folder is no error of lookup: callers have to check both fields.
    EXPECT_FALSE(target.error.failed()) << name;
  }
  EXPECT_EQ(read_file(dir.file("plain/keep.txt")), "keep");
}

TEST(OutputFolder, ALinkIsFollowedAndItsTargetReplaced) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  ASSERT_FALSE(make_folder(dir.file("real/site"), "a.html").failed());
  // A relative link is resolved against the folder that holds the link, not the working directory.
  fs::create_directory_symlink("real/site", dir.file("link"));
  ASSERT_FALSE(make_folder(dir.file("link"), "b.html").failed());
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_EQ(names_in(dir.file("real/site")), (std::set<std::string>{".made-by-test", "b.html"}));
  // A dangling link's target is made.
  fs::create_directory_symlink("real/new", dir.file("dangling"));
  ASSERT_FALSE(make_folder(dir.file("dangling"), "c.html").failed());
  EXPECT_EQ(names_in(dir.file("real/new")), (std::set<std::string>{".made-by-test", "c.html"}));
  // A loop of links cannot be followed.
  fs::create_symlink("loop-b", dir.file("loop-a"));
  fs::create_symlink("loop-a", dir.file("loop-b"));
  // Only the parent is made canonical beforehand, so the loop reaches follow_links, which stops at
  // its limit of hops with ELOOP.
  EXPECT_EQ(find_output_folder(dir.file("loop-a"), marker, marker_text).error.error_number, ELOOP);
}

TEST(OutputFolder, AnUnfinishedFolderLeavesNothingAndNamesStayInside) {
  TempDir dir;
  {
    ScratchFolder scratch(find_output_folder(dir.file("site"), marker, marker_text));
    ASSERT_FALSE(scratch.error().failed());
    EXPECT_FALSE(scratch.write_file("a.html", "a").failed());
    for (const char* bad : {"../escape.html", "sub/a.html", ".hidden", "", "..\\x"})
      EXPECT_EQ(scratch.write_file(bad, "x").error_number, EINVAL) << bad;
  }
  // Leaving the block without commit removed the scratch folder with a.html in it.
  EXPECT_TRUE(names_in(dir.file("")).empty());
  // Finding the target succeeds, as a missing path is allowed; create_directory then fails because
  // it makes no parent folders.
  ScratchFolder orphan(find_output_folder(dir.file("no/such/site"), marker, marker_text));
  EXPECT_EQ(orphan.error().error_number, ENOENT);
}

}  // namespace
}  // namespace airtally
