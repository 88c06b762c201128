// The archive as serve reads it: the change mark moves with every commit
// that another connection (an import) makes, and only then; a crafted
// archive is refused or read, never a crash.
#include "serve/archive_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "log/zone_database.h"
#include "store/archive_db.h"
#include "store/log_importer.h"
#include "temp_dir.h"

namespace airtally::serve {
namespace {

using testing::TempDir;

// Commits, through an import's own connection, a log of `records` records
// under `name`.
void commit_log(store::ArchiveDb& db, const std::string& name, std::uint64_t records) {
  ASSERT_FALSE(db.begin().failed());
  std::int64_t id = 0;
  ASSERT_FALSE(db.add_log(name, id).failed());
  store::ArchiveLogRow row;
  row.size = 68 * records;
  row.records = records;
  ASSERT_FALSE(db.update_log(id, row).failed());
  ASSERT_FALSE(db.commit().failed());
}

TEST(ArchiveView, ChangeMarkMovesWithEachCommitOfAnotherConnectionAlone) {
  TempDir dir;
  const std::string path = dir.file("kx.db");
  store::ArchiveDb importing;
  ASSERT_FALSE(importing.open(path).failed());
  ArchiveView view;
  ASSERT_EQ(view.open(path), "");

  std::string first, again;
  ASSERT_EQ(view.change_mark(first), "");
  EXPECT_NE(first.find('.'), std::string::npos) << first;
  EXPECT_EQ(first.find_first_not_of("0123456789."), std::string::npos) << first;
  ASSERT_EQ(view.change_mark(again), "");
  EXPECT_EQ(again, first);
  // Reading the logs is no change.
  std::vector<LogSummary> logs;
  ASSERT_EQ(ArchiveRead(view, {}).logs(logs), "");
  ASSERT_EQ(view.change_mark(again), "");
  EXPECT_EQ(again, first);

  commit_log(importing, "a.kx", 3);
  std::string second;
  ASSERT_EQ(view.change_mark(second), "");
  EXPECT_NE(second, first);
  ASSERT_EQ(ArchiveRead(view, {}).logs(logs), "");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].records, 3u);
  commit_log(importing, "b.kx", 1);
  std::string third;
  ASSERT_EQ(view.change_mark(third), "");
  EXPECT_NE(third, second);
  EXPECT_NE(third, first);

  // A view opened again gives marks of its own, though nothing changed.
  ArchiveView reopened;
  ASSERT_EQ(reopened.open(path), "");
  std::string other;
  ASSERT_EQ(reopened.change_mark(other), "");
  EXPECT_NE(other, third);
}

// The names of the logs that one read of the view gives, and the names of
// those its sums by log count, read in the same read: "a.kx|a.kx".
std::string read_names(ArchiveView& view) {
  ArchiveRead read(view, {});
  std::vector<LogSummary> logs;
  if (std::string why = read.logs(logs); !why.empty()) return why;
  store::ArchiveSumQuery query;
  query.by = Period::log;
  store::ArchiveSumRows rows;
  if (std::string why = read.sum(query, rows); !why.empty()) return why;
  std::string names;
  for (const LogSummary& log : logs) names += log.name + " ";
  names += "|";
  for (const LogRow& row : rows.logs) names += " " + row.name;
  return names;
}

TEST(ArchiveView, AReplacedArchiveIsReadWholeAndARemovedOneIsNotRead) {
  TempDir dir;
  const std::string live = dir.file("live.db"), other = dir.file("other.db"), third = dir.file("third.db");
  for (const auto& [path, name] : {std::pair{live, "old.kx"}, std::pair{other, "new.kx"}, std::pair{third, "cp.kx"}}) {
    store::ArchiveDb db;
    ASSERT_FALSE(db.open(path).failed());
    commit_log(db, name, 2);
  }
  ArchiveView view;
  ASSERT_EQ(view.open(live), "");
  EXPECT_EQ(read_names(view), "old.kx | old.kx");
  std::string before, after;
  ASSERT_EQ(view.change_mark(before), "");

  // Another archive put in its place by rename, then one copied over it.
  ASSERT_EQ(std::rename(other.c_str(), live.c_str()), 0);
  EXPECT_EQ(read_names(view), "new.kx | new.kx");
  ASSERT_EQ(view.change_mark(after), "");
  EXPECT_NE(after, before);
  ASSERT_EQ(std::system(("cp '" + third + "' '" + live + "'").c_str()), 0);
  EXPECT_EQ(read_names(view), "cp.kx | cp.kx");
  ASSERT_EQ(view.change_mark(before), "");
  EXPECT_NE(after, before);

  ASSERT_EQ(std::remove(live.c_str()), 0);
  EXPECT_EQ(read_names(view), "cannot be opened: No such file or directory");
  EXPECT_EQ(view.change_mark(after), "cannot be opened: No such file or directory");
  std::vector<ProblemSummary> problems;
  EXPECT_EQ(ArchiveRead(view, {}).problems(problems), "cannot be opened: No such file or directory");
}

// Runs `sql` on the archive at `db` with the sqlite3 program; whether it ran.
bool run_sql(const TempDir& dir, const std::string& db, const std::string& sql) {
  const std::string script = dir.file("craft.sql");
  std::ofstream(script) << sql << "\n";
  return std::system(("sqlite3 -batch '" + db + "' < '" + script + "' > /dev/null 2>&1").c_str()) == 0;
}

// An archive of one log, a.kx, of three records a minute apart from
// 2024-03-01T00:00:00Z and a problem, its tables without their NOT NULL
// rules (so that a crafted row may break them), then `sql` run on it.
std::string crafted_archive(const TempDir& dir, const std::string& sql) {
  std::string path = dir.file("crafted.db");
  {
    store::ArchiveDb db;
    EXPECT_FALSE(db.open(path).failed());
    EXPECT_FALSE(db.begin().failed());
    std::int64_t id = 0;
    EXPECT_FALSE(db.add_log("a.kx", id).failed());
    db.start_records(id);
    CounterBlock block;
    block.values[0] = 1000;
    for (LogTime t = 1709251200; t < 1709251200 + 180; t += 60)
      EXPECT_TRUE(db.insert_record((t - 1709251200) / 60 * 70, t, encode_counter_block(block)));
    store::ArchiveLogRow row;
    row.size = 210;
    row.records = 3;
    row.has_span = true;
    row.first_time = 1709251200;
    row.last_time = 1709251320;
    row.usual_interval = 60;
    EXPECT_FALSE(db.update_log(id, row).failed());
    EXPECT_FALSE(db.commit().failed());
  }
  EXPECT_TRUE(run_sql(dir, path,
                      "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', '') "
                      "WHERE type = 'table'; INSERT INTO problems (log_id, offset, kind, message) "
                      "SELECT log_id, 0, 'bytes skipped', 'a problem' FROM logs;"));
  EXPECT_TRUE(run_sql(dir, path, sql)) << sql;
  return path;
}

TEST(ArchiveView, ACraftedArchiveIsRefusedOrReadNeverACrash) {
  if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 program is not installed";
  const ZoneLookup berlin = load_zone("Europe/Berlin");
  const struct Case {
    const char* what;
    const char* sql;
    const char* refusal;  // what the glance says; empty where the archive is read
    bool sums_refuse;     // and sum --db too (a log's span is none of its business)
  } cases[] = {
      {"a log without a name", "UPDATE logs SET name = NULL", "a log's name is NULL", true},
      {"a log's span of text", "UPDATE logs SET first_time = 'soon'", "a log's span is not a time it can hold", false},
      {"a log's span past any time", "UPDATE logs SET last_time = 1e300", "a log's span is not a time it can hold",
       false},
      {"a log's span before 1970", "UPDATE logs SET first_time = -86400", "a log's span is not a time it can hold",
       false},
      {"an hour's times past any time", "UPDATE log_hours SET first_time = 9e18, last_time = -5",
       "an hour's sums hold a time out of range", true},
      {"a recursive logs view",
       "ALTER TABLE logs RENAME TO kept; CREATE VIEW logs AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
       "SELECT i + 1 FROM n) SELECT i AS log_id, 'l' || i AS name, 0 AS held_by, 0 AS size, 0 AS usual_interval, "
       "0 AS records, NULL AS first_time, NULL AS last_time, 'current' AS generation, 0 AS problems FROM n",
       "are not tables", true},
      {"a recursive view of the copies left out",
       "DROP TABLE left_out; CREATE VIEW left_out AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT 'l' || i AS name, 'a.kx' AS holder, 'same' AS kind, 0 AS size, '' AS fingerprint, 0 AS records, "
       "0 AS problems, NULL AS order_first, NULL AS order_last, NULL AS first_interval, NULL AS last_interval, "
       "0 AS set_back FROM n",
       "are not tables", true},
      // Read: a wrong type or number where it leaves nothing unsound.
      {"a copy left out of no log, a copy of a log and problems' fields of other types",
       "INSERT INTO left_out VALUES ('x', 'nowhere', 'same', -1, NULL, 'many', 1e300, 'a', NULL, -5, 1e300, x'00'); "
       "INSERT INTO left_out SELECT name || '.copy', name, 'beginning', 1e300, 'zz', -1, 0, 9e18, -9e18, 'x', 1e300, "
       "-1 FROM logs; UPDATE problems SET detailed = 1, length = 'long', record_time = 1e300",
       "", false},
      {"sizes and counts of other types", "UPDATE logs SET size = x'00ff', records = 'many', problems = -3", "", false},
      {"an interval past 32 bits and no generation", "UPDATE logs SET usual_interval = 1e300, generation = NULL", "",
       false},
      {"huge and negative sums", "UPDATE log_hours SET records = -1, bytes_requested = 1e300", "", false},
      {"a problem without words", "UPDATE problems SET kind = NULL, message = NULL", "", false},
  };
  const char* pages[] = {"/", "/logs", "/findings", "/log", "/day", "/month", "/sum.ndjson", "/chart/bytes.svg"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = crafted_archive(dir, c.sql);
    ArchiveView view;
    const std::string opened = view.open(path);
    const std::string refusal = c.refusal;
    // Refused as serve starts, or at each page.
    if (refusal.empty() || !opened.empty()) {
      EXPECT_NE(opened.find(refusal), std::string::npos) << opened;
    }
    if (opened.empty()) {
      for (const char* page : pages) {
        Request request{page, {}, {}};
        if (std::string(page) == "/log") request.query = {{"name", "a.kx"}};
        if (std::string(page) == "/day") request.query = {{"d", "2024-03-01"}, {"tz", "Europe/Berlin"}};
        if (std::string(page) == "/month") request.query = {{"m", "2024-03"}};
        ArchiveRead read(view, {});
        const Response answer = serve::answer(request, read);
        // The glance reads every table; a page that reads none of the
        // damage (the findings of a log whose span is bad) may be answered.
        const bool refused = answer.status == 503 && answer.body.find(refusal) != std::string::npos;
        if (refusal.empty())
          EXPECT_EQ(answer.status, 200) << page << ": " << answer.body.substr(0, 200);
        else if (std::string(page) == "/")
          EXPECT_TRUE(refused) << page << ": " << answer.status << " " << answer.body.substr(0, 200);
        else
          EXPECT_TRUE(refused || answer.status == 200) << page << ": " << answer.status;
      }
    }
    // As sum --db sums it, by day in a zone and by log.
    for (const bool by_log : {false, true}) {
      store::ArchiveSumQuery query;
      if (by_log) query.by = Period::log;
      if (berlin.fault == ZoneFault::none) query.zone = &berlin.zone;
      store::ArchiveSumRows rows;
      const std::string why = store::sum_archive(path, query, rows).reason;
      if (c.sums_refuse)
        EXPECT_NE(why.find(refusal), std::string::npos) << why;
      else
        EXPECT_EQ(why, "");
    }
  }
}

// A log of `count` records a minute apart, laid out byte by byte.
void write_minute_log(const std::string& path, std::uint32_t count) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t i = 0; i < count; ++i) {
    char record[70] = {68, 0};
    const std::uint32_t time = 1709251200 + 60 * i;
    for (int b = 0; b < 4; ++b) record[2 + b] = static_cast<char>(time >> (8 * b));
    record[6] = static_cast<char>(i);
    out.write(record, sizeof record);
  }
}

// A page's archive queries stop with its request's work: the server's
// stop token reaches the store's bound, so that a client gone or a
// request past its time frees its thread.
TEST(ArchiveView, AnAnswersQueriesStopWithItsRequest) {
  TempDir dir;
  const std::string path = dir.file("kx.db"), log = dir.file("month.kx");
  write_minute_log(log, 20000);
  {
    store::ArchiveDb db;
    ASSERT_FALSE(db.open(path).failed());
    store::LogImporter importer(db, true, false);
    LogCheck check;
    ASSERT_FALSE(importer.import(log, check).error.failed());
  }
  ArchiveView view;
  ASSERT_EQ(view.open(path), "");
  // A zone whose days cut UTC hours: every record is read.
  Request request{"/sum.ndjson", {{"by", "day"}, {"tz", "Asia/Kolkata"}}, {}};
  EXPECT_EQ(answer_from(view, request).status, 200);
  std::atomic<bool> stopped = true;
  request.stop.stop = &stopped;
  Response cut = answer_from(view, request);
  EXPECT_EQ(cut.status, 503);
  EXPECT_NE(cut.body.find("the request was cancelled"), std::string::npos) << cut.body;
  request.stop = {std::chrono::steady_clock::now(), nullptr};
  cut = answer_from(view, request);
  EXPECT_EQ(cut.status, 503);
  EXPECT_NE(cut.body.find("the request's time ran out"), std::string::npos) << cut.body;
}

}  // namespace
}  // namespace airtally::serve
