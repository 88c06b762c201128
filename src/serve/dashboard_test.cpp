#include "serve/dashboard.h"

#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "log/zone_database.h"
#include "serve/live_script.h"

namespace airtally::serve {
namespace {

// An archive of fixed logs, or one that cannot be read.
class FixedArchive final : public ArchiveSource {
 public:
  std::vector<LogSummary> held;
  // Whole hours of the held logs: the log's place, the hour's start, its sums.
  std::vector<std::tuple<std::size_t, std::int64_t, LogSums>> hour_rows;
  // Their quarter hours, as hour_rows (none unless a test sets them).
  std::vector<std::tuple<std::size_t, std::int64_t, LogSums>> quarter_rows;
  std::vector<ProblemSummary> problem_rows;
  // Empty means that reading succeeds. Otherwise logs(), problems() and, through logs(), hours()
  // return it as their reason.
  std::string fault;
  // Goes up in logs() and problems(). A call of hours() counts once, through logs(), and
  // change_mark() leaves it alone.
  int reads = 0;
  std::string mark = "17.1";
  // Kept apart from `fault`, so that the mark can fail while the logs stay readable, and the other
  // way round.
  std::string mark_fault;
  int marks = 0;
  // Starts at -1 so that 0 can only mean that the mark was read before anything else.
  int reads_at_mark = -1;  // the logs read when the mark was last read

  std::string logs(std::vector<LogSummary>& found) override {
    ++reads;
    found = held;
    return fault;
  }
  std::string change_mark(std::string& found) override {
    ++marks;
    reads_at_mark = reads;
    found = mark_fault.empty() ? mark : "";
    return mark_fault;
  }
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override {
    if (std::string why = logs(found); !why.empty()) return why;
    return rows_in(hour_rows, from, to, visit);
  }
  std::string quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                       const HourVisitor& visit) override {
    if (std::string why = logs(found); !why.empty()) return why;
    return rows_in(quarter_rows, from, to, visit);
  }
  static std::string rows_in(const std::vector<std::tuple<std::size_t, std::int64_t, LogSums>>& rows, std::int64_t from,
                             std::int64_t to, const HourVisitor& visit) {
    for (const auto& [log, start, sums] : rows)
      if (start >= from && start < to) {
        store::HourSums part;
        static_cast<LogSums&>(part) = sums;
        visit(log, start, part);
      }
    return {};
  }
  std::string problems(std::vector<ProblemSummary>& found) override {
    ++reads;
    found = problem_rows;
    return fault;
  }
};

// An hour's sums: `records` records of `bytes` bytes requested each, and
// half of them transmitted.
LogSums hour_of(std::uint64_t records, std::uint64_t bytes) {
  // hour_of(4, 100) gives 4 records, 400 bytes requested and 200 transmitted. The halving is
  // integer division, so an odd product rounds down. Other counters are not set here.
  LogSums sums;
  sums.records = records;
  sums.counters[position(Counter::bytes_requested)] = records * bytes;
  sums.counters[position(Counter::bytes_transmitted)] = records * bytes / 2;
  return sums;
}

// The hours must add up to the logs' own record counts: 4 + 6 = 10 for the first log and 1 for
// b.kx, 11 in all, with 1,000 and 50 bytes requested. The first name holds markup so that
// unescaped output shows, and empty.kx has neither records nor a span. Returned by value, so each
// test may alter its copy.
FixedArchive three_logs() {
  FixedArchive archive;
  // 2024-03-01T00:00:00Z to 2024-03-01T23:59:00Z, and the next day.
  archive.held = {
      {"a<script>alert(1)</script>.kx", 680, 10, true, 1709251200, 1709337540, "current", 2},
      {"b.kx", 68, 1, true, 1709337600, 1709337600, "early", 0},
      {"empty.kx", 0, 0, false, 0, 0, "current", 0},
  };
  // a: 2024-03-01's hours 00 (4 records) and 23 (6); b: 2024-03-02 00.
  archive.hour_rows = {
      {0, 1709251200, hour_of(4, 100)}, {0, 1709334000, hour_of(6, 100)}, {1, 1709337600, hour_of(1, 50)}};
  return archive;
}

Request get(std::string path, std::vector<std::pair<std::string, std::optional<std::string>>> query = {}) {
  return {std::move(path), std::move(query), {}};
}

TEST(Dashboard, GlanceShowsTheArchiveWithNamesEscaped) {
  FixedArchive archive = three_logs();
  const Response page = answer(get("/"), archive);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // The page's own script tag has attributes, so the bare "<script>" could come only from a log
  // name that was not escaped.
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(page.body.find("a&lt;script&gt;alert(1)&lt;/script&gt;.kx"), std::string::npos);
  // Two logs, not three, because empty.kx has no records to count. The records are 10 + 1 and the
  // problems 2 + 0.
  EXPECT_NE(page.body.find("<p>2 logs, 11 complete records; 2 problems in their logs.</p>"), std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("<a href=\"/logs\">"), std::string::npos);
  // Inside a link the name is percent-encoded as a query value, with '<' as %3C and '/' as %2F,
  // where the visible text uses HTML entities.
  EXPECT_NE(page.body.find("<a href=\"/log?name=a%3Cscript%3Ealert%281%29%3C%2Fscript%3E.kx\">"), std::string::npos);
}

TEST(Dashboard, LogsTableHasEveryLogAndItsColumns) {
  FixedArchive archive = three_logs();
  const Response page = answer(get("/logs"), archive);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(
      page.body.find(
          "<td><a href=\"/log?name=b.kx\">b.kx</a></td><td class=\"n\"><span title=\"68 bytes\">68 B</span></td><td "
          "class=\"n\">1</td><td>2024-03-02T00:00:00Z</td>"
          "<td>2024-03-02T00:00:00Z</td><td>early</td><td class=\"n\">0</td>"),
      std::string::npos)
      << page.body;
  // A log without records has no span.
  EXPECT_NE(
      page.body.find("<td><a href=\"/log?name=empty.kx\">empty.kx</a></td><td class=\"n\"><span title=\"0 bytes\">0 "
                     "B</span></td><td class=\"n\">0</td><td>-</td><td>-</td>"),
      std::string::npos);
}

TEST(Dashboard, AnEmptyArchiveSaysSo) {
  FixedArchive archive;
  // With no log there is no span to take a default range from, and the page must still be made.
  EXPECT_NE(answer(get("/"), archive).body.find("The archive holds no records."), std::string::npos);
  EXPECT_NE(answer(get("/logs"), archive).body.find("No logs."), std::string::npos);
}

TEST(Dashboard, RangeShowsTheLogsWhoseRecordsMeetIt) {
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    bool a, b, empty;
    std::string note;  // the range as the page says it, both ends included
  };
  const Case cases[] = {
      {{}, true, true, true, ""},
      {{{"from", "2024-03-02"}}, false, true, false, "from 2024-03-02T00:00:00Z."},
      {{{"to", "2024-03-02"}}, true, false, false, "up to 2024-03-01T23:59:59Z."},
      {{{"from", "2024-03-01T23:59:00Z"}, {"to", "2024-03-02T00:00:00Z"}},
       true,
       false,
       false,
       "from 2024-03-01T23:59:00Z to 2024-03-01T23:59:59Z."},
      {{{"from", "@1709337600"}, {"to", "@1709337601"}},
       false,
       true,
       false,
       "from 2024-03-02T00:00:00Z to 2024-03-02T00:00:00Z."},
      {{{"from", "2025-01-01"}}, false, false, false, "from 2025-01-01T00:00:00Z."},
  };
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get("/logs", c.query), archive);
    ASSERT_EQ(page.status, 200) << page.body;
    const std::string where = c.query.empty() ? "no range" : *c.query.front().second;
    EXPECT_EQ(page.body.find("alert(1)") != std::string::npos, c.a) << where;
    EXPECT_EQ(page.body.find(">b.kx</a></td>") != std::string::npos, c.b) << where;
    EXPECT_EQ(page.body.find(">empty.kx</a></td>") != std::string::npos, c.empty) << where;
    if (c.note.empty()) {
      EXPECT_EQ(page.body.find("Logs with records"), std::string::npos) << where;
    } else {
      EXPECT_NE(page.body.find("<p class=\"note\">Logs with records " + c.note + "</p>"), std::string::npos)
          << where << "\n"
          << page.body;
    }
  }
}

TEST(Dashboard, BadParametersAre400NamingTheParameter) {
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    std::string says;
  };
  const std::string forms =
      ": expected YYYY-MM-DD, YYYY-MM-DDTHH[:MM[:SS]] or YYYY-MM-DD HH[:MM[:SS]] with an optional Z or UTC offset "
      "(+HH:MM, +HHMM, +HH, or -), or @SECONDS";
  const Case cases[] = {
      {"/", {{"from", "x"}}, "parameter 'from': bad time 'x'" + forms},
      {"/logs", {{"to", "2024-13-01"}}, "parameter 'to': bad time '2024-13-01': month 13 is out of range (01 to 12)"},
      {"/", {{"page", "2"}}, "unknown parameter 'page'"},
      {"/logs", {{"from", "2024-01-01"}, {"from", "2024-01-02"}}, "parameter 'from' is given twice"},
      {"/", {{"from", std::nullopt}}, "parameter 'from' needs a value"},
      {"/", {{"to", ""}}, "parameter 'to' needs a value"},
      {"/",
       {{"from", "2024-01-02"}, {"to", "2024-01-02"}},
       "parameter 'from' '2024-01-02' (2024-01-02T00:00:00Z) is not before parameter 'to' '2024-01-02' "
       "(2024-01-02T00:00:00Z): no record can be in the range"},
      // A name's control bytes and NULs are shown, never passed on.
      {"/", {{std::string("a\0\x1b", 3), "1"}}, "unknown parameter 'a\\x00\\x1b'"},
      // What keeps the pages live takes no parameter.
      {"/changes", {{"since", "3"}}, "unknown parameter 'since'"},
      {"/changes", {{"from", "2024-01-01"}}, "unknown parameter 'from'"},
      {"/live.js", {{"v", "2"}}, "unknown parameter 'v'"},
  };
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get(c.path, c.query), archive);
    EXPECT_EQ(page.status, 400) << c.says;
    EXPECT_EQ(page.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(page.body, c.says + "\n");
    // Nothing is read for a request that is refused.
    EXPECT_EQ(archive.reads, 0) << c.says;
  }
}

TEST(Dashboard, AnyOtherPathIs404AndReadsNothing) {
  // Paths are matched exactly: no folding of "..", no dropped trailing slash, no change of case.
  // The strings with a NUL carry their lengths, 9 and 2; without them they would shrink to "/logs"
  // and "/", which are real routes.
  const std::vector<std::string> paths = {"",
                                          "/index.html",
                                          "/logs/",
                                          "//",
                                          "/../",
                                          "/..",
                                          "/./logs",
                                          "//etc/passwd",
                                          "/logs/../etc/passwd",
                                          "/%2e%2e/",
                                          std::string("/logs\0.kx", 9),
                                          std::string("/\0", 2),
                                          "/LOGS",
                                          "logs"};
  for (const std::string& path : paths) {
    FixedArchive archive = three_logs();
    const Response page = answer(get(path), archive);
    EXPECT_EQ(page.status, 404) << path;
    EXPECT_EQ(archive.reads, 0) << path;
  }
}

TEST(Dashboard, AnArchiveThatCannotBeReadIs503) {
  FixedArchive archive = three_logs();
  // The mark stays readable here, so the 503 comes from reading the logs.
  archive.fault = "is damaged";
  for (const char* path : {"/", "/logs"}) {
    const Response page = answer(get(path), archive);
    EXPECT_EQ(page.status, 503);
    EXPECT_EQ(page.body, "the archive could not be read: is damaged\n");
  }
}

// The script that keeps pages live: served from the program as JavaScript,
// looking for the mark where the pages put it and asking the route that
// gives it.
TEST(Dashboard, LiveScriptIsServedAsJavaScript) {
  FixedArchive archive = three_logs();
  const Response script = answer(get("/live.js"), archive);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, live_script());
  // The script must look for the same meta name that the pages write, or it would find no mark to
  // compare.
  EXPECT_NE(script.body.find("meta[name=\"" + std::string(change_meta_name) + "\"]"), std::string::npos);
  EXPECT_NE(script.body.find("fetch(\"/changes\""), std::string::npos);
  // Neither counter ever goes down from 0, so a sum of 0 shows that both are untouched.
  EXPECT_EQ(archive.reads + archive.marks, 0);
}

TEST(Dashboard, ChangesGivesTheMarkAsJsonWithoutReadingTheLogs) {
  FixedArchive archive = three_logs();
  Response changes = answer(get("/changes"), archive);
  EXPECT_EQ(changes.status, 200);
  EXPECT_EQ(changes.content_type, "application/json");
  EXPECT_EQ(changes.body, "{\"mark\":\"17.1\"}\n");
  EXPECT_EQ(archive.reads, 0);
  // The same archive object is asked again, so a mark remembered from the first request would show
  // up here.
  archive.mark = "17.2";
  EXPECT_EQ(answer(get("/changes"), archive).body, "{\"mark\":\"17.2\"}\n");
  // For this route a failed mark is a failed answer, 503, while a page is still served without it.
  archive.mark_fault = "is locked";
  changes = answer(get("/changes"), archive);
  EXPECT_EQ(changes.status, 503);
  EXPECT_EQ(changes.body, "the archive could not be read: is locked\n");
}

// Every page loads the live script and carries the mark it was made at, in
// its head; the numbers are in the page itself, so that it reads the same
// without script.
TEST(Dashboard, PagesCarryTheirMarkAndTheScriptAndTheirNumbersWithout) {
  const std::string live = "<meta name=\"kx-change\" content=\"17.1\"/>\n<script src=\"/live.js\" defer></script>\n";
  struct Case {
    std::string path;
    std::string number;  // in the page's body
  } cases[] = {{"/", "3 logs, 11 records"}, {"/logs", "<td class=\"n\">680</td><td class=\"n\">10</td>"}};
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get(c.path), archive);
    ASSERT_EQ(page.status, 200) << c.path;
    const std::size_t head_end = page.body.find("</head>");
    ASSERT_NE(head_end, std::string::npos) << c.path;
    // The block must end right where </head> begins, so the meta tag and the script are the last
    // things in the head, in this order and with nothing between them.
    EXPECT_EQ(page.body.find(live), head_end - live.size()) << page.body;
    EXPECT_EQ(page.body.find("<script", head_end), std::string::npos) << c.path;
    EXPECT_GT(page.body.find(c.number), head_end) << c.path;
    // The mark is read before the logs, so that a change made while the
    // page is made shows at the script's next look.
    EXPECT_EQ(archive.marks, 1);
    // With -1 as the starting value, 0 says both that the mark was read and that no log had been
    // read by then.
    EXPECT_EQ(archive.reads_at_mark, 0);
  }
  // Without a mark the page still loads the script, which reads it again
  // at its first look.
  FixedArchive archive = three_logs();
  archive.mark_fault = "is locked";
  const Response page = answer(get("/"), archive);
  EXPECT_EQ(page.status, 200);
  // The meta tag is left out altogether rather than written with an empty mark.
  EXPECT_EQ(page.body.find("kx-change"), std::string::npos);
  EXPECT_NE(page.body.find("<script src=\"/live.js\" defer></script>\n</head>"), std::string::npos);
  // Refusals and failures are plain text, with nothing put in.
  EXPECT_EQ(answer(get("/", {{"page", "2"}}), archive).body.find("live.js"), std::string::npos);
}

TEST(Dashboard, TheRangeIsShownBesideTheRangeBeforeIt) {
  FixedArchive archive = three_logs();
  // 2024-03-01 against 2024-02-29 (nothing, before the first record: said
  // in words, with no change to tell), and 2024-03-02 against 2024-03-01.
  const Response first = answer(get("/", {{"from", "2024-03-01"}, {"to", "2024-03-02"}}), archive);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_NE(first.body.find("<td colspan=\"10\">no record: it lies before the first record</td></tr>\n"
                            "<tr class=\"change\"><td>Change</td><td colspan=\"10\">none to tell: the range before "
                            "holds no record</td>"),
            std::string::npos)
      << first.body;
  const Response second = answer(get("/", {{"from", "2024-03-02"}, {"to", "2024-03-03"}}), archive);
  ASSERT_EQ(second.status, 200) << second.body;
  // Records 1 against 10: -90.0%; bytes requested 50 against 1,000: -95.0%.
  EXPECT_NE(second.body.find("<td>Change</td><td class=\"n\">-90.0%</td><td class=\"n\">-</td><td class=\"n\">-</td>"
                             "<td class=\"n\">-</td><td class=\"n\">-95.0%</td>"),
            std::string::npos)
      << second.body;
  EXPECT_NE(second.body.find("?from=%401709251200&amp;to=%401709337600\">The range before, as long</a>"),
            std::string::npos);
}

TEST(Dashboard, PeaksAndTableComeFromTheHours) {
  FixedArchive archive = three_logs();
  const Response page = answer(get("/"), archive);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(
                "2024-03-01 23:00 to 00:00 UTC</a></td><td class=\"n\"><span title=\"600 bytes\">600 B</span></td>"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("Fri 2024-03-01</a></td><td class=\"n\"><span title=\"1,000 bytes\">1.0 kB</span></td>"),
            std::string::npos);
  // The table by day, then by month.
  EXPECT_NE(page.body.find("<a href=\"/day?d=2024-03-02\">Sat 2024-03-02</a></td><td class=\"n\">1</td>"),
            std::string::npos);
  const Response months = answer(get("/", {{"by", "month"}}), archive);
  EXPECT_NE(months.body.find("<a href=\"/month?m=2024-03\">2024-03</a></td><td class=\"n\">11</td>"), std::string::npos)
      << months.body;
  // In a zone an hour ahead, a's last hour is on 2024-03-02.
  const Response berlin = answer(get("/", {{"tz", "Europe/Berlin"}}), archive);
  ASSERT_EQ(berlin.status, 200) << berlin.body;
  EXPECT_NE(berlin.body.find("Sat 2024-03-02</a></td><td class=\"n\">7</td>"), std::string::npos) << berlin.body;
}

TEST(Dashboard, ViewParametersAreCheckedAndUnknownLogsAre404) {
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"/",
       {{"tz", "Mars/Olympus"}},
       400,
       "parameter 'tz': 'Mars/Olympus' is no time zone this system knows: its zones are named as in "
       "/usr/share/zoneinfo"},
      {"/",
       {{"tz", "../../etc/passwd"}},
       400,
       "parameter 'tz': '../../etc/passwd' is no zone's name: expected an IANA name such as Europe/Berlin, local or "
       "UTC"},
      // Whole quarter hours since 1972, but not in 1971: judged over the range asked.
      {"/",
       {{"tz", "Africa/Monrovia"}, {"from", "1971-01-01"}, {"to", "1971-02-01"}},
       400,
       "parameter 'tz': 'Africa/Monrovia' is off UTC by part of a quarter hour; the archive sums whole UTC quarter "
       "hours"},
      {"/chart/bytes.svg",
       {{"tz", "Africa/Monrovia"}, {"from", "1971-01-01"}, {"to", "1971-02-01"}},
       400,
       "parameter 'tz': 'Africa/Monrovia' is off UTC by part of a quarter hour; the archive sums whole UTC quarter "
       "hours"},
      {"/day",
       {{"d", "2011-12-30"}, {"tz", "Pacific/Apia"}},
       400,
       "parameter 'd': '2011-12-30' is no such day in 'Pacific/Apia': its clocks skipped it"},
      {"/", {{"by", "hour"}}, 400, "parameter 'by': 'hour' is not day, week or month"},
      {"/month", {{"m", "2024-3"}}, 400, "parameter 'm': '2024-3' is not a month (YYYY-MM)"},
      {"/month", {{"m", "2024-13"}}, 400, "parameter 'm': '2024-13' is not a month (YYYY-MM)"},
      {"/month", {}, 400, "parameter 'm' is needed (YYYY-MM)"},
      {"/day", {{"d", "2024-02-30"}}, 400, "parameter 'd': '2024-02-30' is not a date (YYYY-MM-DD)"},
      {"/day", {{"m", "2024-02"}}, 400, "unknown parameter 'm'"},
      {"/log", {{"name", "nope.kx"}}, 404, "no log 'nope.kx' in the archive"},
      {"/chart/bytes.svg", {{"name", "nope\x1b.kx"}}, 404, "no log 'nope\\x1b.kx' in the archive"},
      {"/findings", {{"from", "2024-01-01"}}, 400, "unknown parameter 'from'"},
  };
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get(c.path, c.query), archive);
    EXPECT_EQ(page.status, c.status) << c.says;
    EXPECT_EQ(page.body, c.says + "\n");
  }
}

TEST(Dashboard, ZonesOfWholeHoursInTheRangeAskedAreShown) {
  // Each was off UTC by part of an hour once, and is whole hours in 2024.
  for (const char* zone : {"America/Caracas", "Asia/Pyongyang", "Africa/Monrovia"}) {
    FixedArchive archive = three_logs();
    const Response glance = answer(get("/", {{"tz", zone}}), archive);
    EXPECT_EQ(glance.status, 200) << zone << ": " << glance.body;
    const Response day = answer(get("/day", {{"d", "2024-03-01"}, {"tz", zone}}), archive);
    EXPECT_EQ(day.status, 200) << zone << ": " << day.body;
  }
}

TEST(Dashboard, AZoneOffUtcByPartOfAnHourIsReadByTheQuarterHour) {
  // 2024-03-01T18:15Z, four records, is 23:45 in Kolkata; 18:30Z, six,
  // is the next day's midnight there: only the quarter hours tell the two
  // apart. In St John's both are the afternoon before, with b's record.
  constexpr std::int64_t quarter_past = 1709316900, half_past = quarter_past + 900;
  const struct {
    const char* zone;
    std::string day_rows;  // each day's link and records
  } cases[] = {
      {"Asia/Kolkata",
       "Fri 2024-03-01</a></td><td class=\"n\">4</td>[\\s\\S]*Sat 2024-03-02</a></td><td class=\"n\">7</td>"},
      {"America/St_Johns", "Fri 2024-03-01</a></td><td class=\"n\">11</td>"},
      {"Europe/Berlin",
       "Fri 2024-03-01</a></td><td class=\"n\">10</td>[\\s\\S]*Sat 2024-03-02</a></td><td class=\"n\">1</td>"},
  };
  for (const auto& c : cases) {
    FixedArchive archive = three_logs();
    archive.hour_rows = {{0, 1709316000, hour_of(10, 100)}, {1, 1709337600, hour_of(1, 50)}};
    archive.quarter_rows = {
        {0, quarter_past, hour_of(4, 100)}, {0, half_past, hour_of(6, 100)}, {1, 1709337600, hour_of(1, 50)}};
    // Berlin is whole hours off UTC: its pages read the hours, which say
    // the same.
    if (std::string(c.zone) == "Europe/Berlin") archive.quarter_rows.clear();
    const Response glance = answer(get("/", {{"tz", c.zone}}), archive);
    ASSERT_EQ(glance.status, 200) << c.zone << ": " << glance.body;
    EXPECT_TRUE(std::regex_search(glance.body, std::regex(c.day_rows))) << c.zone << ": " << glance.body;
    EXPECT_NE(glance.body.find("<p>2 logs, 11 complete records; 2 problems in their logs.</p>"), std::string::npos)
        << c.zone;
    // Its chart is drawn, not refused.
    const Response chart = answer(get("/chart/bytes.svg", {{"tz", c.zone}}), archive);
    EXPECT_EQ(chart.status, 200) << c.zone << ": " << chart.body;
  }
}

TEST(Dashboard, FindingsListTheProblemsWithNamesEscaped) {
  FixedArchive archive = three_logs();
  archive.problem_rows = {{"a<script>alert(1)</script>.kx", 68, "bytes_skipped", "68 bytes <skipped>"}};
  const Response page = answer(get("/findings"), archive);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  // Each problem is a line of log, offset and message joined by colons, and both the name and the
  // message are escaped.
  EXPECT_NE(page.body.find("<pre>a&lt;script&gt;alert(1)&lt;/script&gt;.kx:68: 68 bytes &lt;skipped&gt;\n</pre>"),
            std::string::npos)
      << page.body;
}

TEST(Dashboard, ChartsDrawWhatALogsGenerationCounts) {
  // The chart of a log whose hour holds overwritten bytes, against the
  // chart of the same hour without them: an early log does not count them
  // (as plot and report draw it), a current one does.
  for (const char* generation : {"early", "current"}) {
    // The two charts are compared with each other, not with a stored picture, so a change in how
    // charts are drawn does not break the test.
    std::string charts[2];
    for (int overwritten = 0; overwritten < 2; ++overwritten) {
      FixedArchive archive = three_logs();
      // Index 1 is b.kx, the log that the hour below belongs to and that the request names.
      archive.held[1].generation = generation;
      LogSums hour = hour_of(1, 50);
      // 0 bytes in the first round and 40 in the second; everything else is equal.
      hour.counters[position(Counter::bytes_overwritten)] = 40 * static_cast<std::uint64_t>(overwritten);
      archive.hour_rows = {{1, 1709337600, hour}};
      const Response chart = answer(get("/chart/bytes.svg", {{"name", "b.kx"}}), archive);
      ASSERT_EQ(chart.status, 200) << chart.body;
      EXPECT_EQ(chart.content_type, "image/svg+xml");
      charts[overwritten] = chart.body;
    }
    // The charts must match for the early log and must differ for the current one, so a chart that
    // ignored the counter for both would fail too.
    EXPECT_EQ(charts[0] == charts[1], std::string(generation) == "early") << generation;
  }
}

TEST(Dashboard, TheRangeBeforeIsAsManyDaysOfTheZone) {
  struct Case {
    std::string from, to, tz, before;
  };
  // Midnight on 2024-03-30 in Berlin is 1711753200, and four whole days earlier is 1711407600,
  // 345,600 seconds before. Going back by the range's own 95 hours would give 1711411200, an hour
  // past midnight. In the second case 6 hours are 21,600 seconds: 1711800000 - 21600 = 1711778400.
  const Case cases[] = {
      // Four days over Berlin's change to summer time (95 hours): the four
      // days before, 96 hours.
      {"2024-03-30", "2024-04-03", "Europe/Berlin", "?from=%401711407600&amp;to=%401711753200"},
      // Not at midnight: as many seconds.
      {"2024-03-30T12:00:00", "2024-03-30T18:00:00", "UTC", "?from=%401711778400&amp;to=%401711800000"},
  };
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get("/", {{"from", c.from}, {"to", c.to}, {"tz", c.tz}}), archive);
    ASSERT_EQ(page.status, 200) << page.body;
    // The search stops after the value of `to`, so whatever the link carries next, such as the
    // zone, is left open.
    EXPECT_NE(page.body.find("<a href=\"/" + c.before), std::string::npos) << c.from << "\n" << page.body;
  }
}

// Every page says, under its links, when the archive's last record is
// from on the page's clock; refusals, charts and the live routes do not.
TEST(Dashboard, EveryPageSaysWhenTheLastRecordIsFrom) {
  // b.kx's one record, 2024-03-02T00:00:00Z, is the newest; no log has a
  // rhythm learnt, so no late mark.
  const std::string utc = "2024-03-02 00:00:00 UTC, <span class=\"age\">";
  const struct {
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    std::string time;
  } cases[] = {
      {"/", {}, utc},
      {"/logs", {}, utc},
      {"/findings", {}, utc},
      {"/month", {{"m", "2024-03"}}, utc},
      {"/day", {{"d", "2024-03-01"}}, utc},
      {"/log", {{"name", "empty.kx"}}, utc},
      {"/", {{"tz", "Europe/Berlin"}}, "2024-03-02 01:00:00+01:00, <span class=\"age\">"},
  };
  for (const auto& c : cases) {
    if (!c.query.empty() && c.query[0].first == "tz" && !zone_rules_available()) continue;
    FixedArchive archive = three_logs();
    const Response page = answer(get(c.path, c.query), archive);
    ASSERT_EQ(page.status, 200) << c.path << ": " << page.body;
    const std::size_t nav = page.body.find("<p class=\"nav\">");
    const std::size_t line = page.body.find("<p class=\"fresh\" data-age=\"");
    ASSERT_NE(line, std::string::npos) << c.path << ": " << page.body;
    EXPECT_EQ(page.body.find("</p>\n", nav) + 5, line) << c.path;
    EXPECT_EQ(page.body.find(c.time, line), page.body.find("\">Last record ", line) + 14) << c.path << page.body;
    EXPECT_EQ(page.body.find("late"), std::string::npos) << c.path;
  }
  FixedArchive empty;
  EXPECT_NE(answer(get("/"), empty).body.find("</p>\n<p class=\"fresh\">No record yet.</p>\n"), std::string::npos);
  for (const Request& request :
       {get("/", {{"page", "2"}}), get("/chart/bytes.svg"), get("/changes"), get("/live.js")}) {
    FixedArchive archive = three_logs();
    EXPECT_EQ(answer(request, archive).body.find("Last record"), std::string::npos) << request.path;
  }
}

TEST(Dashboard, QueryValuesArePercentEncoded) {
  // A space becomes %20 and a real '+' becomes %2B, so neither can be mistaken for the other where
  // '+' is read as a space.
  EXPECT_EQ(query_value("a b+c&d=e/f%"), "a%20b%2Bc%26d%3De%2Ff%25");
  // Encoding goes byte by byte, so a NUL and a byte that is not valid UTF-8 pass through it like
  // others. The length of 2 keeps the NUL from ending the string.
  EXPECT_EQ(query_value(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(query_value("Az09-._~"), "Az09-._~");
}

}  // namespace
}  // namespace airtally::serve
