// The range views' days and defaults: missing days as rows, a range
// without records in words, the server's default zone in every link, and
// the table by week or month that a long range gets.
#include <gtest/gtest.h>

#include <tuple>

#include "analysis/request.h"
#include "serve/dashboard.h"

namespace airtally::serve {
namespace {

// An archive of fixed logs and their hours, and the zone of its server.
class HourArchive final : public ArchiveSource {
 public:
  std::vector<LogSummary> held;
  // Each row holds the log's index in held, the start of its hour in seconds since 1970, and that
  // hour's sums, so an index must stay below held's size.
  std::vector<std::tuple<std::size_t, std::int64_t, LogSums>> hour_rows;
  // While this is unset, default_zone() gives null and the pages fall back to UTC.
  std::optional<PageZone> zone;

  std::string logs(std::vector<LogSummary>& found) override {
    found = held;
    return {};
  }
  std::string change_mark(std::string& mark) override {
    // The mark stays the same however the archive is altered. The tests set the logs and hours
    // before asking for the first page, and change only the zone between pages.
    mark = "1";
    return {};
  }
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override {
    found = held;
    // The range is half-open: an hour that starts exactly at `to` is left out, so adjoining ranges
    // never count an hour twice. Rows reach the visitor in the order they were added, since
    // nothing sorts them here.
    for (const auto& [log, start, sums] : hour_rows)
      if (start >= from && start < to) {
        store::HourSums part;
        // Assigning through the base reference copies just the LogSums part; whatever else
        // HourSums holds stays as its construction left it.
        static_cast<LogSums&>(part) = sums;
        visit(log, start, part);
      }
    return {};
  }
  std::string problems(std::vector<ProblemSummary>& found) override {
    found.clear();
    return {};
  }
  // The pointer leads into this object, so it holds only until the zone is reset or the archive
  // goes away.
  const PageZone* default_zone() const override { return zone ? &*zone : nullptr; }
};

// An hour's sums with 100 bytes requested per record, so records(10) carries 1000 bytes. The other
// counters are left as LogSums sets them.
LogSums records(std::uint64_t count) {
  LogSums sums;
  sums.records = count;
  sums.counters[position(Counter::bytes_requested)] = count * 100;
  return sums;
}

// A midnight in UTC, a whole multiple of 86400, so that adding days gives midnights and adding
// 3600s gives hour starts.
constexpr std::int64_t march_1 = 1709251200;  // 2024-03-01T00:00:00Z
constexpr std::int64_t day = 86400;

// a.kx: records at 2024-03-01 00:00 and 23:00, none on 2024-03-02, and at
// 2024-03-03 12:00, all in UTC.
HourArchive gap_day() {
  HourArchive archive;
  // The span ends at 12:59 on 2024-03-03, inside the last hour with records. Both ends matter,
  // because a day without records counts as missing only between them.
  archive.held = {{"a.kx", 680, 30, true, march_1, march_1 + 2 * day + 12 * 3600 + 3540, "current", 0, 60}};
  // The 23:00 hour is the telling one: in UTC it belongs to 2024-03-01, which then has 20 records,
  // but an hour further east it is midnight of 2024-03-02 and fills the gap.
  archive.hour_rows = {{0, march_1, records(10)},
                       {0, march_1 + 23 * 3600, records(10)},
                       {0, march_1 + 2 * day + 12 * 3600, records(10)}};
  return archive;
}

Request get(std::string path, std::vector<std::pair<std::string, std::optional<std::string>>> query = {}) {
  return {std::move(path), std::move(query), {}};
}

// Runs the request through the server's own dispatch, so routing and query reading are tested too.
// A status other than 200 fails the test but still returns the body, and the checks that follow go
// on.
std::string body_of(const Request& request, ArchiveSource& archive) {
  const Response page = answer(request, archive);
  EXPECT_EQ(page.status, 200) << page.body;
  return page.body;
}

TEST(RangeViews, AMissingDayIsARowThatSaysSoAndADayOutsideTheSpanIsNone) {
  HourArchive archive = gap_day();
  // The whole row is matched, so the link, the weekday and the single wide cell in place of ten
  // figures must all be right.
  const std::string missing_row =
      "<tr class=\"missing\"><td><a href=\"/day?d=2024-03-02\">Sat 2024-03-02</a></td>"
      "<td colspan=\"10\">missing: no record</td></tr>";
  // Every text in `says` must be in the page and none in `not_said`; `what` names the case in a
  // failure.
  struct Case {
    const char* what;
    Request request;
    std::vector<std::string> says;
    std::vector<std::string> not_said;
  };
  // The excluded 2024-02-29 and 2024-03-04 are the days just outside the span, which would appear
  // if the table ran one day too far. The excluded -100.0% is what a plain comparison of no
  // records with the 20 of the day before would give.
  const Case cases[] = {
      {"the glance's day table", get("/"), {missing_row}, {"d=2024-03-04\">Mon", "d=2024-02-29\">Thu"}},
      {"the month's day table, only the days within the span",
       get("/month", {{"m", "2024-03"}}),
       {missing_row, "Sun 2024-03-03</a></td><td class=\"n\">10</td>",
        // Its calendar marks the day, linked to its page.
        "<td class=\"c-missing\" title=\"2024-03-02: no record\"><a href=\"/day?d=2024-03-02\">×</a></td>"},
       {"d=2024-03-04\">Mon", "d=2024-03-31\">Sun"}},
      {"the missing day's own page",
       get("/day", {{"d", "2024-03-02"}}),
       {"<td>This range</td><td colspan=\"10\">missing: no record, within the archive's span</td>",
        "<p class=\"missing\">Missing: no record, within the archive's span.</p>",
        "<td>Change</td><td colspan=\"10\">none to tell: this range holds no record</td>"},
       {"-100.0%"}},
      {"the day after it, against the missing day before",
       get("/day", {{"d", "2024-03-03"}}),
       {"(<span class=\"nw\">2024-03-02, UTC)</span></span></td><td colspan=\"10\">no record</td>",
        "<td>Change</td><td colspan=\"10\">none to tell: the range before holds no record</td>"},
       {}},
      {"a day after the span: no record, not missing",
       get("/day", {{"d", "2024-03-05"}}),
       {"<td>This range</td><td colspan=\"10\">no record</td>", "<p>No records.</p>"},
       {"class=\"missing\""}},
      {"a table by week names the missing days beneath it",
       get("/", {{"by", "week"}}),
       {"<p class=\"missing\">Missing, no record: <a href=\"/day?d=2024-03-02\">Sat 2024-03-02</a>.</p>"},
       {missing_row}},
      {"in a zone an hour ahead, 23:00Z is on the missing day: none is missing",
       get("/", {{"tz", "Europe/Berlin"}}),
       {"Sat 2024-03-02</a></td><td class=\"n\">10</td>"},
       {"class=\"missing\""}},
  };
  for (const Case& c : cases) {
    const std::string body = body_of(c.request, archive);
    for (const std::string& text : c.says) EXPECT_NE(body.find(text), std::string::npos) << c.what << ": " << text;
    for (const std::string& text : c.not_said) EXPECT_EQ(body.find(text), std::string::npos) << c.what << ": " << text;
  }
}

TEST(RangeViews, TheMissingDaysOfAMonthTableAreToldAsRuns) {
  HourArchive archive = gap_day();
  // Records again on 2024-03-07: 03-04 to 03-06 missing too, one run.
  archive.hour_rows.push_back({0, march_1 + 6 * day, records(5)});
  // The span has to be moved along with the new hour; otherwise 2024-03-04 to 2024-03-06 would lie
  // after its end and not be missing.
  archive.held[0].last_time = march_1 + 6 * day + 60;
  const std::string body = body_of(get("/", {{"by", "month"}}), archive);
  // A lone missing day is written as one link, and a run as its first and last days with their
  // count, both included: the 4th, 5th and 6th make 3 days.
  EXPECT_NE(body.find("Missing, no record: <a href=\"/day?d=2024-03-02\">Sat 2024-03-02</a>, "
                      "<a href=\"/day?d=2024-03-04\">Mon 2024-03-04</a> to <a href=\"/day?d=2024-03-06\">Wed "
                      "2024-03-06</a> (3 days)."),
            std::string::npos)
      << body;
}

TEST(RangeViews, TheServersZoneIsThePagesAndEveryLinkSpellsIt) {
  HourArchive archive = gap_day();
  PageZone berlin{"Europe/Berlin", {}};
  // read_zone returns an empty string on success. The test stops here on failure, since every
  // later expectation needs Berlin's offset.
  ASSERT_EQ(request::read_zone("Europe/Berlin", berlin.zone), "");
  archive.zone = berlin;
  // The days are Berlin's (23:00Z is on 2024-03-02), and the links keep the zone.
  const std::string glance = body_of(get("/"), archive);
  EXPECT_NE(glance.find("<a href=\"/day?d=2024-03-02&amp;tz=Europe%2FBerlin\">Sat 2024-03-02</a></td><td "
                        "class=\"n\">10</td>"),
            std::string::npos)
      << glance;
  // In a link the zone's slash is percent-encoded as %2F, while the form field checked below holds
  // it as it is.
  EXPECT_NE(glance.find("<a href=\"/?tz=Europe%2FBerlin\">Archive</a>"), std::string::npos);
  EXPECT_NE(glance.find("<a href=\"/log?name=a.kx&amp;tz=Europe%2FBerlin\">"), std::string::npos);
  EXPECT_NE(glance.find("name=\"tz\" value=\"Europe/Berlin\""), std::string::npos);
  const std::string month = body_of(get("/month", {{"m", "2024-03"}}), archive);
  EXPECT_NE(month.find("/month?m=2024-02&amp;tz=Europe%2FBerlin"), std::string::npos);
  // The query's zone over the server's, in the links too.
  const std::string utc = body_of(get("/", {{"tz", "UTC"}}), archive);
  // Back in UTC the 23:00 hour returns to 2024-03-01, so that day shows 10 + 10 = 20 records where
  // Berlin's 2024-03-02 had shown 10.
  EXPECT_NE(utc.find("<a href=\"/day?d=2024-03-01&amp;tz=UTC\">Fri 2024-03-01</a></td><td class=\"n\">20</td>"),
            std::string::npos)
      << utc;
  EXPECT_EQ(utc.find("Europe%2FBerlin"), std::string::npos);
  // No zone from the server: UTC, spelt in no link.
  archive.zone.reset();
  const std::string plain = body_of(get("/"), archive);
  EXPECT_NE(plain.find("<a href=\"/day?d=2024-03-01\">Fri 2024-03-01</a>"), std::string::npos);
  EXPECT_EQ(plain.find("tz="), std::string::npos);
}

TEST(RangeViews, ALongRangeIsTabledByWeekOrMonthUnlessByIsGiven) {
  // Records at noon every 30 days or so from 2022-01-01, for two years.
  HourArchive archive;
  constexpr std::int64_t jan_2022 = 1640995200;
  std::int64_t last = 0;
  for (int m = 0; m < 24; ++m) {
    // The division comes before the last multiplication, which rounds down to a midnight: 2629800
    // s is 30.4 days, so m = 1 gives day 30, 2022-01-31, and m = 23 gives day 700, 2023-12-02.
    const std::int64_t month_start = jan_2022 + static_cast<std::int64_t>(m) * 2629800 / day * day;
    archive.hour_rows.push_back({0, month_start + 12 * 3600, records(1)});
    last = month_start + 12 * 3600;
  }
  archive.held = {{"a.kx", 68, 24, true, jan_2022 + 12 * 3600, last, "current", 0, 60}};
  struct Case {
    const char* what;
    Request request;
    const char* heading;
  };
  // The unit follows the length of the range shown, for the glance and a log's page alike: about
  // 700 days give months, 365 give weeks, 59 give days. An explicit `by` overrides this.
  const Case cases[] = {
      {"two years", get("/"), "<h2>Months</h2>"},
      {"a log's two years", get("/log", {{"name", "a.kx"}}), "<h2>Months</h2>"},
      {"a year", get("/", {{"from", "2023-01-01"}, {"to", "2024-01-01"}}), "<h2>Weeks</h2>"},
      {"two months", get("/", {{"from", "2023-01-01"}, {"to", "2023-03-01"}}), "<h2>Days</h2>"},
      {"two years by day, as asked", get("/", {{"by", "day"}}), "<h2>Days</h2>"},
      {"a log's year by day, as asked",
       get("/log", {{"name", "a.kx"}, {"from", "2023-01-01"}, {"to", "2024-01-01"}, {"by", "day"}}), "<h2>Days</h2>"},
  };
  for (const Case& c : cases) {
    const std::string body = body_of(c.request, archive);
    EXPECT_NE(body.find(c.heading), std::string::npos) << c.what;
  }
  // A log's months link to the log's page of the month.
  const std::string log = body_of(get("/log", {{"name", "a.kx"}}), archive);
  // %40 is an encoded @, which marks a time in seconds since 1970. The two are 2022-01-01 and
  // 2022-02-01, 31 days apart, the end being excluded.
  EXPECT_NE(log.find("<a href=\"/log?name=a.kx&amp;from=%401640995200&amp;to=%401643673600\">2022-01</a>"),
            std::string::npos)
      << log;
  // A calendar over a year at most.
  EXPECT_EQ(body_of(get("/"), archive).find("<h2>Calendar</h2>"), std::string::npos);
  EXPECT_NE(body_of(get("/", {{"from", "2023-01-01"}, {"to", "2024-01-01"}}), archive).find("<h2>Calendar</h2>"),
            std::string::npos);
  // The range before keeps the table asked for.
  EXPECT_NE(body_of(get("/", {{"from", "2023-01-01"}, {"to", "2024-01-01"}, {"by", "day"}}), archive)
                .find("?from=%401640995200&amp;to=%401672531200&amp;by=day\">The range before, as long</a>"),
            std::string::npos);
  // The form shows the table chosen.
  EXPECT_NE(body_of(get("/"), archive).find("<option value=\"month\" selected=\"selected\">"), std::string::npos);
}

TEST(RangeViews, AListOfManyLogsNamesAHundredAndLinksTheRest) {
  HourArchive archive;
  // 102 daily logs of one hour each, from 2024-03-01.
  for (std::size_t i = 0; i < 102; ++i) {
    // Each log's index doubles as its day, so log i has its one record at midnight i days after
    // 2024-03-01. Starting the names at 1000 keeps them equally long, so order by name and order
    // by time agree.
    const std::int64_t hour = march_1 + static_cast<std::int64_t>(i) * day;
    archive.held.push_back({"d" + std::to_string(1000 + i) + ".kx", 68, 1, true, hour, hour, "current", 0, 60});
    archive.hour_rows.push_back({i, hour, records(1)});
  }
  const std::string body = body_of(get("/"), archive);
  // d1099 is the hundredth log, counting from d1000, and the last one named; d1100 and d1101 are
  // the "2 more".
  EXPECT_NE(body.find("<a href=\"/log?name=d1099.kx\">"), std::string::npos);
  EXPECT_EQ(body.find("<a href=\"/log?name=d1100.kx\">"), std::string::npos);
  // The link's range covers the whole span in full days: 1718064000 is 102 days after the start,
  // the midnight after the last log's day.
  EXPECT_NE(body.find("<li>2 more logs in <a href=\"/logs?from=%401709251200&amp;to=%401718064000\">the table of "
                      "the logs</a></li>"),
            std::string::npos)
      << body.substr(body.find("<h2>Logs</h2>"));
  EXPECT_NE(body.find("<p>102 logs, 102 complete records;"), std::string::npos);
}

// Every range a view names is written one way, both ends included: a
// month as its first and last days, a day as its date alone, a range to a
// time as its last second; the counters under their labels, never by
// their keys.
TEST(RangeViews, RangesAreWrittenWithBothEndsIncludedAndCountersByTheirLabels) {
  HourArchive archive = gap_day();
  // Each excluded text is the range's exclusive end, which must not leak into the words: March
  // ends at 2024-04-01 inside the code but reads as 2024-03-31, and a range to 12:00 reads as
  // ending at 11:59:59. The month before is the calendar's February, 29 days in 2024, not a span
  // of equal length.
  const struct {
    const char* what;
    Request request;
    std::vector<std::string> says, not_said;
  } cases[] = {
      {"a month, and the month before",
       get("/month", {{"m", "2024-03"}}),
       {"Covers 2024-03-01 to 2024-03-31, UTC.",
        "(<span class=\"nw\">2024-02-01</span> to <span "
        "class=\"nw\">2024-02-29, UTC)</span>"},
       {"2024-04-01", "to 2024-03-01"}},
      {"a day, and the day before",
       get("/day", {{"d", "2024-03-03"}}),
       {"Covers 2024-03-03, UTC.", "(<span class=\"nw\">2024-03-02, UTC)</span>"},
       {"to 2024-03-04", "to 2024-03-03"}},
      {"a range to a time of day",
       get("/", {{"from", "2024-03-01"}, {"to", "2024-03-03T12:00"}}),
       {"Covers 2024-03-01 to 2024-03-03T11:59:59Z, UTC."},
       {"12:00:00Z, UTC"}},
      {"days in a zone",
       get("/month", {{"m", "2024-03"}, {"tz", "Europe/Berlin"}}),
       {"Covers 2024-03-01 to 2024-03-31, Europe/Berlin."},
       {"2024-04-01"}},
  };
  for (const auto& c : cases) {
    const std::string body = body_of(c.request, archive);
    for (const std::string& text : c.says) EXPECT_NE(body.find(text), std::string::npos) << c.what << ": " << text;
    for (const std::string& text : c.not_said) EXPECT_EQ(body.find(text), std::string::npos) << c.what << ": " << text;
    for (std::string_view key : counter_names)
      if (key.find('_') != std::string_view::npos) {
        EXPECT_EQ(body.find(key), std::string::npos) << c.what << ": " << key;
      }
  }
}

}  // namespace
}  // namespace airtally::serve
