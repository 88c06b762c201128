// A Prometheus server run for a test on a free loopback port, from a
// configuration and a storage folder of the test's, and its HTTP API asked
// over a plain socket; stopped at the test's end.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kxtool_program.h"
#include "serve_run.h"

namespace airtally::testing {

// A loopback port that no one listened at a moment ago.
inline std::uint16_t free_loopback_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  std::uint16_t port = 0;
  if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) == 0)
    port = ntohs(at.sin_port);
  close(s);
  return port;
}

// `text` as a URL's query value: all but letters and digits percent-encoded.
inline std::string url_encoded(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) {
      out += ch;
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

// A chunked body (RFC 9112's chunked transfer coding) made whole.
inline std::string unchunked(const std::string& body) {
  std::string whole;
  for (std::size_t at = 0;;) {
    const std::size_t line_end = body.find("\r\n", at);
    if (line_end == std::string::npos) return whole;
    const std::size_t size = std::stoul(body.substr(at, line_end - at), nullptr, 16);
    if (size == 0) return whole;
    whole += body.substr(line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
}

// The body of a GET of `target` on the loopback `port`, or none when it
// does not answer 200.
inline std::optional<std::string> http_get(std::uint16_t port, const std::string& target) {
  const Answer answer = ask(port, "GET", target);
  if (answer.status != 200) return std::nullopt;
  return answer.has("Transfer-Encoding: chunked") ? unchunked(answer.body) : answer.body;
}

// A Prometheus server started with `config` (YAML), storing in the folder
// `storage`, with the options `more`; ready (its /-/ready answers) or
// failed when the constructor returns.
class Prometheus {
 public:
  Prometheus(const TempDir& dir, const std::string& config, const std::string& storage,
             std::vector<std::string> more = {})
      : port_(free_loopback_port()), log_path_(dir.file("prometheus-log.txt")) {
    const std::string config_path = dir.file("prometheus.yml");
    write_file(config_path, config);
    std::vector<std::string> words = {"prometheus", "--config.file=" + config_path,
                                      "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                      "--storage.tsdb.path=" + storage};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = http_get(port_, "/-/ready").has_value();
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  Prometheus(const Prometheus&) = delete;
  Prometheus& operator=(const Prometheus&) = delete;
  ~Prometheus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  // What it wrote, for a failure's message.
  std::string log() const { return read_file(log_path_); }

  // The instant query `expr` at `time` (Unix seconds, as text; now when
  // empty): each series' metric name and value as Prometheus gives it
  // (its float as text); none when the query failed.
  std::optional<std::map<std::string, std::string>> query(const std::string& expr, const std::string& time = "") const {
    std::string target = "/api/v1/query?query=" + url_encoded(expr);
    if (!time.empty()) target += "&time=" + time;
    const std::optional<std::string> body = http_get(port_, target);
    if (!body || body->find("\"status\":\"success\"") == std::string::npos) return std::nullopt;
    // {"metric":{"__name__":"NAME",...},"value":[TIME,"VALUE"]}, each series.
    std::map<std::string, std::string> values;
    for (std::size_t at = 0; (at = body->find("{\"metric\":{", at)) != std::string::npos;) {
      const std::size_t name_at = body->find("\"__name__\":\"", at);
      const std::size_t value_at = body->find("\"value\":[", at);
      if (value_at == std::string::npos) break;
      std::string name;
      if (name_at != std::string::npos && name_at < value_at) {
        const std::size_t start = name_at + 12;
        name = body->substr(start, body->find('"', start) - start);
      }
      const std::size_t start = body->find(",\"", value_at) + 2;
      values[name] = body->substr(start, body->find('"', start) - start);
      at = start;
    }
    return values;
  }

 private:
  std::uint16_t port_;
  std::string log_path_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace airtally::testing
