// A kxtool serve run in the background for the tests, and plain sockets
// that ask it: its address, its end by a signal, and answers as they came.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"

#define SKIP_WITHOUT_SERVE() \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without serve"

namespace airtally::testing {

// Writes a log of `records` records to `path`, one a minute from `start`,
// the n-th requesting `first_bytes` + n bytes, so that a record in the
// wrong row shows.
inline void write_minute_log(const std::string& path, int records, LogTime start, std::uint32_t first_bytes) {
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock c;
    c[Counter::bytes_requested] = first_bytes + static_cast<std::uint32_t>(i);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  write_file(path, b.bytes);
}

// A kxtool serve running in the background, and the address it listens at.
class Server {
 public:
  Server(const TempDir& dir, std::vector<std::string> args) : err_path_(dir.file("serve-stderr.txt")) {
    std::vector<std::string> words = {KXTOOL_BINARY, "serve", "--listen", "127.0.0.1:0"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(ends[1], 1);
      dup2(err, 2);
      close(ends[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ends[1]);
    // The first line is the address, within a few seconds.
    pollfd wait{ends[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 5000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') address_ += c;
    out_ = ends[0];
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  const std::string& address() const { return address_; }
  std::uint16_t port() const {
    const std::size_t colon = address_.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(address_.substr(colon + 1)));
  }

  // Sends `signal` and waits for the end; the exit status, or 128 + signal.
  int end(int signal) {
    kill(pid_, signal);
    int raw = 0;
    if (waitpid(pid_, &raw, 0) != pid_) return -1;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
  }
  std::string err() const { return testing::read_file(err_path_); }
  // Its resident memory now, in MiB (from /proc).
  long resident_mib() const {
    const std::string status = testing::read_file("/proc/" + std::to_string(pid_) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6)) / 1024;
  }

 private:
  std::string err_path_;
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string address_;
};

// A socket connected to the server from 127.0.0.`from`; -1 when it could
// not connect.
inline int connect_to(std::uint16_t port, int from = 1) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + static_cast<unsigned>(from));
  if (from != 1) (void)bind(s, reinterpret_cast<const sockaddr*>(&here), sizeof here);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// An answer as it came: its status, its header lines (Date left out, which
// changes by the second) and its body.
struct Answer {
  int status = 0;
  std::vector<std::string> headers;
  std::string body;

  bool has(const std::string& header) const {
    return std::find(headers.begin(), headers.end(), header) != headers.end();
  }
};

// Sends `request` whole and reads the answer to the server's end of it.
inline Answer ask_raw(std::uint16_t port, const std::string& request) {
  Answer answer;
  const int s = connect_to(port);
  if (s < 0) return answer;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[8192];
  pollfd wait{s, POLLIN, 0};
  while (poll(&wait, 1, 10000) == 1) {
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  close(s);
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  std::size_t at = raw.find("\r\n") + 2;
  while (at < head_end) {
    const std::size_t line_end = raw.find("\r\n", at);
    const std::string line = raw.substr(at, line_end - at);
    if (line.rfind("Date: ", 0) != 0) answer.headers.push_back(line);
    at = line_end + 2;
  }
  answer.body = raw.substr(head_end + 4);
  return answer;
}

inline Answer ask(std::uint16_t port, const std::string& method, const std::string& target) {
  return ask_raw(port, method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
}

}  // namespace airtally::testing
