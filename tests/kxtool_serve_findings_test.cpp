// kxtool serve's findings end to end: an archive that kxtool import made of
// logs with a gap that empties a day of one zone but not of UTC, a copy,
// an overlap, a clock set back and damage, its /findings, /log and /logs
// pages set beside what kxtool check says of the same logs, in UTC and in
// a zone; made by one import, by imports of a growing log and by
// import --follow, and from an archive of the version before.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "archive_queries.h"
#include "follow_run.h"
#include "kxtool_program.h"
#include "log_builder.h"
#include "serve_run.h"

namespace airtally {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::ask;
using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::query;
using testing::run_kxtool;
using testing::Server;
using testing::TempDir;

constexpr LogTime day = 1783296000;  // 2026-07-06T00:00:00Z

// `text` as a query value: every byte but letters, digits and "-._~" as %XX.
std::string url_encoded(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
      continue;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// `text` with HTML's markup characters as entities.
std::string html_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return out;
}

// `count` minute records from `start`; from record `step_at` on (when
// given) the clock is an hour and a minute back, and `junk` bytes of
// zeros follow record `junk_after` (when given).
Bytes minutes(LogTime start, int count, int step_at = -1, int junk_after = -1, std::size_t junk = 0) {
  LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    c[Counter::bytes_requested] = static_cast<std::uint32_t>(1000 + i);
    const LogTime time = start + 60 * static_cast<LogTime>(i);
    b.record(step_at >= 0 && i >= step_at ? time - 3660 : time, c);
    if (i == junk_after) b.bytes.insert(b.bytes.end(), junk, 0);
  }
  return b.bytes;
}

// The logs: a.kx, minute records from 2026-07-06T00:00Z whose clock is set
// back at 16:00, to 21:28Z (23:28 in Berlin); b.kx from 2026-07-07T23:00Z
// (01:00 on the 8th in Berlin), so that the gap between them empties
// Berlin's 7 July and no day of UTC; c.kx, damaged, overlapping b.kx's last
// hour; and b-copy.kx, b.kx's bytes under another name.
struct FindingsLogs {
  std::string a, b, c, copy;
  Bytes b_bytes;

  explicit FindingsLogs(const TempDir& dir)
      : a(dir.file("a.kx")), b(dir.file("b<1>.kx")), c(dir.file("c.kx")), copy(dir.file("b-copy.kx")) {
    testing::write_file(a, minutes(day, 1350, 960));
    b_bytes = minutes(day + 86400 + 23 * 3600, 600);
    testing::write_file(b, b_bytes);
    testing::write_file(c, minutes(day + 2 * 86400 + 8 * 3600, 120, -1, 60, 30));
    testing::write_file(copy, b_bytes);
  }
  std::vector<std::string> all() const { return {a, b, c, copy}; }
};

// The text of the page between `start` (the first after `from`) and the
// `</pre>` after it, tags taken out and entities read: the lines as a
// reader sees them.
std::string pre_text(const std::string& body, const std::string& start, std::size_t from = 0) {
  const std::size_t at = body.find(start, from);
  if (at == std::string::npos) return "(no " + start + ")";
  const std::size_t end = body.find("</pre>", at);
  const std::string html = body.substr(at + start.size(), end - at - start.size());
  std::string text;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      i = html.find('>', i);
      continue;
    }
    if (html[i] == '&') {
      const std::size_t semi = html.find(';', i);
      const std::string entity = html.substr(i + 1, semi - i - 1);
      text += entity == "lt" ? "<" : entity == "gt" ? ">" : entity == "amp" ? "&" : entity == "quot" ? "\"" : "'";
      i = semi;
      continue;
    }
    text += html[i];
  }
  return text;
}

// The lines of `text` for which `keep` holds.
template <typename Keep>
std::vector<std::string> lines_of(const std::string& text, Keep keep) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (keep(line)) lines.push_back(line);
  return lines;
}

// Check's lines for the findings across its logs.
bool finding_line(const std::string& line) {
  for (const char* kind : {"gap: ", "overlap: ", "same content: ", "same beginning: ", "same name: ", "totals: "})
    if (line.starts_with(kind)) return true;
  return false;
}

// Check's lines for the problems within logs ("LOG:OFFSET: what"), the
// logs all in `dir`.
auto problem_line(const TempDir& dir) {
  return [prefix = dir.file("")](const std::string& line) {
    if (!line.starts_with(prefix)) return false;
    const std::size_t colon = line.find(": ");
    return colon != std::string::npos && line.rfind(':', colon - 1) != std::string::npos &&
           std::isdigit(static_cast<unsigned char>(line[colon - 1]));
  };
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The zones the pages are asked in: UTC by default, and one with an
// offset whose day the gap empties.
struct Zone {
  const char* tz;
  const char* query;
  const char* empty_day;  // what the gap's line names, or nothing
};
constexpr Zone zones[] = {{nullptr, "", nullptr}, {"Europe/Berlin", "?tz=Europe%2FBerlin", "no record on 2026-07-07"}};

// /findings in each zone against check of the logs in the same zone: the
// same lines for the findings across the logs and for the problems
// within them, the Berlin day the gap empties among them.
void expect_findings_as_check(const TempDir& dir, const std::string& db, const std::vector<std::string>& logs) {
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.query);
    std::vector<std::string> args = {"check"};
    if (zone.tz != nullptr) args.insert(args.end(), {"--tz", zone.tz});
    args.insert(args.end(), logs.begin(), logs.end());
    const ProgramRun check = run_kxtool(dir, args);
    ASSERT_EQ(check.status, 1) << check.err;
    const Answer page = ask(server.port(), "GET", std::string("/findings") + zone.query);
    ASSERT_EQ(page.status, 200) << page.body;
    const std::vector<std::string> found = lines_of(check.out, finding_line);
    ASSERT_GE(found.size(), 3u) << check.out;  // the gap, the overlap, the totals at least
    EXPECT_EQ(lines_of(pre_text(page.body, "<pre class=\"findings\">"), [](const std::string&) { return true; }), found)
        << page.body;
    const bool day_named = std::any_of(found.begin(), found.end(), [](const std::string& line) {
      return line.find("no record on 2026-07-07") != std::string::npos;
    });
    EXPECT_EQ(day_named, zone.empty_day != nullptr) << check.out;
    const std::size_t within = page.body.find("<h2>Within the logs</h2>");
    const std::vector<std::string> problems = lines_of(check.out, problem_line(dir));
    ASSERT_GE(problems.size(), 2u) << check.out;
    EXPECT_EQ(sorted(lines_of(pre_text(page.body, "<pre>", within), [](const std::string&) { return true; })),
              sorted(problems))
        << page.body;
  }
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServeFindings, FindingsAreCheckLinesInThePagesZone) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  std::vector<std::string> args = {"import", db};
  for (const std::string& log : logs.all()) args.push_back(log);
  ASSERT_EQ(run_kxtool(dir, args).status, 0);
  expect_findings_as_check(dir, db, logs.all());
}

TEST(KxtoolServeFindings, EachImportOfAGrowingLogKeepsTheFindingsCurrent) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  // b<1>.kx at first ends before c.kx starts: no overlap yet.
  testing::write_file(logs.b, testing::slice(logs.b_bytes, 0, 70 * 300));
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c}).status, 0);
  testing::write_file(logs.b, logs.b_bytes);
  const ProgramRun grown = run_kxtool(dir, {"import", db, logs.b});
  ASSERT_EQ(grown.status, 0) << grown.err;
  ASSERT_NE(grown.out.find("added 300 records"), std::string::npos) << grown.out;
  // The copy made of it since, which check takes for the copy.
  testing::write_file(logs.copy, logs.b_bytes);
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.copy}).status, 0);
  expect_findings_as_check(dir, db, logs.all());
}

TEST(KxtoolServeFindings, ImportFollowKeepsTheFindingsCurrent) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  testing::write_file(logs.b, testing::slice(logs.b_bytes, 0, 70 * 300));
  testing::FollowRun run(dir, {"import", "--follow", db, logs.a, logs.b, logs.c}, false);
  const auto records_of_b = [&] { return query(db, "SELECT records FROM logs WHERE name = '" + logs.b + "'"); };
  ASSERT_TRUE(testing::within(5s, [&] { return records_of_b() == "300\n"; })) << run.err();
  testing::append_bytes(logs.b, testing::slice(logs.b_bytes, 70 * 300, logs.b_bytes.size()));
  ASSERT_TRUE(testing::within(5s, [&] { return records_of_b() == "600\n"; })) << run.err();
  ASSERT_EQ(run.stop(SIGTERM), 0) << run.err();
  expect_findings_as_check(dir, db, {logs.a, logs.b, logs.c});
}

TEST(KxtoolServeFindings, ALogsViewListsItsProblemsAndTheFindingsThatNameIt) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c, logs.copy}).status, 0);
  const ProgramRun check = run_kxtool(dir, {"check", "--tz", "Europe/Berlin", logs.a, logs.b, logs.c, logs.copy});
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  const struct {
    const std::string& log;
    std::vector<const char*> finding_kinds;  // of the findings that name it, in check's order
  } cases[] = {
      {logs.a, {"gap: "}},
      {logs.b, {"gap: ", "overlap: ", "same content: "}},
      {logs.c, {"overlap: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const Answer page = ask(server.port(), "GET", "/log?name=" + url_encoded(c.log) + "&tz=Europe%2FBerlin");
    ASSERT_EQ(page.status, 200) << page.body;
    std::vector<std::string> problems = lines_of(
        check.out, [&](const std::string& line) { return problem_line(dir)(line) && line.starts_with(c.log + ":"); });
    const std::string shown = pre_text(page.body, "<pre>", page.body.find("<h2>Problems</h2>"));
    if (problems.empty())
      EXPECT_NE(page.body.find("None: check found no problem in it."), std::string::npos);
    else
      EXPECT_EQ(lines_of(shown, [](const std::string&) { return true; }), problems) << page.body;
    std::vector<std::string> named = lines_of(check.out, [&](const std::string& line) {
      return finding_line(line) && !line.starts_with("totals: ") && line.find(c.log) != std::string::npos;
    });
    ASSERT_EQ(named.size(), c.finding_kinds.size()) << check.out;
    for (std::size_t i = 0; i < named.size(); ++i) EXPECT_TRUE(named[i].starts_with(c.finding_kinds[i])) << named[i];
    EXPECT_EQ(lines_of(pre_text(page.body, "<pre class=\"findings\">"), [](const std::string&) { return true; }), named)
        << page.body;
  }
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServeFindings, EveryLogNamedLinksToItsViewKeepingTheZone) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c, logs.copy}).status, 0);
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  // b<1>.kx's link: its name a query value, escaped, and the zone kept.
  const std::string b_link =
      "<a href=\"/log?name=" + url_encoded(logs.b) + "&amp;tz=Europe%2FBerlin\">" + html_escaped(logs.b) + "</a>";
  for (const char* path : {"/findings?tz=Europe%2FBerlin", "/logs?tz=Europe%2FBerlin"}) {
    SCOPED_TRACE(path);
    const Answer page = ask(server.port(), "GET", path);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find(b_link), std::string::npos) << page.body;
    // The copy left out has no view to link to.
    EXPECT_EQ(page.body.find("/log?name=" + url_encoded(logs.copy)), std::string::npos) << page.body;
    for (const char* other : {"/findings?tz=Europe%2FBerlin\"", "/logs?tz=Europe%2FBerlin\"", "/?tz=Europe%2FBerlin\""})
      EXPECT_NE(page.body.find(std::string("href=\"") + other), std::string::npos) << other;
  }
  // /logs: each log's first and last record in the zone, with its offset.
  const Answer table = ask(server.port(), "GET", "/logs?tz=Europe%2FBerlin");
  EXPECT_NE(table.body.find("<td>2026-07-06T02:00:00+02:00</td><td>2026-07-06T23:28:00+02:00</td>"), std::string::npos)
      << table.body;
  EXPECT_EQ(table.body.find("Z</td>"), std::string::npos);
  // The range read in the zone: b<1>.kx alone has records on Berlin's 8 July before 01:30.
  const Answer ranged = ask(server.port(), "GET", "/logs?tz=Europe%2FBerlin&from=2026-07-08&to=2026-07-08T01:30");
  ASSERT_EQ(ranged.status, 200) << ranged.body;
  EXPECT_NE(ranged.body.find(b_link), std::string::npos) << ranged.body;
  EXPECT_EQ(ranged.body.find(">" + html_escaped(logs.a) + "</a>"), std::string::npos) << ranged.body;
  EXPECT_NE(ranged.body.find("from 2026-07-08T00:00:00+02:00 to 2026-07-08T01:29:59+02:00"), std::string::npos);
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

TEST(KxtoolServeFindings, AnArchiveOfTheVersionBeforeShowsItsFindings) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c}).status, 0);
  ASSERT_EQ(query(db, testing::to_version_7_sql()), "");
  {
    // Served as it is: the gaps and overlaps from the logs' spans, the
    // problems in the words they were kept in (UTC), and a note that says so.
    Server server(dir, {db});
    ASSERT_NE(server.port(), 0) << server.err();
    const Answer page = ask(server.port(), "GET", "/findings?tz=Europe%2FBerlin");
    ASSERT_EQ(page.status, 200) << page.body;
    const std::string findings = pre_text(page.body, "<pre class=\"findings\">");
    EXPECT_NE(findings.find("no record on 2026-07-07"), std::string::npos) << findings;
    EXPECT_NE(findings.find("overlap: "), std::string::npos) << findings;
    EXPECT_NE(page.body.find("Some problems are worded in UTC"), std::string::npos) << page.body;
    EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
  }
  // An import brings it up to date; the copy it leaves out is kept from then on,
  // and the logs read again are worded in the zone.
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.copy}).status, 0);
  EXPECT_EQ(query(db, "PRAGMA user_version"), "9\n");
  EXPECT_EQ(query(db, "SELECT name, holder, kind FROM left_out"), logs.copy + "|" + logs.b + "|same\n");
  testing::write_file(logs.c, minutes(day + 2 * 86400 + 8 * 3600, 121, -1, 60, 30));
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c}).status, 0);
  testing::write_file(logs.a, minutes(day, 1351, 960));
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a}).status, 0);
  expect_findings_as_check(dir, db, {logs.a, logs.b, logs.c, logs.copy});
}

TEST(KxtoolServeFindings, ACraftedArchiveIsShownAsFarAsItHoldsWhatImportWrites) {
  SKIP_WITHOUT_SERVE();
  SKIP_WITHOUT_ZONES();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const FindingsLogs logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs.a, logs.b, logs.c, logs.copy}).status, 0);
  // A problem's field that is no time, a copy whose holder is no log, and
  // a log whose span ends before it starts.
  ASSERT_EQ(query(db,
                  "UPDATE problems SET record_time = -5 WHERE kind = 'time_backwards'; "
                  "UPDATE left_out SET holder = 'nowhere'; "
                  "UPDATE logs SET order_first = order_last + 1 WHERE name = '" +
                      logs.c + "'"),
            "");
  Server server(dir, {db});
  ASSERT_NE(server.port(), 0) << server.err();
  const Answer page = ask(server.port(), "GET", "/findings?tz=Europe%2FBerlin");
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string findings = pre_text(page.body, "<pre class=\"findings\">");
  // The step back in the words it was kept in, UTC's, and a note that says so.
  const std::string stored = query(db, "SELECT message FROM problems WHERE kind = 'time_backwards'");
  ASSERT_NE(stored.find('Z'), std::string::npos) << stored;
  EXPECT_NE(page.body.find(html_escaped(stored.substr(0, stored.size() - 1))), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("Some problems are worded in UTC"), std::string::npos);
  EXPECT_EQ(findings.find("same content"), std::string::npos) << findings;
  // c.kx has no span: neither the overlap nor a gap before it.
  EXPECT_EQ(findings.find("overlap"), std::string::npos) << findings;
  EXPECT_EQ(lines_of(findings, [](const std::string& line) { return line.starts_with("gap: "); }).size(), 1u)
      << findings;
  EXPECT_NE(findings.find("no record on 2026-07-07"), std::string::npos) << findings;
  EXPECT_EQ(server.end(SIGTERM), 0) << server.err();
}

}  // namespace
}  // namespace airtally
