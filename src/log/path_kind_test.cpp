// What is at a path: each kind of thing, with links followed or not, and
// the errno kept when nothing can be seen.
#include "log/path_kind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(LookAtPath, TellsEachKindWithLinksFollowedOrNot) {
  TempDir dir;
  std::ofstream(dir.file("file")) << "text";
  fs::permissions(dir.file("file"), fs::perms(0640));
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("file", dir.file("link"));
  fs::create_symlink("nowhere", dir.file("dangling"));
  fs::create_symlink("loop", dir.file("loop"));

  struct Case {
    std::string path;
    bool follow;
    PathKind kind;
    int error;
  };
  const Case cases[] = {
      {dir.file("file"), true, PathKind::regular, 0},
      {dir.file("file"), false, PathKind::regular, 0},
      {dir.file("folder"), true, PathKind::directory, 0},
      {dir.file("fifo"), true, PathKind::special, 0},
      {"/dev/null", true, PathKind::special, 0},
      {dir.file("link"), true, PathKind::regular, 0},
      {dir.file("link"), false, PathKind::symlink, 0},
      {dir.file("dangling"), true, PathKind::missing, ENOENT},
      {dir.file("dangling"), false, PathKind::symlink, 0},
      {dir.file("absent"), false, PathKind::missing, ENOENT},
      {dir.file("file/below"), true, PathKind::missing, ENOTDIR},
      {dir.file("loop"), true, PathKind::unreachable, ELOOP},
  };
  for (const Case& c : cases) {
    const PathInfo info = look_at_path(c.path, c.follow);
    EXPECT_EQ(info.kind, c.kind) << c.path << (c.follow ? " followed" : "");
    EXPECT_EQ(info.error, c.error) << c.path << (c.follow ? " followed" : "");
    EXPECT_EQ(info.found(), c.error == 0) << c.path;
  }
  // The bits are those of what the link leads to when it is followed.
  EXPECT_EQ(look_at_path(dir.file("link"), true).mode, 0640u);
  EXPECT_EQ(look_at_path(dir.file("link"), false).mode, 0777u);
}

}  // namespace
}  // namespace airtally
