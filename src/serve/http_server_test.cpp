// The server's bounds on work, over real sockets: a page's work stops once
// its time is up, its client has gone or the server stops, and the answers
// that take no work are given while every worker is busy.
#include "serve/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "serve/dashboard.h"
#include "serve/work_limit.h"

namespace airtally::serve {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server whose /slow works until its bound says stop (for at most 20 s),
// counting the pages whose work has ended and the longest it took; every
// other path is answered at once.
struct SlowServer {
  HttpServer server;
  std::atomic<int> ended{0};
  std::atomic<double> longest{0};
  // The seconds a page at work goes on for after it is told to stop (a
  // page that looks at its stop only now and then), 0 for none.
  std::atomic<double> linger{0};
  std::uint16_t port = 0;

  explicit SlowServer(ServerLimits limits) {
    const std::string failed = server.start(
        ListenAddress{"127.0.0.1", 0, false}, limits,
        [this](const Request& request) {
          if (request.path != "/slow") return Response{200, "text/plain", "quick\n"};
          const Clock::time_point start = Clock::now();
          while (!request.stop.over() && seconds_since(start) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          const Clock::time_point stopped = Clock::now();
          while (seconds_since(stopped) < linger) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          const double took = seconds_since(start);
          if (took > longest) longest = took;
          ++ended;
          return Response{200, "text/plain", "slow\n"};
        },
        [](std::string_view path) { return path != "/slow"; });
    EXPECT_EQ(failed, "");
    port = static_cast<std::uint16_t>(std::stoi(server.address().substr(server.address().rfind(':') + 1)));
  }
};

// A socket that has sent a GET of `path`; -1 when it could not connect.
int send_get(std::uint16_t port, const char* path) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(s);
    return -1;
  }
  return s;
}

// Waits for the first bytes of the answer on `s`; whether any came within
// `seconds`.
bool answered_within(int s, double seconds) {
  pollfd wait{s, POLLIN, 0};
  char byte = 0;
  return poll(&wait, 1, static_cast<int>(seconds * 1000)) == 1 && recv(s, &byte, 1, 0) == 1;
}

// Waits until `count` pages have ended, for at most `seconds`.
bool ended(const SlowServer& slow, int count, double seconds) {
  const Clock::time_point start = Clock::now();
  while (slow.ended < count && seconds_since(start) < seconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return slow.ended >= count;
}

TEST(HttpServer, APagesWorkStopsOnceItsTimeIsUpOrItsClientHasGone) {
  {
    ServerLimits limits;
    limits.request_seconds = 1;
    SlowServer slow(limits);
    const int s = send_get(slow.port, "/slow");
    ASSERT_GE(s, 0);
    ASSERT_TRUE(ended(slow, 1, 5));
    EXPECT_LT(slow.longest, 1.8);
    close(s);
  }
  {
    SlowServer slow(ServerLimits{});
    const int s = send_get(slow.port, "/slow");
    ASSERT_GE(s, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(s);  // gone before its answer
    ASSERT_TRUE(ended(slow, 1, 5));
    EXPECT_LT(slow.longest, 1.0);
  }
}

TEST(HttpServer, QuickAnswersAreGivenWhileEveryWorkerIsBusyAndStopEndsTheWorkInHand) {
  ServerLimits limits;
  limits.workers = 2;
  limits.threads = 2;
  SlowServer slow(limits);
  std::vector<int> busy;
  busy.reserve(8);
  for (int i = 0; i < 8; ++i) busy.push_back(send_get(slow.port, "/slow"));  // two at work, six in turn
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    const int quick = send_get(slow.port, "/changes");
    EXPECT_TRUE(answered_within(quick, 5));
    EXPECT_LT(seconds_since(start), 0.25);
    close(quick);
  }
  EXPECT_EQ(slow.ended, 0);
  const Clock::time_point stopping = Clock::now();
  slow.server.stop();
  EXPECT_LT(seconds_since(stopping), 1.0);
  EXPECT_LT(slow.longest, 2.0);
  for (const int s : busy) close(s);
}

// The first line of the answer on `s` ("HTTP/1.1 200 OK"), read within
// `seconds`; empty when none came.
std::string status_line(int s, double seconds) {
  std::string line;
  const Clock::time_point start = Clock::now();
  while (line.find("\r\n") == std::string::npos && seconds_since(start) < seconds) {
    pollfd wait{s, POLLIN, 0};
    if (poll(&wait, 1, 100) != 1) continue;
    char bytes[64];
    const ssize_t got = recv(s, bytes, sizeof bytes, 0);
    if (got <= 0) break;
    line.append(bytes, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find("\r\n"));
}

// Clients that ask for big answers and never read them: the answers made
// and not yet read are held to the server's total, past which a page is
// refused for now, so that such clients cannot take the server's memory.
TEST(HttpServer, AnswersNotYetReadAreHeldToATotal) {
  ServerLimits limits;
  limits.answers_held = 1024 * 1024;
  HttpServer server;
  const std::string big(8 * 1024 * 1024, 'x');  // more than the sockets' buffers take
  ASSERT_EQ(server.start(
                ListenAddress{"127.0.0.1", 0, false}, limits,
                [&big](const Request&) {
                  return Response{200, "text/plain", big};
                },
                [](std::string_view) { return false; }),
            "");
  const auto port = static_cast<std::uint16_t>(std::stoi(server.address().substr(server.address().rfind(':') + 1)));
  std::vector<int> readers;
  std::vector<std::string> statuses;
  for (int i = 0; i < 4; ++i) {
    const int s = send_get(port, "/big");
    ASSERT_GE(s, 0);
    // The first is read as far as its status, and then no more.
    statuses.push_back(status_line(s, 5));
    readers.push_back(s);
  }
  EXPECT_EQ(statuses.front(), "HTTP/1.1 200 OK");
  const auto refused = std::count(statuses.begin(), statuses.end(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(refused, 3) << statuses[1];
  for (const int s : readers) close(s);
  // Once they leave, what they held is given back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int again = send_get(port, "/big");
  EXPECT_EQ(status_line(again, 5), "HTTP/1.1 200 OK");
  close(again);
}

// The whole answer on `s` (its status line, headers and body), read until
// the server closes the connection or `seconds` have passed.
std::string whole_answer(int s, double seconds) {
  std::string answer;
  const Clock::time_point start = Clock::now();
  while (seconds_since(start) < seconds) {
    pollfd wait{s, POLLIN, 0};
    if (poll(&wait, 1, 100) != 1) continue;
    char bytes[4096];
    const ssize_t got = recv(s, bytes, sizeof bytes, 0);
    if (got <= 0) break;
    answer.append(bytes, static_cast<std::size_t>(got));
  }
  return answer;
}

// Pages past the work limit, those at work and those still waiting for a
// worker alike, are answered 503 with a Retry-After and a plain message,
// and a page whose time ran out in turn is not worked out at all.
TEST(HttpServer, APagePastItsWorkLimitIsAnswered503WithARetryAfter) {
  ServerLimits limits;
  limits.workers = 2;
  limits.work_milliseconds = 400;
  limits.retry_after = 7;
  SlowServer slow(limits);
  // The two at work hold their workers past the limit of every page in
  // turn, however the six are spread in time as they are sent.
  slow.linger = 0.5;
  std::vector<int> asked;
  asked.reserve(6);
  for (int i = 0; i < 6; ++i) asked.push_back(send_get(slow.port, "/slow"));  // two at work, four in turn
  for (const int s : asked) {
    ASSERT_GE(s, 0);
    const std::string answer = whole_answer(s, 5);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(answer.find("\r\nRetry-After: 7\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\n\r\nthe request needs more work than the server gives one (0.4 s); ask again later, "
                          "or for a shorter range\n"),
              std::string::npos)
        << answer;
    close(s);
  }
  EXPECT_EQ(slow.ended, 2);
  EXPECT_LT(slow.longest, 1.5);
}

// A stream of pages that keeps every worker busy and more waiting does not
// hold up a heavy page for its whole length: each takes its turn in the
// order they came, the heavy ones within their share.
TEST(HttpServer, AStreamOfPagesDoesNotHoldUpAHeavyOne) {
  ServerLimits limits;
  limits.workers = 2;
  HttpServer server;
  ASSERT_EQ(server.start(
                ListenAddress{"127.0.0.1", 0, false}, limits,
                [](const Request& request) {
                  if (request.path == "/page") std::this_thread::sleep_for(std::chrono::milliseconds(40));
                  return Response{200, "text/plain", "done\n"};
                },
                [](std::string_view) { return false; }, [](std::string_view path) { return path == "/heavy"; }),
            "");
  const auto port = static_cast<std::uint16_t>(std::stoi(server.address().substr(server.address().rfind(':') + 1)));
  std::atomic<bool> streaming{true};
  std::vector<std::thread> clients;
  clients.reserve(6);
  for (int i = 0; i < 6; ++i)
    clients.emplace_back([&] {
      while (streaming) {
        const int s = send_get(port, "/page");
        whole_answer(s, 5);
        close(s);
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point start = Clock::now();
  const int heavy = send_get(port, "/heavy");
  EXPECT_EQ(status_line(heavy, 3), "HTTP/1.1 200 OK");
  EXPECT_LT(seconds_since(start), 1.0);
  close(heavy);
  streaming = false;
  for (std::thread& client : clients) client.join();
}

// An archive whose sums never come: sum() waits until the request's work
// must stop. Its logs and hours come at once (one log, no hours).
class StuckSums final : public ArchiveSource {
 public:
  explicit StuckSums(const WorkStop& stop) : stop_(stop) {}
  std::string logs(std::vector<LogSummary>& found) override {
    found = {{"a.kx", 60, 0, true, 1709251200, 1709254740, "current", 0}};
    return {};
  }
  std::string change_mark(std::string& mark) override {
    mark = "1.1";
    return {};
  }
  std::string sum(const store::ArchiveSumQuery&, store::ArchiveSumRows&) override {
    while (!stop_.over()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return "the request was cancelled";
  }
  std::string hours(std::vector<LogSummary>& found, std::int64_t, std::int64_t, const HourVisitor&) override {
    return logs(found);
  }
  std::string problems(std::vector<ProblemSummary>& found) override {
    found.clear();
    return {};
  }

 private:
  WorkStop stop_;
};

// Eight clients ask for sums that take as long as they may, which is more
// than the server has workers: the pages read from the hourly sums, as the
// routes sort them, still go to a worker kept for them at once.
TEST(HttpServer, PagesFromTheHourlySumsAreAnsweredWhileEightSumsHoldTheWorkers) {
  HttpServer server;
  ASSERT_EQ(server.start(
                ListenAddress{"127.0.0.1", 0, false}, ServerLimits{},
                [](const Request& request) {
                  StuckSums archive(request.stop);
                  return answer(request, archive);
                },
                answered_at_once, heavy_page),
            "");
  const auto port = static_cast<std::uint16_t>(std::stoi(server.address().substr(server.address().rfind(':') + 1)));
  std::vector<int> heavy;
  heavy.reserve(8);
  for (int i = 0; i < 8; ++i) heavy.push_back(send_get(port, "/sum.ndjson?by=day&tz=Asia/Kolkata"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const char* path : {"/month?m=2024-03", "/day?d=2024-03-01", "/", "/logs", "/month?m=2024-02"}) {
    const Clock::time_point start = Clock::now();
    const int s = send_get(port, path);
    ASSERT_GE(s, 0);
    EXPECT_EQ(status_line(s, 5), "HTTP/1.1 200 OK") << path;
    EXPECT_LT(seconds_since(start), 0.25) << path;
    close(s);
  }
  for (const int s : heavy) {
    pollfd look{s, POLLIN, 0};
    EXPECT_EQ(poll(&look, 1, 0), 0) << "a stuck sum was answered";
    close(s);
  }
  server.stop();
}

}  // namespace
}  // namespace airtally::serve
