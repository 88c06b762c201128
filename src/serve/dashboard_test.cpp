#include "serve/dashboard.h"

#include <gtest/gtest.h>

#include <tuple>

namespace airtally::serve {
namespace {

// An archive of fixed logs, or one that cannot be read.
class FixedArchive final : public ArchiveSource {
 public:
  std::vector<LogSummary> held;
  // Whole hours of the held logs: the log's place, the hour's start, its sums.
  std::vector<std::tuple<std::size_t, std::int64_t, LogSums>> hour_rows;
  std::vector<ProblemSummary> problem_rows;
  std::string fault;
  int reads = 0;

  std::string logs(std::vector<LogSummary>& found) override {
    ++reads;
    found = held;
    return fault;
  }
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override {
    if (std::string why = logs(found); !why.empty()) return why;
    for (const auto& [log, start, sums] : hour_rows)
      if (start >= from && start < to) visit(log, start, sums);
    return {};
  }
  std::string problems(std::vector<ProblemSummary>& found) override {
    ++reads;
    found = problem_rows;
    return fault;
  }
};

FixedArchive three_logs() {
  FixedArchive archive;
  // 2024-03-01T00:00:00Z to 2024-03-01T23:59:00Z, and the next day.
  archive.held = {
      {"a<script>alert(1)</script>.kx", 680, 10, true, 1709251200, 1709337540, "current", 2},
      {"b.kx", 68, 1, true, 1709337600, 1709337600, "early", 0},
      {"empty.kx", 0, 0, false, 0, 0, "current", 0},
  };
  return archive;
}

Request get(std::string path, std::vector<std::pair<std::string, std::optional<std::string>>> query = {}) {
  return {std::move(path), std::move(query)};
}

TEST(Dashboard, GlanceShowsTheArchiveWithNamesEscaped) {
  FixedArchive archive = three_logs();
  const Response page = answer(get("/"), archive);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(page.body.find("a&lt;script&gt;alert(1)&lt;/script&gt;.kx"), std::string::npos);
  EXPECT_NE(page.body.find("3 logs, 11 records from 2024-03-01T00:00:00Z to 2024-03-02T00:00:00Z; 2 problems."),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("<a href=\"/logs\">"), std::string::npos);
}

TEST(Dashboard, LogsTableHasEveryLogAndItsColumns) {
  FixedArchive archive = three_logs();
  const Response page = answer(get("/logs"), archive);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td>b.kx</td><td class=\"n\">68</td><td class=\"n\">1</td><td>2024-03-02T00:00:00Z</td>"
                           "<td>2024-03-02T00:00:00Z</td><td>early</td><td class=\"n\">0</td>"),
            std::string::npos)
      << page.body;
  // A log without records has no span.
  EXPECT_NE(page.body.find("<td>empty.kx</td><td class=\"n\">0</td><td class=\"n\">0</td><td>-</td><td>-</td>"),
            std::string::npos);
}

TEST(Dashboard, AnEmptyArchiveSaysSo) {
  FixedArchive archive;
  EXPECT_NE(answer(get("/"), archive).body.find("The archive holds no records."), std::string::npos);
  EXPECT_NE(answer(get("/logs"), archive).body.find("No logs."), std::string::npos);
}

TEST(Dashboard, RangeShowsTheLogsWhoseRecordsMeetIt) {
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    bool a, b, empty;
  };
  const Case cases[] = {
      {{}, true, true, true},
      {{{"from", "2024-03-02"}}, false, true, false},
      {{{"to", "2024-03-02"}}, true, false, false},
      {{{"from", "2024-03-01T23:59:00Z"}, {"to", "2024-03-02T00:00:00Z"}}, true, false, false},
      {{{"from", "@1709337600"}, {"to", "@1709337601"}}, false, true, false},
      {{{"from", "2025-01-01"}}, false, false, false},
  };
  for (const Case& c : cases) {
    FixedArchive archive = three_logs();
    const Response page = answer(get("/logs", c.query), archive);
    ASSERT_EQ(page.status, 200) << page.body;
    const std::string where = c.query.empty() ? "no range" : *c.query.front().second;
    EXPECT_EQ(page.body.find("alert(1)") != std::string::npos, c.a) << where;
    EXPECT_EQ(page.body.find("<td>b.kx</td>") != std::string::npos, c.b) << where;
    EXPECT_EQ(page.body.find("<td>empty.kx</td>") != std::string::npos, c.empty) << where;
  }
}

TEST(Dashboard, BadParametersAre400NamingTheParameter) {
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    std::string says;
  };
  const std::string forms = " (YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS, an offset or Z, or @SECONDS)";
  const Case cases[] = {
      {"/", {{"from", "x"}}, "parameter 'from': 'x' is not a time" + forms},
      {"/logs", {{"to", "2024-13-01"}}, "parameter 'to': '2024-13-01' is not a time" + forms},
      {"/", {{"page", "2"}}, "unknown parameter 'page'"},
      {"/logs", {{"from", "2024-01-01"}, {"from", "2024-01-02"}}, "parameter 'from' is given twice"},
      {"/", {{"from", std::nullopt}}, "parameter 'from' needs a value"},
      {"/", {{"to", ""}}, "parameter 'to' needs a value"},
      {"/",
       {{"from", "2024-01-02"}, {"to", "2024-01-02"}},
       "parameter 'to': the range from 'from' to 'to' holds no time"},
      // A name's control bytes and NULs are shown, never passed on.
      {"/", {{std::string("a\0\x1b", 3), "1"}}, "unknown parameter 'a\\x00\\x1b'"},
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
  archive.fault = "is damaged";
  for (const char* path : {"/", "/logs"}) {
    const Response page = answer(get(path), archive);
    EXPECT_EQ(page.status, 503);
    EXPECT_EQ(page.body, "the archive could not be read: is damaged\n");
  }
}

}  // namespace
}  // namespace airtally::serve
