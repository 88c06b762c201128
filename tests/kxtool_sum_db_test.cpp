// kxtool sum --db with --tz and --per, held byte for byte to kxtool sum
// over the same logs: every --by, in UTC, Europe/Berlin and
// America/New_York across their 2024 changes and Asia/Kolkata (half an
// hour off UTC, summed from the records), ranges with bounds inside hours
// and on the zone's clock, early copies counted once or kept, a log of one
// record (no usual interval of its own), --top by averages, CSV and NDJSON;
// and the covered time from an archive made before it kept the intervals
// between its records, read from the records until an import adds them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::hour_crossing_records;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// Logs in name order (the archive's order of them), imported into an
// archive with the early copy held by its log and into one with
// --keep-copies, where it has rows of its own.
struct ZonedLogs {
  TempDir dir;
  std::string early = dir.file("a-early.kx"), a = dir.file("a.kx"), b = dir.file("b.kx"), c = dir.file("c.kx"),
              d = dir.file("d.kx"), db = dir.file("archive.db"), kept_db = dir.file("kept.db");
  ZonedLogs() {
    // Across New York's change of 10 March (07:00Z), a minute apart.
    const Bytes first = hour_crossing_records(1709985600, 60, 5760, 1);
    testing::write_file(a, first);
    testing::write_file(early, Bytes(first.begin(), first.begin() + 1000 * 70));
    // Across Berlin's change of 31 March (01:00Z), 37 s apart.
    testing::write_file(b, hour_crossing_records(1711756800, 37, 6000, 2));
    // One record on the day Berlin's clocks go back: no interval of its own.
    testing::write_file(c, hour_crossing_records(1729989000, 60, 1, 3));
    // Across New York's change of 3 November (06:00Z), five minutes apart.
    testing::write_file(d, hour_crossing_records(1730577600, 300, 400, 4));
  }
  std::vector<std::string> logs() const { return {early, a, b, c, d}; }
};

TEST(KxtoolSumDb, ZonesAndCoveredTimeFromTheArchiveAreThoseOfTheLogs) {
  SKIP_WITHOUT_IMPORT();
  SKIP_WITHOUT_ZONES();
  ZonedLogs logs;
  std::vector<std::string> import = {"import", logs.db};
  for (const std::string& log : logs.logs()) import.push_back(log);
  ASSERT_EQ(run_kxtool(logs.dir, import).status, 0);
  import[1] = logs.kept_db;
  import.insert(import.begin() + 1, "--keep-copies");
  ASSERT_EQ(run_kxtool(logs.dir, import).status, 0);

  const std::vector<std::vector<std::string>> ranges = {
      {},
      {"--from", "2024-03-10T05:30:10Z", "--to", "2024-03-31T13:20:00Z"},  // bounds inside hours
      {"--from", "2024-03-31", "--to", "2024-11-03T00:30"},                // on the zone's clock
  };
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"})
    for (const char* by : {"hour", "day", "week", "month", "year", "log", "hour-of-day", "weekday"})
      for (std::size_t r = 0; r < ranges.size(); ++r)
        for (const bool per : {false, true})
          for (const bool top : {false, true})
            for (const char* format : {"csv", "ndjson"})
              for (const bool keep : {false, true}) {
                // Every option on the whole range; the others with fewer.
                if (r != 0 && std::string(format) == "ndjson") continue;
                if (top && (r != 1 || !per)) continue;
                if (r == 2 && keep) continue;
                std::vector<std::string> args = {"sum", "--by", by, "--tz", zone, "--format", format};
                args.insert(args.end(), ranges[r].begin(), ranges[r].end());
                if (per) args.insert(args.end(), {"--per", "minute"});
                if (top) args.insert(args.end(), {"--top", "3", "--rank", "fill_cmds"});
                if (keep) args.push_back("--keep-copies");
                std::vector<std::string> dbs = {logs.db};
                if (keep) dbs.push_back(logs.kept_db);
                testing::expect_archive_sums_as_logs(logs.dir, args, logs.logs(), dbs);
              }
}

TEST(KxtoolSumDb, AnArchiveMadeBeforeTheIntervalFiguresCoversTheSameTime) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  ZonedLogs logs;
  std::vector<std::string> import = {"import", logs.db};
  for (const std::string& log : logs.logs()) import.push_back(log);
  ASSERT_EQ(run_kxtool(logs.dir, import).status, 0);
  // The figures of a, b, d and the early copy that a holds (c's one record
  // has no interval).
  ASSERT_EQ(testing::query(logs.db, "SELECT count(DISTINCT log_id) FROM log_intervals"), "4\n");
  // Version 5, as an earlier kxtool made it.
  ASSERT_EQ(
      testing::query(
          logs.db, testing::to_version_7_sql() +
                       "DROP TABLE log_intervals; ALTER TABLE log_hours DROP COLUMN covered; PRAGMA user_version = 5"),
      "");
  for (const char* when : {"read from its records", "brought up to date by an import"}) {
    SCOPED_TRACE(when);
    for (const char* by : {"day", "log"})
      for (const bool keep : {false, true}) {
        std::vector<std::string> args = {"sum", "--by", by, "--per", "minute"};
        if (keep) args.push_back("--keep-copies");
        testing::expect_archive_sums_as_logs(logs.dir, args, logs.logs(), {logs.db});
      }
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.c}).status, 0);
    EXPECT_EQ(testing::query(logs.db, "PRAGMA user_version"), "9\n");
    EXPECT_EQ(testing::query(logs.db, "SELECT count(DISTINCT log_id) FROM log_intervals"), "4\n");
  }
}

}  // namespace
}  // namespace airtally

namespace airtally {
namespace {

// Logs whose records cover less or more than their count says: one whose
// interval goes from 60 s to 1 s (and back) with a hole, and one whose
// clock is set back an hour. The archive's hourly covered seconds and
// those of the hours a bound cuts give what the records give, byte for
// byte, and no row covers more than its length.
TEST(KxtoolSumDb, RecordsThatCoverLessOrMoreThanTheirIntervalCoverTheSameTimeAsInTheLogs) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string changing = dir.file("changing.kx"), set_back = dir.file("set-back.kx"), db = dir.file("archive.db");
  Bytes bytes = hour_crossing_records(1700000000, 60, 300, 5);
  for (const Bytes& more :
       {hour_crossing_records(1700018000, 1, 5000, 6), hour_crossing_records(1700030000, 60, 200, 7)})
    bytes.insert(bytes.end(), more.begin(), more.end());
  testing::write_file(changing, bytes);
  // 120 minute records, then the same times again.
  Bytes back = hour_crossing_records(1700100000, 60, 120, 8);
  const Bytes again = hour_crossing_records(1700100000, 60, 120, 9);
  back.insert(back.end(), again.begin(), again.end());
  testing::write_file(set_back, back);
  const std::vector<std::string> logs = {changing, set_back};
  std::vector<std::string> import = {"import", db};
  import.insert(import.end(), logs.begin(), logs.end());
  ASSERT_EQ(run_kxtool(dir, import).status, 0);
  for (const char* by : {"hour", "day", "log", "hour-of-day"})
    for (const bool cut : {false, true}) {
      std::vector<std::string> args = {"sum", "--by", by, "--per", "second"};
      if (cut) args.insert(args.end(), {"--from", "2023-11-14T23:10:05Z", "--to", "2023-11-15T05:30:00Z"});
      testing::expect_archive_sums_as_logs(dir, args, logs, {db});
    }
  // No hour row covers more than an hour.
  const ProgramRun run = run_kxtool(dir, {"sum", "--by", "hour", "--per", "second", "--db", db});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream rows(run.out);
  std::string line;
  std::getline(rows, line);
  bool any_short = false;
  while (std::getline(rows, line)) {
    std::istringstream fields(line);
    std::string start, end, records, covered;
    std::getline(fields, start, ',');
    std::getline(fields, end, ',');
    std::getline(fields, records, ',');
    std::getline(fields, covered, ',');
    EXPECT_LE(std::stoull(covered), 3600u) << line;
    any_short = any_short || std::stoull(covered) < std::stoull(records) * 60;
  }
  EXPECT_TRUE(any_short) << "the 1 s records cover less than a minute each";
}

}  // namespace
}  // namespace airtally
