// /metrics through the route table: the archive's tally in the exposition
// format, a parameter refused, and an archive whose tally cannot be read.
#include "serve/dashboard.h"

#include <gtest/gtest.h>

namespace airtally::serve {
namespace {

// An archive whose tally is fixed, or fails with `fault`; no logs.
class TalliedArchive final : public ArchiveSource {
 public:
  RecordTally held;
  std::string fault;
  int tallies = 0;

  std::string logs(std::vector<LogSummary>& found) override { return found.clear(), std::string(); }
  std::string change_mark(std::string& mark) override { return mark = "1", std::string(); }
  std::string hours(std::vector<LogSummary>& found, std::int64_t, std::int64_t, const HourVisitor&) override {
    return logs(found);
  }
  std::string problems(std::vector<ProblemSummary>& found) override { return found.clear(), std::string(); }
  std::string tally(RecordTally& found) override {
    ++tallies;
    found = held;
    return fault;
  }
};

Request get(std::string path, std::vector<std::pair<std::string, std::optional<std::string>>> query = {}) {
  return {std::move(path), std::move(query), {}};
}

TEST(MetricsView, AnswersWithTheTallyInTheExpositionFormat) {
  TalliedArchive archive;
  archive.held.sums.records = 42;
  archive.held.has_record = true;
  archive.held.last_record = 1709251200;
  const Response answer = serve::answer(get("/metrics"), archive);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_NE(answer.body.find("\nkx_records_total 42\n"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("\nkx_last_record_timestamp_seconds 1709251200\n"), std::string::npos) << answer.body;
  // The answer is not an HTML page: nothing live is put in it.
  EXPECT_EQ(answer.body.find("live.js"), std::string::npos);
}

TEST(MetricsView, RefusesParametersAndSaysWhenTheArchiveCannotBeRead) {
  TalliedArchive archive;
  const Response asked = serve::answer(get("/metrics", {{"log", "a.kx"}}), archive);
  EXPECT_EQ(asked.status, 400);
  EXPECT_EQ(asked.body, "unknown parameter 'log'\n");
  EXPECT_EQ(archive.tallies, 0);
  archive.fault = "is locked";
  const Response failed = serve::answer(get("/metrics"), archive);
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.body, "the archive could not be read: is locked\n");
  // A source that keeps no sums says so.
  struct LogsOnly final : ArchiveSource {
    std::string logs(std::vector<LogSummary>&) override { return {}; }
    std::string change_mark(std::string&) override { return {}; }
    std::string hours(std::vector<LogSummary>&, std::int64_t, std::int64_t, const HourVisitor&) override { return {}; }
    std::string problems(std::vector<ProblemSummary>&) override { return {}; }
  } logs_only;
  EXPECT_EQ(serve::answer(get("/metrics"), logs_only).status, 503);
}

}  // namespace
}  // namespace airtally::serve
