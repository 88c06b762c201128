// The output rule on paths that kxtool's end-to-end cases do not make: a
// loop of links and a socket are refused, and left as they were.
#include "text/output_path.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

}  // namespace
}  // namespace airtally
