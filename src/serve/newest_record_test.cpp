// The archive's newest record and its log's usual interval as the three
// readers take it: the monitor's health, the metrics' tally and every
// page's freshness line agree on one archive, whatever copies it holds,
// logs ending at the same second or logs without a rhythm.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "log/zone_database.h"
#include "serve/freshness.h"
#include "store/archive_db.h"
#include "store/archive_health.h"
#include "store/archive_snapshot.h"
#include "store/log_importer.h"
#include "temp_dir.h"

namespace airtally::serve {
namespace {

using testing::TempDir;

constexpr std::uint32_t start = 1709251200;  // 2024-03-01T00:00:00Z

// A log to import: its name, and its records `step` seconds apart from
// `first`.
struct LogFile {
  const char* name;
  std::uint32_t first;
  std::uint32_t step;
  std::uint32_t count;
};

// Writes `log` under `dir`, byte by byte.
std::string write_log(const TempDir& dir, const LogFile& log) {
  std::string path = dir.file(log.name);
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t i = 0; i < log.count; ++i) {
    char record[70] = {68, 0};
    const std::uint32_t time = log.first + log.step * i;
    for (int b = 0; b < 4; ++b) record[2 + b] = static_cast<char>(time >> (8 * b));
    record[6] = static_cast<char>(i);
    out.write(record, sizeof record);
  }
  return path;
}

// Runs `sql` on the archive at `path`; false when it fails or changes no row.
bool run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) > 0;
  sqlite3_close(db);
  return done;
}

struct Case {
  const char* what;
  std::vector<LogFile> logs;  // imported in this order
  std::string crafted;        // SQL run on the archive afterwards, or ""
  bool known;
  std::int64_t time;
  std::uint32_t interval;
  std::size_t held = 0;  // the logs stored as early copies of another
};

TEST(NewestRecord, MonitorMetricsAndPagesAgreeOnEveryArchive) {
  const std::uint32_t hour_on = start + 3600;
  const std::vector<Case> cases = {
      {"no log", {}, "", false, 0, 0},
      {"one log", {{"a.kx", start, 60, 61}}, "", true, hour_on, 60},
      // The early copy imported before the log that grew from it, which
      // then holds its records.
      {"an early copy of the newest log", {{"a.kx", start, 60, 30}, {"b.kx", start, 60, 61}}, "", true, hour_on, 60, 1},
      // A copy's row that claims the newest record, or the same one at a
      // longer interval, is its holder's records all the same.
      {"an early copy whose row says it is newer",
       {{"a.kx", start, 60, 30}, {"b.kx", start, 60, 61}},
       "UPDATE logs SET last_time = last_time + 7200, usual_interval = 900 WHERE held_by IS NOT NULL",
       true,
       hour_on,
       60,
       1},
      {"an early copy whose row ends with its holder at a longer interval",
       {{"a.kx", start, 60, 30}, {"b.kx", start, 60, 61}},
       "UPDATE logs SET last_time = " + std::to_string(hour_on) + ", usual_interval = 900 WHERE held_by IS NOT NULL",
       true,
       hour_on,
       60,
       1},
      // A row that says its log holds no record holds no newest one.
      {"a log row without records that says it ends later",
       {{"a.kx", start, 60, 61}, {"b.kx", start, 300, 13}},
       "UPDATE logs SET records = 0, last_time = last_time + 7200, usual_interval = 900 WHERE name LIKE '%b.kx'",
       true,
       hour_on,
       60},
      // Two logs whose last records are of the same second: the longer
      // rhythm, whichever was imported first or is named first.
      {"two logs ending at the same second, the longer first",
       {{"b.kx", start, 300, 13}, {"a.kx", start + 1800, 60, 31}},
       "",
       true,
       hour_on,
       300},
      {"two logs ending at the same second, the longer last",
       {{"a.kx", start + 1800, 60, 31}, {"b.kx", start, 300, 13}},
       "",
       true,
       hour_on,
       300},
      // A log of one record has no rhythm learnt.
      {"the newest log without interval",
       {{"a.kx", start, 60, 61}, {"b.kx", hour_on + 60, 60, 1}},
       "",
       true,
       hour_on + 60,
       0},
      {"a log without interval ending with one that has one",
       {{"b.kx", start, 60, 61}, {"a.kx", hour_on, 60, 1}},
       "",
       true,
       hour_on,
       60},
  };
  const std::int64_t now = hour_on + 86400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("kx.db");
    {
      store::ArchiveDb db;
      ASSERT_FALSE(db.open(path).failed());
      store::LogImporter importer(db, false, false);
      for (const LogFile& log : c.logs) {
        LogCheck check;
        ASSERT_FALSE(importer.import(write_log(dir, log), check).error.failed()) << log.name;
      }
    }
    if (!c.crafted.empty()) {
      ASSERT_TRUE(run_sql(path, c.crafted));
    }

    store::ArchiveHealth health;
    ASSERT_FALSE(store::read_archive_health(path, 0, health).failed());
    EXPECT_EQ(health.has_records, c.known);
    EXPECT_EQ(health.last_time, c.time);
    EXPECT_EQ(health.usual_interval, c.interval);

    store::ArchiveSnapshot snapshot;
    ASSERT_FALSE(snapshot.open(path).failed());
    RecordTally tally;
    ASSERT_FALSE(snapshot.tally(tally).failed());
    EXPECT_EQ(tally.has_record, c.known);
    EXPECT_EQ(tally.last_record, static_cast<LogTime>(c.time));
    EXPECT_EQ(tally.usual_interval, c.interval);

    std::vector<store::LogSummary> logs;
    ASSERT_FALSE(snapshot.logs(logs).failed());
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const store::LogSummary& l) { return l.held; }),
              static_cast<std::ptrdiff_t>(c.held));
    const std::string line = freshness_line(logs, now, utc_zone());
    if (!c.known) {
      EXPECT_EQ(line, "<p class=\"fresh\">No record yet.</p>\n");
      continue;
    }
    EXPECT_NE(line.find("data-age=\"" + std::to_string(now - c.time) + "\""), std::string::npos) << line;
    const std::string late = "data-late-after=\"" + std::to_string(late_intervals * c.interval) + "\"";
    if (c.interval != 0) {
      EXPECT_NE(line.find(late), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find("data-late-after"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace airtally::serve
