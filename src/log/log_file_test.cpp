// Opening a log: a file of a followed folder is opened only when it is a
// regular file, and at once whatever was swapped in under its name (a FIFO
// with no writer, a link to one).
#include "log/log_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "temp_dir.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(OpenLogFile, RegularOnlyOpensNothingElseAndNeverWaits) {
  TempDir dir;
  std::ofstream(dir.file("day.kx")) << "bytes";
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir.file("to-fifo"));
  fs::create_symlink("day.kx", dir.file("to-day.kx"));

  struct Case {
    const char* name;
    bool regular_only;
    bool opens;
    const char* not_regular;
    int error;
  };
  const Case cases[] = {
      {"day.kx", true, true, nullptr, 0},
      {"day.kx", false, true, nullptr, 0},
      {"to-day.kx", false, true, nullptr, 0},
      {"to-day.kx", true, false, "a symbolic link", 0},
      {"to-fifo", true, false, "a symbolic link", 0},
      {"fifo", true, false, "a FIFO", 0},
      {"folder", true, false, "a folder", 0},
      {"missing", true, false, nullptr, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.regular_only ? ", regular only" : ""));
    const std::string path = dir.file(c.name);
    auto opening = std::async(std::launch::async, [&] { return open_log_file(path.c_str(), c.regular_only); });
    if (opening.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      // A writer lets the blocked open go, so that the test can end.
      const int writer = ::open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      opening.wait();
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the open waited";
    }
    LogFile log = opening.get();
    EXPECT_EQ(log.file != nullptr, c.opens);
    EXPECT_STREQ(log.not_regular, c.not_regular);
    EXPECT_EQ(log.error, c.error);
    if (log.file != nullptr) {
      char byte = 0;
      EXPECT_EQ(std::fread(&byte, 1, 1, log.file), 1u);
      EXPECT_EQ(byte, 'b');
    }
    close_log_file(log);
  }
}

}  // namespace
}  // namespace airtally
#endif
