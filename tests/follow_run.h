// A kxtool run that follows logs (import --follow, dump --follow): started
// in the background with its output in files, watched with deadlines, and
// ended by a signal; and the appends that a log's writer makes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally::testing {

// Appends `bytes` to the file at `path` in one write, as a log's writer
// adds a record.
inline void append_bytes(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The bytes of `bytes` from `from` to `to`.
inline Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Whether `done()` holds within `limit`, looked at every 20 ms.
template <typename Done>
bool within(std::chrono::milliseconds limit, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// kxtool, run straight with `args`, its standard output and error in files
// of `dir`; with `poll`, made to follow by looking every half second
// instead of through inotify.
class FollowRun {
 public:
  FollowRun(const TempDir& dir, const std::vector<std::string>& args, bool poll)
      : out_path_(dir.file("follow-stdout.txt")), err_path_(dir.file("follow-stderr.txt")) {
    std::vector<std::string> words = {KXTOOL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(none, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::setenv("TZ", "UTC", 1);
      ::setenv("LC_ALL", "C", 1);
      if (poll)
        ::setenv("KXTOOL_FOLLOW_POLL", "1", 1);
      else
        ::unsetenv("KXTOOL_FOLLOW_POLL");
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(none);
  }
  FollowRun(const FollowRun&) = delete;
  FollowRun& operator=(const FollowRun&) = delete;
  ~FollowRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Sends `signal` and waits up to 5 s for the end; the exit status (128 +
  // the signal for a run that a signal killed; -1 when it did not end).
  int stop(int signal) {
    ::kill(pid_, signal);
    const bool ended = within(std::chrono::seconds(5), [this] {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return true;
    });
    return ended ? status_ : -1;
  }

  std::string out() const { return read_file(out_path_); }
  std::string err() const { return read_file(err_path_); }

 private:
  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace airtally::testing
