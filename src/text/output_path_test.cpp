// The output rule on paths that kxtool's end-to-end cases do not make: a
// loop of links and a socket are refused, and left as they were; and the
// walk along a chain of links that every output path takes.
#include "text/output_path.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(OutputPath, ALoopOfLinksIsRefusedAndNothingIsMade) {
  TempDir dir;
  const fs::path a = dir.file("a.svg"), b = dir.file("b.svg");
  fs::create_symlink("b.svg", a);
  fs::create_symlink("a.svg", b);
  const OutputError error = write_output_file(a.string(), "chart");
  EXPECT_EQ(error.fault, OutputFault::unreachable);
  EXPECT_EQ(error.error_number, ELOOP);
  EXPECT_TRUE(fs::is_symlink(a));
  EXPECT_TRUE(fs::is_symlink(b));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 2);
}

// A socket cannot be opened as a file: the open's error is told, and the
// socket is not replaced by a file.
TEST(OutputPath, ASocketIsOpenedInPlaceAndItsRefusalTold) {
  TempDir dir;
  const std::string path = dir.file("chart.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  EXPECT_EQ(find_output_target(path).way, OutputWay::in_place);
  const OutputError error = write_output_file(path, "chart");
  EXPECT_EQ(error.fault, OutputFault::cannot_open);
  EXPECT_EQ(error.error_number, ENXIO);
  EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
  ::close(listener);
}

// Where follow_links stops, for chains made in a fresh folder.
TEST(FollowLinks, EndsAtTheFirstNameThatIsNoLink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target ("@" before a name in the folder)
    std::string start;
    int most;
    std::string end;  // where the walk stops, in the folder
    PathKind kind;
    int error;   // of the look at the end
    int broken;  // why the chain could not be followed
  };
  const std::vector<Case> cases = {
      {"no link", {}, "file", max_links, "file", PathKind::regular, 0, 0},
      {"a chain, relative and absolute",
       {{"a", "sub/b"}, {"sub/b", "@c"}, {"c", "file"}},
       "a",
       max_links,
       "file",
       PathKind::regular,
       0,
       0},
      {"a link's target from the link's folder",
       {{"sub/d", "../file"}},
       "sub/d",
       max_links,
       "sub/../file",
       PathKind::regular,
       0,
       0},
      {"a dangling link", {{"a", "nowhere"}}, "a", max_links, "nowhere", PathKind::missing, ENOENT, 0},
      {"a link through a file", {{"a", "file/x"}}, "a", max_links, "file/x", PathKind::missing, ENOTDIR, 0},
      {"a loop", {{"a", "b"}, {"b", "a"}}, "a", max_links, "a", PathKind::symlink, 0, ELOOP},
      {"a link to a folder", {{"a", "sub"}}, "a", max_links, "sub", PathKind::directory, 0, 0},
      {"more links than asked for", {{"a", "b"}, {"b", "c"}, {"c", "file"}}, "a", 2, "c", PathKind::symlink, 0, ELOOP},
      {"as many links as asked for", {{"a", "b"}, {"b", "c"}, {"c", "file"}}, "a", 3, "file", PathKind::regular, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir.file("");
    fs::create_directory(folder / "sub");
    std::ofstream(folder / "file") << "text";
    for (const auto& [name, target] : c.links)
      fs::create_symlink(target.starts_with("@") ? folder / target.substr(1) : fs::path(target), folder / name);
    const LinkChainEnd end = follow_links(folder / c.start, nullptr, c.most);
    EXPECT_EQ(end.file, folder / c.end) << c.what;
    EXPECT_EQ(end.what.kind, c.kind) << c.what;
    EXPECT_EQ(end.what.error, c.error) << c.what;
    EXPECT_EQ(end.broken, c.broken) << c.what;
  }
}

// The system's own count: a chain of max_links links is followed, one more
// is a loop; and every name reached is tidied when asked.
TEST(FollowLinks, CountsAsTheSystemDoesAndTidiesEachNameReached) {
  TempDir dir;
  const fs::path folder = dir.file("");
  std::ofstream(folder / "file") << "text";
  fs::create_symlink("file", folder / "link0");
  for (int n = 1; n <= max_links; ++n)
    fs::create_symlink("link" + std::to_string(n - 1), folder / ("link" + std::to_string(n)));
  const fs::path longest = folder / ("link" + std::to_string(max_links - 1));
  EXPECT_EQ(follow_links(longest).file, folder / "file");
  EXPECT_TRUE(std::ifstream(longest).good());  // the system follows it too
  const LinkChainEnd too_long = follow_links(folder / ("link" + std::to_string(max_links)));
  EXPECT_EQ(too_long.broken, ELOOP);
  EXPECT_FALSE(std::ifstream(folder / ("link" + std::to_string(max_links))).good());

  fs::create_directory(folder / "sub");
  fs::create_symlink("../sub/../file", folder / "sub/up");
  const auto normal = [](const fs::path& name) { return name.lexically_normal(); };
  const LinkChainEnd tidied = follow_links(folder / "sub/up", normal);
  EXPECT_EQ(tidied.file, (folder / "file").lexically_normal());
  EXPECT_EQ(tidied.what.kind, PathKind::regular);
}

}  // namespace
}  // namespace airtally
