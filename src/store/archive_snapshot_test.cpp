// A long-running reader's ways into the archive: a snapshot reads one state
// of it while an import commits, and the watch of its changes and the
// snapshot refuse what is no archive in sum --db's words.
#include "store/archive_snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/archive_changes.h"
#include "store/archive_db.h"
#include "temp_dir.h"

namespace airtally::store {
namespace {

using testing::TempDir;

// Commits, through an import's own connection, a log of `records` records
// under `name`.
void commit_log(ArchiveDb& db, const std::string& name, std::uint64_t records) {
  ASSERT_FALSE(db.begin().failed());
  std::int64_t id = 0;
  ASSERT_FALSE(db.add_log(name, id).failed());
  ArchiveLogRow row;
  row.size = 68 * records;
  row.records = records;
  ASSERT_FALSE(db.update_log(id, row).failed());
  ASSERT_FALSE(db.commit().failed());
}

// Runs `sql` on the database at `path`, made when not there.
void run_sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::string names(const std::vector<LogSummary>& logs) {
  std::string text;
  for (const LogSummary& log : logs) text += log.name + " ";
  return text;
}

TEST(ArchiveSnapshot, ReadsOneStateOfTheArchiveWhileAnImportCommits) {
  TempDir dir;
  const std::string path = dir.file("kx.db");
  ArchiveDb importing;
  ASSERT_FALSE(importing.open(path).failed());
  commit_log(importing, "a.kx", 2);

  ArchiveSnapshot snapshot;
  ASSERT_EQ(snapshot.open(path).reason, "");
  std::vector<LogSummary> logs;
  ASSERT_EQ(snapshot.logs(logs).reason, "");
  EXPECT_EQ(names(logs), "a.kx ");
  commit_log(importing, "b.kx", 3);
  // The logs, their hours and their problems of the state the read began at.
  ASSERT_EQ(snapshot.hours(logs, 0, std::int64_t{1} << 32, [](std::size_t, std::int64_t, const LogSums&) {}).reason,
            "");
  EXPECT_EQ(names(logs), "a.kx ");
  std::vector<ProblemSummary> problems;
  EXPECT_EQ(snapshot.problems(problems).reason, "");
  ArchiveSumQuery query;
  query.by = Period::log;
  ArchiveSumRows rows;
  ASSERT_EQ(snapshot.sum(query, rows).reason, "");
  ASSERT_EQ(rows.logs.size(), 1u);
  EXPECT_EQ(rows.logs[0].name, "a.kx");

  ArchiveSnapshot next;
  ASSERT_EQ(next.open(path).reason, "");
  ASSERT_EQ(next.logs(logs).reason, "");
  EXPECT_EQ(names(logs), "a.kx b.kx ");
}

TEST(ArchiveSnapshot, WhatIsNoArchiveIsRefusedInTheWordsOfSumDb) {
  const struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* says;
  } cases[] = {
      {"nothing there", [](const std::string&) {}, "cannot be opened: No such file or directory"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "is a folder, not an archive"},
      {"text", [](const std::string& path) { testing::write_file(path, std::string(5000, 'x')); },
       "is not a SQLite database"},
      {"an empty file", [](const std::string& path) { testing::write_file(path, std::string()); },
       "holds no kxtool archive"},
      {"another program's database", [](const std::string& path) { run_sql(path, "CREATE TABLE notes (x)"); },
       "is a SQLite database of another program"},
      {"an archive of a later schema",
       [](const std::string& path) {
         {
           ArchiveDb db;
           ASSERT_FALSE(db.open(path).failed());
         }
         run_sql(path, "PRAGMA user_version = 99");
       },
       "was made by a later kxtool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("kx.db");
    c.make(path);
    ArchiveSums sums;
    const std::string sum_db = sums.open(path, false).reason;
    EXPECT_NE(sum_db.find(c.says), std::string::npos) << sum_db;
    ArchiveChanges changes;
    EXPECT_EQ(changes.open(path).reason, sum_db);
    ArchiveSnapshot snapshot;
    EXPECT_EQ(snapshot.open(path).reason, sum_db);
  }
}

}  // namespace
}  // namespace airtally::store
