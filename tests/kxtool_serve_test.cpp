// kxtool serve end to end: the built kxtool serving an archive that kxtool
// import made, asked over plain sockets: its pages, the methods, paths and
// parameters it refuses, its limits on headers, slow clients and time, the
// archive left as it was, and its end on SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"
#include "serve_run.h"
#include "text/decimal_units.h"

namespace airtally {
namespace {

using testing::Answer;
using testing::ask;
using testing::ask_raw;
using testing::connect_to;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::Server;
using testing::TempDir;

// A log of `records` records, one a minute from 2024-03-01T00:00:00Z.
void write_log(const std::string& path, int records, LogTime start = 1709251200) {
  testing::write_minute_log(path, records, start, 1000);
}

// An archive of two logs, one of them named with markup.
std::string make_archive(const TempDir& dir) {
  // The database need not exist yet: the import below makes it. The path is returned even if the
  // import failed, because the check is an EXPECT, as a function that returns a value cannot use
  // ASSERT.
  std::string db = dir.file("kx.db");
  write_log(dir.file("plain.kx"), 30);
  // 1709337600 is 2024-03-02T00:00:00Z, so the five records end at 00:04:00 that day. With the 30
  // of plain.kx they make the 35 records, and the last record time, that tests below look for. The
  // name needs the quoting of HTML wherever a page shows it.
  write_log(dir.file("x<script>alert(1).kx"), 5, 1709337600);
  const ProgramRun run = run_kxtool(dir, {"import", db, dir.file("plain.kx"), dir.file("x<script>alert(1).kx")});
  EXPECT_EQ(run.status, 0) << run.err;
  return db;
}

TEST(KxtoolServe, PagesShowTheArchiveWithNamesAsTextAndTheSecurityHeaders) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // The server is declared after the directory throughout, so it is destroyed first, while the
  // archive it reads is still in place.
  Server server(dir, {make_archive(dir)});
  // Port 0 is taken as a server that did not come up; ASSERT ends the test there, with the
  // server's own error text, before a request is tried.
  ASSERT_NE(server.port(), 0) << server.err();
  // No --listen is given, so this holds the default to the loopback address. rfind with position 0
  // matches only at the start of the text.
  EXPECT_EQ(server.address().rfind("127.0.0.1:", 0), 0u);
  for (const std::string path : {"/", "/logs"}) {
    const Answer page = ask(server.port(), "GET", path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_TRUE(page.has("Content-Type: text/html; charset=utf-8")) << path;
    EXPECT_TRUE(page.has("X-Content-Type-Options: nosniff"));
    EXPECT_TRUE(page.has("Referrer-Policy: no-referrer"));
    EXPECT_TRUE(
        page.has("Content-Security-Policy: default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                 "script-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'self'; "
                 "frame-ancestors 'none'"));
    // The pages do carry a script element of their own, for /live.js, but with attributes, so the
    // bare tag could only come from the log's name.
    EXPECT_EQ(page.body.find("<script>"), std::string::npos) << path;
    EXPECT_NE(page.body.find("x&lt;script&gt;alert(1).kx"), std::string::npos) << path;
    EXPECT_NE(page.body.find("plain.kx"), std::string::npos) << path;
  }
  EXPECT_NE(ask(server.port(), "GET", "/").body.find("<p>2 logs, 35 complete records; 0 problems in their logs.</p>"),
            std::string::npos);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
  // Read after the server has ended, so that complaints written during shutdown count too.
  EXPECT_EQ(server.err(), "");
}

// The live script and the change mark over the wire: the script as
// JavaScript under the same headers as the pages, and a mark that another
// process's import moves, which the pages carry.
TEST(KxtoolServe, TheLiveScriptAndTheChangeMarkThatAnImportMoves) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = make_archive(dir);
  Server server(dir, {db});
  const Answer script = ask(server.port(), "GET", "/live.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_TRUE(script.has("Content-Type: text/javascript; charset=utf-8"));
  EXPECT_TRUE(script.has("X-Content-Type-Options: nosniff"));
  EXPECT_TRUE(
      script.has("Content-Security-Policy: default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                 "script-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'self'; "
                 "frame-ancestors 'none'"));
  EXPECT_NE(script.body.find("fetch(\"/changes\""), std::string::npos);

  // {"mark":"DIGITS.DIGITS"}, as the page carries it.
  const auto mark = [&] {
    const Answer changes = ask(server.port(), "GET", "/changes");
    EXPECT_EQ(changes.status, 200);
    EXPECT_TRUE(changes.has("Content-Type: application/json"));
    const std::string head = "{\"mark\":\"", tail = "\"}\n";
    EXPECT_EQ(changes.body.rfind(head, 0), 0u) << changes.body;
    EXPECT_TRUE(changes.body.ends_with(tail)) << changes.body;
    std::string value = changes.body.substr(head.size(), changes.body.size() - head.size() - tail.size());
    EXPECT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << value;
    return value;
  };
  const std::string first = mark();
  // Asking must not itself move the mark: with no import in between, two answers are equal.
  EXPECT_EQ(mark(), first);
  const Answer page = ask(server.port(), "GET", "/logs");
  // The page has to carry the very mark that /changes gives for the same state of the archive. If
  // the two were made differently, a page just loaded would already disagree with the server.
  EXPECT_NE(page.body.find("<meta name=\"kx-change\" content=\"" + first + "\"/>\n<script src=\"/live.js\" defer>"),
            std::string::npos)
      << page.body;
  write_log(dir.file("later.kx"), 3, 1709424000);
  // The import is a process of its own, while the server has been running since before it: the
  // server has to notice a change that it did not make.
  const ProgramRun run = run_kxtool(dir, {"import", db, dir.file("later.kx")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(mark(), first);
  // /changes takes no parameter, so one is refused here as on the pages, not ignored.
  EXPECT_EQ(ask(server.port(), "GET", "/changes?since=1").status, 400);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServe, HeadGivesGetsHeadersWithoutTheBody) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // Two pages, an unknown path and a bad parameter, so that answers which are errors are held to
  // the same rule as those with status 200.
  for (const std::string path : {"/", "/logs", "/nowhere", "/?from=x"}) {
    const Answer get = ask(server.port(), "GET", path);
    const Answer head = ask(server.port(), "HEAD", path);
    EXPECT_EQ(head.status, get.status) << path;
    EXPECT_EQ(head.headers, get.headers) << path;
    // The length is that of the body GET sent, although HEAD sends none; a length of 0 here would
    // misstate the page.
    EXPECT_TRUE(head.has("Content-Length: " + std::to_string(get.body.size()))) << path;
    EXPECT_EQ(head.body, "") << path;
  }
}

TEST(KxtoolServe, AKeptAliveConnectionIsAnsweredRequestAfterRequest) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // The three requests go out together, before an answer is read. Only the last asks for the
  // connection to be closed, which lets the reading come to an end. The status is the first
  // answer's, and whatever follows its headers, the later answers included, lands in the body.
  const Answer answers = ask_raw(server.port(),
                                 "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"
                                 "HEAD /logs HTTP/1.1\r\nHost: localhost\r\n\r\n"
                                 "GET /logs HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answers.status, 200);
  std::size_t answered = 0;
  // Counts the status lines of the later answers. The ++at steps past the start of each match,
  // without which the same one would be found for ever.
  for (std::size_t at = 0; (at = answers.body.find("HTTP/1.1 200 OK\r\n", at)) != std::string::npos; ++at) ++answered;
  EXPECT_EQ(answered, 2u);  // after the first
  // Only the last request asked for the close, so the first answer must not announce one.
  EXPECT_FALSE(answers.has("Connection: close"));
}

TEST(KxtoolServe, MethodsButGetAndHeadAre405) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // HTTP asks a 405 to name the methods that are allowed, hence the check of Allow beside the
  // status.
  for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE"}) {
    const Answer answer = ask(server.port(), method, "/");
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_TRUE(answer.has("Allow: GET, HEAD")) << method;
    EXPECT_TRUE(answer.has("X-Content-Type-Options: nosniff")) << method;
  }
  // A GET that carries a body is refused before the body is read.
  const Answer with_body = ask_raw(
      server.port(), "GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_EQ(with_body.status, 413);
}

TEST(KxtoolServe, BadParametersAre400AndPathTricksAre404) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // Each row is the target as it goes over the wire, the status, and words the body must hold. The
  // one row with 200 shows that a valid day passes the same reading of parameters. In the row with
  // fr%00om the name comes back still encoded, so no zero byte reaches the message.
  const struct {
    const char* target;
    int status;
    const char* says;
  } cases[] = {
      {"/?from=x", 400, "parameter 'from'"},
      {"/logs?to=2024-02-30", 400, "parameter 'to'"},
      {"/?page=2", 400, "unknown parameter 'page'"},
      {"/?from=2024-03-01&from=2024-03-02", 400, "given twice"},
      {"/?fr%00om=1", 400, "unknown parameter 'fr%00om'"},
      {"/logs?from=2024-03-02", 200, "x&lt;script&gt;"},
      {"/../", 404, "no such page"},
      {"/..", 404, "no such page"},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, "no such page"},
      {"/..%2f..%2fetc%2fpasswd", 404, "no such page"},
      {"//etc/passwd", 404, "no such page"},
      {"/logs/../logs", 404, "no such page"},
      {"/logs%00", 404, "no such page"},
      {"/%00", 404, "no such page"},
      {"/logs%2f", 404, "no such page"},
      {"/index.html", 404, "no such page"},
      {"/kx.db", 404, "no such page"},
  };
  for (const auto& c : cases) {
    const Answer answer = ask(server.port(), "GET", c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.target << ": " << answer.body;
    // A passwd file has a line that starts with root:, so this would show a path that led out to
    // the system's files, whatever the status said.
    EXPECT_EQ(answer.body.find("root:"), std::string::npos) << c.target;
  }
}

TEST(KxtoolServe, OversizedHeadersAreRefusedAndTheServerGoesOn) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // 40,000 bytes are far over the 16 KiB (16,384 bytes) allowed for the request line and headers
  // together. The same text is sent once as a header and once within the target.
  const std::string big(40000, 'a');
  const Answer header =
      ask_raw(server.port(), "GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + big + "\r\nConnection: close\r\n\r\n");
  // More than one status is accepted, because the test is about the refusal and the server's
  // survival, not about which limit is met first.
  EXPECT_TRUE(header.status == 431 || header.status == 413) << header.status;
  const Answer target = ask(server.port(), "GET", "/?from=" + big);
  EXPECT_TRUE(target.status == 414 || target.status == 431 || target.status == 413) << target.status;
  EXPECT_EQ(ask(server.port(), "GET", "/").status, 200);
}

TEST(KxtoolServe, ASlowClientIsCutOffWhileTwoHundredOthersAreAnswered) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // The idle limit of 5 s is set well apart from the request limit of 2 s, so a cut that comes
  // before 4 s can only be the request limit's.
  Server server(dir, {make_archive(dir), "--request-timeout", "2", "--idle-timeout", "5"});
  ASSERT_NE(server.port(), 0) << server.err();
  // Taken before the slow client connects; both durations below are measured from here.
  const auto started = std::chrono::steady_clock::now();
  std::atomic<double> cut_after{-1};
  // Runs beside the crowd of clients below. It works on the test's own variables by reference, so
  // it has to be joined before they go out of scope.
  std::thread slow([&] {
    const int s = connect_to(server.port());
    // 145 bytes in all: at a byte a second the request would need over two minutes, so it is still
    // unfinished at each limit that matters here.
    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(100, 's') + "\r\n\r\n";
    for (const char c : request) {
      // A byte a second, never a whole request; the server's end shows as
      // a failed send or the connection read to its end.
      if (send(s, &c, 1, MSG_NOSIGNAL) != 1) break;
      pollfd wait{s, POLLIN, 0};
      char got = 0;
      // The poll is also what sets the pace: it waits the second unless something arrives.
      // Readable with nothing to read means the server closed; a byte that does arrive, as from an
      // error answer, is dropped and the loop goes on to the end of the stream.
      if (poll(&wait, 1, 1000) == 1 && recv(s, &got, 1, MSG_DONTWAIT) <= 0) break;
      // Keeps the test from running on if the server never cuts the client; cut_after is then over
      // 10 and fails the upper bound below.
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) break;
    }
    cut_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(s);
  });
  // Gives the slow client time to connect and send its first byte, so that the others really are
  // answered beside it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::thread> others;
  others.reserve(200);
  std::atomic<int> answered{0};
  // One thread to a request, so the 200 overlap instead of queueing in the test. The counter is
  // atomic because they raise it at the same time.
  for (int i = 0; i < 200; ++i)
    others.emplace_back([&] {
      if (ask(server.port(), "GET", "/logs").status == 200) ++answered;
    });
  for (std::thread& other : others) other.join();
  // Counts from the slow client's start, so the 300 ms of waiting are part of it, and under 2.0
  // means within the slow client's own limit.
  const double others_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // cut_after has its value only once this thread has ended, so the join must come before the
  // checks on it.
  slow.join();
  EXPECT_EQ(answered, 200);
  EXPECT_LT(others_took, 2.0);  // while the slow client was still connected
  // The bounds lie around the limit of 2 s: a little early is allowed for clocks that do not start
  // together, and up to 2 s late for a machine that is busy.
  EXPECT_GE(cut_after, 1.8);
  EXPECT_LT(cut_after, 4.0);
  EXPECT_EQ(server.end(SIGTERM), 0);
}

TEST(KxtoolServe, TheArchiveIsLeftAsItWasAndImportsShowWhileItRuns) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = make_archive(dir);
  const std::string bytes = testing::read_file(db);
  // In SQLite's write-ahead mode, changes go to this side file first, so the database file alone
  // could look untouched after a write.
  const std::string logged = testing::read_file(db + "-wal");  // empty when there is none
  {
    Server server(dir, {db});
    // Odd turns ask for / and even ones for /logs, ten of each.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ask(server.port(), "GET", i % 2 ? "/" : "/logs").status, 200);
    EXPECT_EQ(testing::read_file(db), bytes);
    EXPECT_EQ(testing::read_file(db + "-wal"), logged);
    EXPECT_EQ(server.end(SIGINT), 0) << server.err();
  }
  EXPECT_EQ(testing::read_file(db), bytes);
  EXPECT_EQ(testing::read_file(db + "-wal"), logged);

  // An import while serve reads the archive: the next page shows its log.
  Server server(dir, {db});
  // The name must be missing before the import, or finding it afterwards would prove nothing.
  EXPECT_EQ(ask(server.port(), "GET", "/").body.find("later.kx"), std::string::npos);
  write_log(dir.file("later.kx"), 3, 1709424000);
  const ProgramRun run = run_kxtool(dir, {"import", db, dir.file("later.kx")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ask(server.port(), "GET", "/").body.find("later.kx"), std::string::npos);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

// Every page says when the archive's last record is from, in the page's
// zone, with the age it had when the page was made, and marks it late:
// the newest log, a minute apart, has had no record for years.
TEST(KxtoolServe, EveryPageSaysWhenTheLastRecordIsFromAndThatItIsLate) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  // The newest log's last record: 2024-03-02T00:04:00Z.
  constexpr std::int64_t last = 1709337840;
  // The records are a minute apart, so late begins after 3 x 60 = 180 s, the figure that
  // data-late-after carries below.
  const std::string late =
      "<span class=\"late\">: <strong>late</strong>, no record for over 3 of the newest log's usual intervals (1 "
      "min)</span>.</p>\n";
  // All four rows show the same instant. Berlin is still an hour ahead of UTC on 2 March, before
  // summer time, so 00:04 UTC is 01:04 there.
  const struct {
    std::string path;
    std::string time;
  } cases[] = {
      {"/", "2024-03-02 00:04:00 UTC"},
      {"/logs", "2024-03-02 00:04:00 UTC"},
      {"/findings", "2024-03-02 00:04:00 UTC"},
      {"/day?d=2024-03-02&tz=Europe/Berlin", "2024-03-02 01:04:00+01:00"},
  };
  for (const auto& c : cases) {
    // The page's age depends on the moment it was made, which the test cannot know exactly. The
    // clock is read on both sides of the request, and the age must lie between the two.
    const auto before = std::chrono::system_clock::now();
    const Answer page = ask(server.port(), "GET", c.path);
    const auto after = std::chrono::system_clock::now();
    ASSERT_EQ(page.status, 200) << c.path << ": " << page.body;
    const std::string head = "<p class=\"fresh\" data-age=\"";
    const std::size_t line = page.body.find(head);
    ASSERT_NE(line, std::string::npos) << c.path << ": " << page.body;
    // stoll reads the digits and stops at the quote that closes the attribute.
    const std::int64_t age = std::stoll(page.body.substr(line + head.size()));
    EXPECT_GE(age, std::chrono::floor<std::chrono::seconds>(before).time_since_epoch().count() - last) << c.path;
    EXPECT_LE(age, std::chrono::floor<std::chrono::seconds>(after).time_since_epoch().count() - last) << c.path;
    // Years ago: its days, with thousands separated.
    std::string days = std::to_string(age / 86400);
    // Works from the right so that a comma put in does not move the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Up to three digits stay as they are.
    for (std::size_t at = days.size(); at > 3; at -= 3) days.insert(at - 3, ",");
    // Built from the age the page itself gave, so that the attribute and the words must agree. It
    // stops after the days, since what follows them changes with the time of the run.
    const std::string rest = std::to_string(age) + "\" data-late-after=\"180\">Last record " + c.time +
                             ", <span class=\"age\">" + days + " days ";
    EXPECT_EQ(page.body.compare(line + head.size(), rest.size(), rest), 0)
        << c.path << ": " << page.body.substr(line, 400);
    // Searched from the freshness line onwards, not from the top of the page, so that it is found
    // at or after that line.
    EXPECT_NE(page.body.find(" ago</span>" + late, line), std::string::npos) << page.body.substr(line, 400);
  }
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServe, WhatItCannotServeIsToldWithItsStatus) {
  TempDir dir;
  if (testing::kxtool_exe() != nullptr) {
    const ProgramRun run = run_kxtool(dir, {"serve", dir.file("kx.db")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("this kxtool is built without serve"), std::string::npos) << run.err;
    return;
  }
  // With the 600 letters the file is longer than SQLite's 100-byte header, so it is turned down
  // for what it holds and not for being short.
  testing::write_file(dir.file("not.db"), std::string("not a database at all, not at all") + std::string(600, 'x'));
  // Status 2 is for a command line that is wrong, 4 for one that is right but cannot be carried
  // out. The rows that join a missing archive to a bad --listen expect 2, which shows that the
  // options are judged before the archive is opened. 65536 is one more than the highest port.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"serve", dir.file("none.db")}, 4, "none.db: cannot be opened: No such file or directory"},
      {{"serve", dir.file("not.db"), "--listen", "127.0.0.1:0"}, 4, "not.db: is not a SQLite database"},
      {{"serve", dir.file("none.db"), "--listen", "localhost:80"}, 2, "--listen: 'localhost:80' is not ADDR:PORT"},
      {{"serve", dir.file("none.db"), "--listen", "127.0.0.1:65536"}, 2, "is not ADDR:PORT"},
      {{"serve", dir.file("none.db"), "--listen", "127.0.0.1"}, 2, "is not ADDR:PORT"},
      {{"serve"}, 2, "DB is required"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_kxtool(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // An address that is taken.
  const std::string db = make_archive(dir);
  Server first(dir, {db});
  // The first server still holds this address and port, so the second must fail when it comes to
  // listen, with status 4 since its options are in order.
  const ProgramRun taken = run_kxtool(dir, {"serve", db, "--listen", first.address()});
  EXPECT_EQ(taken.status, 4);
  EXPECT_NE(taken.err.find("cannot listen"), std::string::npos) << taken.err;
}

// The words of an option set as sum's options: "by=day&tz=UTC" as
// --by day --tz UTC.
std::vector<std::string> sum_options(const std::string& query) {
  // For by=day&tz=UTC the first turn has equals at 2 and end at 6, giving --by and day, and at
  // moves to 7. The second finds no further &, so end is the size, 13, and at becomes 14, which
  // ends the loop. Each item must have its =, and values are taken as they stand, with no
  // percent-decoding.
  std::vector<std::string> words;
  for (std::size_t at = 0; at < query.size();) {
    const std::size_t end = std::min(query.find('&', at), query.size()), equals = query.find('=', at);
    words.push_back("--" + query.substr(at, equals - at));
    words.push_back(query.substr(equals + 1, end - equals - 1));
    at = end + 1;
  }
  return words;
}

TEST(KxtoolServe, SumRowsAreThoseOfSumFromTheArchiveAndEachBadParameterIsNamed) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  const std::string db = dir.file("kx.db");
  // 1711800000 is 2024-03-30T12:00:00Z and 3,000 minutes are 50 hours, so the records run to 13:59
  // on 1 April and cross the change at 01:00 UTC on the 31st.
  write_log(dir.file("spring.kx"), 3000, 1711800000);  // across Berlin's change of 31 March 2024
  // This single record falls at 15:46:40 on 31 March, inside the time that the other log covers.
  write_log(dir.file("one.kx"), 1, 1711900000);        // no interval of its own
  ASSERT_EQ(run_kxtool(dir, {"import", db, dir.file("spring.kx"), dir.file("one.kx")}).status, 0);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  for (const std::string query :
       {"by=day", "by=hour&tz=Europe/Berlin", "by=weekday&tz=Asia/Kolkata&per=minute",
        "by=log&per=second&top=1&rank=bytes_requested",
        "by=month&tz=America/New_York&from=2024-03-31&to=2024-04-01T12:00", "by=hour-of-day&per=hour&top=5",
        "by=day&tz=Asia/Kathmandu&from=2024-03-30T23:59:30Z", "by=year&per=day"}) {
    std::vector<std::string> args = {"sum", "--db", db, "--format", "ndjson"};
    for (const std::string& word : sum_options(query)) args.push_back(word);
    // The expected rows come from the sum command on the same archive, so no figures are written
    // here: the two must agree whatever they are.
    const ProgramRun expected = run_kxtool(dir, args);
    ASSERT_EQ(expected.status, 0) << query << ": " << expected.err;
    // Without this, two empty outputs would count as agreement.
    ASSERT_NE(expected.out, "") << query;
    const Answer answer = ask(server.port(), "GET", "/sum.ndjson?" + query);
    EXPECT_EQ(answer.status, 200) << query;
    EXPECT_TRUE(answer.has("Content-Type: application/x-ndjson")) << query;
    EXPECT_EQ(answer.body, expected.out) << query;
  }
  // With no query at all, both sides have to fall back on the same defaults.
  EXPECT_EQ(ask(server.port(), "GET", "/sum.ndjson").body,
            run_kxtool(dir, {"sum", "--db", db, "--format", "ndjson"}).out);

  // One mistake to a row, and the words the answer must open with, naming the parameter at fault.
  // The last row is an option that sum has on the command line but that the page does not take,
  // its format being fixed by the path.
  const struct {
    const char* query;
    const char* says;
  } bad[] = {
      {"by=fortnight", "parameter 'by': 'fortnight' is not hour, day"},
      {"by=", "parameter 'by' needs a value"},
      {"by=day&by=hour", "parameter 'by' is given twice"},
      {"per=week", "parameter 'per': 'week' is not second"},
      {"top=0", "parameter 'top': '0' is no count of rows"},
      {"top=3x", "parameter 'top': '3x' is no count of rows"},
      {"rank=bytes", "parameter 'rank': 'bytes' is no counter"},
      {"tz=Mars/Base", "parameter 'tz': 'Mars/Base' is no time zone this system knows"},
      {"tz=../../etc/passwd", "parameter 'tz': '../../etc/passwd' is no zone's name"},
      {"from=yesterday", "parameter 'from': bad time 'yesterday'"},
      {"to=2024-02-30&tz=Europe/Berlin",
       "parameter 'to': bad time '2024-02-30': no such day: February 2024 has 29 days"},
      {"from=2024-04-01&to=2024-03-01",
       "parameter 'from' '2024-04-01' (2024-04-01T00:00:00Z) is not before parameter 'to'"},
      {"format=csv", "unknown parameter 'format'"},
  };
  for (const auto& c : bad) {
    const Answer answer = ask(server.port(), "GET", std::string("/sum.ndjson?") + c.query);
    EXPECT_EQ(answer.status, 400) << c.query;
    EXPECT_EQ(answer.body.rfind(c.says, 0), 0u) << c.query << ": " << answer.body;
  }
}

// "1,234,567": a number as the pages' cells write it.
std::string grouped(const std::string& digits) {
  // A comma goes before a digit when the digits left, itself included, are a multiple of three: in
  // 1234567 before the 2, with six left, and before the 5, with three. The test on i keeps 123
  // from starting with a comma. The text must be digits only, as a sign would be counted as one.
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Whether xmllint reads `html` as HTML without a complaint; true when
// xmllint is not installed.
bool html_reads(const TempDir& dir, const std::string& html) {
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return true;
  // Both files are written over at each call, so a test can check several pages in turn with the
  // same directory.
  testing::write_file(dir.file("page.html"), html);
  const std::string command =
      "xmllint --html --noout '" + dir.file("page.html") + "' > '" + dir.file("lint.txt") + "' 2>&1";
  // The exit status alone is not enough: the page passes only if xmllint also printed nothing, and
  // its error output goes to the same file.
  return std::system(command.c_str()) == 0 && testing::read_file(dir.file("lint.txt")).empty();
}

TEST(KxtoolServe, ViewsAgreeWithSumAndReportInAZone) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // Minute records from 2024-03-30T22:00Z, over Berlin's change to summer
  // time and into April.
  const std::string log = dir.file("a.kx");
  write_log(log, 3000, 1711836000);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  // The sum and the report read the log itself while the pages read the archive, so agreement also
  // shows that the import lost nothing.
  const ProgramRun sum = run_kxtool(dir, {"sum", "--tz", "Europe/Berlin", "--by", "day", log});
  ASSERT_EQ(sum.status, 0) << sum.err;
  const ProgramRun report = run_kxtool(dir, {"report", "--tz", "Europe/Berlin", log, "-o", dir.file("site")});
  ASSERT_EQ(report.status, 0) << report.err;
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();

  const Answer glance = ask(server.port(), "GET", "/?tz=Europe/Berlin");
  ASSERT_EQ(glance.status, 200) << glance.body;
  EXPECT_TRUE(html_reads(dir, glance.body));
  // Each of sum's days is a row of the table: its records and bytes requested.
  std::size_t days = 0;
  std::istringstream rows(sum.out);
  std::string line;
  // Drops the line of column names, so that the loop sees days only.
  std::getline(rows, line);
  while (std::getline(rows, line)) {
    std::vector<std::string> field;
    std::istringstream cells(line);
    // Splits at each comma with no regard for quotes, which is enough for the columns used here:
    // the date, the records and the bytes.
    for (std::string cell; std::getline(cells, cell, ',');) field.push_back(cell);
    ASSERT_GE(field.size(), 10u);
    const std::string date = field[0].substr(0, 10);
    // Field 2 is the day's records and field 9 its bytes requested, given once in units and once
    // exactly in the title. The three cells of 0 between them are fixed, so the match also says
    // that this log has none of what they count.
    const std::string cells_html = "</a></td><td class=\"n\">" + grouped(field[2]) +
                                   "</td><td class=\"n\">0</td><td class=\"n\">0</td><td class=\"n\">0</td>"
                                   "<td class=\"n\"><span title=\"" +
                                   grouped(field[9]) + " bytes\">" + byte_units(std::stoull(field[9])) + "</span></td>";
    EXPECT_NE(glance.body.find(date + cells_html), std::string::npos) << date << ": " << cells_html;
    ++days;
  }
  // The records start at 23:00 in Berlin on 30 March, so the days hold 60, 1,380, 1,440 and 120 of
  // them, 3,000 together.
  EXPECT_EQ(days, 4u);
  EXPECT_NE(glance.body.find("<p>1 log, 3,000 complete records; 0 problems in their logs.</p>"), std::string::npos);

  // The month's charts are report's month charts, byte for byte.
  const Answer month = ask(server.port(), "GET", "/month?m=2024-03&tz=Europe/Berlin");
  ASSERT_EQ(month.status, 200) << month.body;
  EXPECT_TRUE(html_reads(dir, month.body));
  for (const std::string group : {"bytes", "commands", "directories"}) {
    const std::size_t at = month.body.find("<img class=\"chart\" src=\"/chart/" + group + ".svg?");
    ASSERT_NE(at, std::string::npos) << group;
    // The first 20 characters get past both quotes of class="chart", at 11 and 17; the next quote,
    // at 23, opens src, and the address starts after it.
    const std::size_t start = month.body.find('"', at + 20) + 1;
    std::string url = month.body.substr(start, month.body.find('"', start) - start);
    // In the page the address is written as HTML, with &amp; between its parameters. It has to be
    // turned back, as a browser does, or the server would see parameters called amp;something.
    for (std::size_t amp; (amp = url.find("&amp;")) != std::string::npos;) url.replace(amp, 5, "&");
    const Answer chart = ask(server.port(), "GET", url);
    EXPECT_EQ(chart.status, 200) << url;
    EXPECT_TRUE(chart.has("Content-Type: image/svg+xml")) << url;
    EXPECT_EQ(chart.body, testing::read_file(dir.file("site/month-2024-03-" + group + ".svg"))) << url;
  }
  // The day after the change of clock against the day before it, which
  // holds an hour of records: 1,380 records against 60 is no change per
  // covered second, as the page says.
  const Answer day = ask(server.port(), "GET", "/day?d=2024-03-31&tz=Europe/Berlin");
  ASSERT_EQ(day.status, 200) << day.body;
  EXPECT_TRUE(html_reads(dir, day.body));
  EXPECT_NE(day.body.find("<td><span class=\"breaks\">Change per covered time</span></td><td class=\"n\">+0.0%</td>"),
            std::string::npos)
      << day.body;
  // 31 March has 23 hours in Berlin, as the clocks go forward, and the day before has records only
  // from 23:00 to midnight. Compared by plain sums, the second day would be 23 times the first.
  EXPECT_NE(day.body.find("<p class=\"note\">The records cover 23h and 1h: each change is of the sum per covered "
                          "second.</p>"),
            std::string::npos);
  // A log is looked up by the path it was imported under, not by its bare file name.
  const Answer log_page = ask(server.port(), "GET", "/log?name=" + dir.file("a.kx"));
  EXPECT_EQ(log_page.status, 200) << log_page.body;
  EXPECT_EQ(ask(server.port(), "GET", "/log?name=missing.kx").status, 404);
  EXPECT_EQ(ask(server.port(), "GET", "/?tz=Nowhere/Else").status, 400);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServe, FindingsAreCheckLinesOfTheArchivedProblems) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // A log whose last 30 bytes are no record.
  const std::string log = dir.file("cut<b>.kx");
  write_log(log, 30);
  // The 30 zero bytes come after whole records, so the import still succeeds and has exactly one
  // problem to keep.
  testing::write_file(log, testing::read_file(log) + std::string(30, '\0'));
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  const ProgramRun check = run_kxtool(dir, {"check", log});
  // The first line of check's output is passed over; the problem is the whole of the second.
  const std::size_t line_start = check.out.find('\n') + 1;
  const std::string problem = check.out.substr(line_start, check.out.find('\n', line_start) - line_start);
  // Makes sure the right line was taken before the page is compared with it.
  ASSERT_NE(problem.find("bytes skipped"), std::string::npos) << check.out;
  std::string escaped;
  // Only the angle brackets of the log's name are replaced, since they are what this line has to
  // escape.
  for (const char c : problem) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  const Answer page = ask(server.port(), "GET", "/findings");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<pre>" + escaped + "\n</pre>"), std::string::npos) << page.body << "\n" << escaped;
  EXPECT_TRUE(html_reads(dir, page.body));
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServe, AHostileLogNameIsEscapedOnItsView) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string name = dir.file("x<script>alert(1).kx");
  std::string encoded;
  // Every byte is encoded, also those that need not be: < becomes %3C and / becomes %2F. The cast
  // matters for bytes over 127, which as a negative char would print as eight hex digits and not
  // fit.
  for (const char c : name) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    encoded += hex;
  }
  const Answer page = ask(server.port(), "GET", "/log?name=" + encoded);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(page.body.find("x&lt;script&gt;alert(1).kx</h1>"), std::string::npos);
  // Five records are this log's alone; 35 would mean that the name did not narrow the view.
  EXPECT_NE(page.body.find("<p>1 log, 5 complete records;"), std::string::npos);
  EXPECT_TRUE(html_reads(dir, page.body));
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

// Every request within the limits is answered, whatever its size up to
// 16 KiB of line and headers and however many its parameters (up to 256)
// or header lines (up to 100), and beyond them refused in words, under the
// security headers: libmicrohttpd's memory for a connection once ran out
// at some sizes and counts well within them, closing it without a byte.
TEST(KxtoolServe, EveryRequestWithinTheLimitsIsAnsweredAndOneBeyondThemRefused) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string head = "GET /logs HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nX-Pad: ";
  // The size counts the request line, the headers and the four bytes that end them. It goes up by
  // 61 at first and by 1 from about 15,000, so that each size around the limit is tried: 16,384
  // must pass and 16,385 must not.
  for (std::size_t size = head.size() + 4; size <= 16 * 1024 + 8; size += size < 15000 ? 61 : 1) {
    const Answer answer = ask_raw(server.port(), head + std::string(size - head.size() - 4, 'a') + "\r\n\r\n");
    ASSERT_EQ(answer.status, size <= 16 * 1024 ? 200 : 431) << size << " bytes";
    ASSERT_TRUE(answer.has("X-Content-Type-Options: nosniff")) << size << " bytes";
  }
  // Puts between before each item but the first, and numbers the items: two of a with & give
  // a0&a1.
  const auto repeated = [](int count, const std::string& item, const std::string& between) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? between : "") + item + std::to_string(i);
    return text;
  };
  // Steps of 7 reach 204 and single steps go on from there, so both 256 and 257 are tried.
  for (int count = 1; count <= 300; count += count < 200 ? 7 : 1) {
    const int parameters = ask(server.port(), "GET", "/?" + repeated(count, "a", "&")).status;
    // The names a0, a1 and so on are unknown, so within the limit the answer is 400, which still
    // shows that the request was read; beyond it the count itself is refused.
    EXPECT_EQ(parameters, count <= 256 ? 400 : 414) << count << " parameters";
    // The query has count parameters called by, the first one valid. A single one is therefore
    // answered, and from two on it is given more than once.
    const int days = ask(server.port(), "GET", "/sum.ndjson?by=day" + repeated(count - 1, "&by=day", "")).status;
    EXPECT_EQ(days, count == 1 ? 200 : count <= 256 ? 400 : 414) << count << " by=day";
    const int headers = ask_raw(server.port(), "GET /logs HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                                                   repeated(count, "X-A", ": b\r\n") + ": b\r\n\r\n")
                            .status;
    // The 2 are the Host and Connection lines, which count towards the hundred as well: 92 more
    // pass, 99 more are refused.
    EXPECT_EQ(headers, count + 2 <= 100 ? 200 : 431) << count << " headers";
  }
  EXPECT_EQ(ask(server.port(), "GET", "/logs").status, 200);
}

// A body's length as RFC 9112 reads it: "00" is no body, and two lengths
// that differ are refused.
TEST(KxtoolServe, ContentLengthsAreReadAsNumbersAndTwoDifferentOnesRefused) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir)});
  const struct {
    const char* headers;
    int status;
  } cases[] = {
      {"Content-Length: 0\r\n", 200},
      {"Content-Length: 00\r\n", 200},
      {"Content-Length: 0\r\nContent-Length: 0\r\n", 200},
      {"Content-Length: 0\r\nContent-Length: 5\r\n", 400},
      {"Content-Length: 5\r\n", 413},
  };
  for (const auto& c : cases) {
    // Only the row that expects 413 sends a body, and its five letters match the length it
    // declares.
    const Answer answer = ask_raw(server.port(), std::string("GET /logs HTTP/1.1\r\nHost: localhost\r\n") + c.headers +
                                                     "Connection: close\r\n\r\n" + (c.status == 413 ? "hello" : ""));
    EXPECT_EQ(answer.status, c.status) << c.headers;
    EXPECT_TRUE(answer.has("X-Content-Type-Options: nosniff")) << c.headers;
  }
}

// A live page polls on one kept-alive connection: each answer starts the
// next request's time again, so the poll is never cut by the limit.
TEST(KxtoolServe, AKeptAlivePollIsNotCutByTheRequestLimit) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  Server server(dir, {make_archive(dir), "--request-timeout", "2"});
  const int s = connect_to(server.port());
  ASSERT_GE(s, 0);
  int answered = 0;
  // Eight polls 700 ms apart keep the connection in use for over 5 s. Were the limit of 2 s
  // counted from the connection's start, the fourth poll, at about 2.1 s, would already fail. A
  // failure at any step leaves the loop, so the count tells how far it got.
  for (int i = 0; i < 8; ++i) {
    const std::string request = "GET /changes HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) break;
    std::string raw;
    char buffer[4096];
    pollfd wait{s, POLLIN, 0};
    // The body's last characters mark the end of the answer, since a connection that is kept open
    // gives no end of stream to wait for.
    while (raw.find("\"}\n") == std::string::npos && poll(&wait, 1, 3000) == 1) {
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    if (raw.rfind("HTTP/1.1 200", 0) != 0) break;
    ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  close(s);
  EXPECT_EQ(answered, 8);
}

// A client that trickles its request's headers is cut off once they have
// taken 5 s, long before the request's limit of 30 s, so that a crowd of
// them holds the server's connections for no longer.
TEST(KxtoolServe, AHeadTrickledInIsCutOffAfterFiveSeconds) {
  SKIP_WITHOUT_SERVE();
  TempDir dir;
  // The idle limit is raised to 20 s, and the request limit stays at its default, so neither can
  // be what ends the connection near 5 s.
  Server server(dir, {make_archive(dir), "--idle-timeout", "20"});
  const int s = connect_to(server.port());
  ASSERT_GE(s, 0);
  const auto started = std::chrono::steady_clock::now();
  const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(100, 's') + "\r\n\r\n";
  // Four bytes a second: the 145 bytes would take about 36 s, so the headers are still incomplete
  // when the limit comes, and the client is never idle for long.
  for (const char c : request) {
    if (send(s, &c, 1, MSG_NOSIGNAL) != 1) break;
    pollfd wait{s, POLLIN, 0};
    char got = 0;
    if (poll(&wait, 1, 250) == 1 && recv(s, &got, 1, MSG_DONTWAIT) <= 0) break;
    // Ends the test after 12 s if no cut comes; the upper bound below then fails.
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(12)) break;
  }
  const double cut_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  close(s);
  EXPECT_GE(cut_after, 4.8);
  EXPECT_LT(cut_after, 7.0);
}

// Clients that ask for megabytes and never read take no more than a bound
// of memory, given back once they leave: the sums' text is made as it is
// read, and answers waiting for their readers are held to a total.
TEST(KxtoolServe, ClientsThatNeverReadTakeBoundedMemory) {
  SKIP_WITHOUT_SERVE();
  // A sanitizer's shadow memory grows with what the server touches and is
  // never given back: its resident figures say nothing of serve's own.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident memory is a sanitizer's here";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  // __has_feature is tried in an #if of its own, inside the check that it exists, because a
  // compiler without it could not read the call even behind an &&.
  GTEST_SKIP() << "resident memory is a sanitizer's here";
#endif
#endif
  TempDir dir;
  const std::string db = dir.file("kx.db");
  // 365 x 1,440 is 525,600 records from 2023-01-01T00:00:00Z, which make 8,760 rows by the hour.
  // Three hundred such answers held whole would be about 1 GB, four times the bound below.
  write_log(dir.file("year.kx"), 365 * 1440, 1672531200);  // a year of minute records: 3.5 MB by the hour
  ASSERT_EQ(run_kxtool(dir, {"import", db, dir.file("year.kx")}).status, 0);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  // The baseline is taken after the start and before any large answer, since the last check is on
  // growth and not on an absolute figure.
  const long before = server.resident_mib();
  std::vector<int> readers;
  for (int i = 0; i < 300; ++i) {
    // The second argument is 2 for the first 200 connections and 3 for the other 100, so neither
    // address reaches its limit.
    const int s = connect_to(server.port(), 2 + i / 200);  // 256 at most from one address
    ASSERT_GE(s, 0);
    const int small = 4096;
    // With a small receive buffer the kernel takes little of the answer for a client that does not
    // read, so the rest is left for the server to deal with.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string request = "GET /sum.ndjson?by=hour HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    readers.push_back(s);
  }
  long most = 0;
  // Samples the server's memory for about 8 s and keeps the highest figure, as a single reading
  // could miss the peak.
  for (int i = 0; i < 80; ++i) {  // until every answer is made
    most = std::max(most, server.resident_mib());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const int s : readers) close(s);
  EXPECT_LT(most, 256) << "from " << before << " MiB";
  // Given back once the server has seen them go: within seconds, more on a
  // machine busy with other work.
  long after = server.resident_mib();
  // Waits up to about 10 s but leaves as soon as the memory is back within 64 MiB of the baseline,
  // so an idle machine is not held up.
  for (int i = 0; i < 100 && after >= before + 64; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = server.resident_mib();
  }
  EXPECT_LT(after, before + 64) << "from " << before << " MiB";
  // The server must have come through the crowd still able to answer, not merely have kept its
  // memory low.
  EXPECT_EQ(ask(server.port(), "GET", "/changes").status, 200);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

}  // namespace
}  // namespace airtally
