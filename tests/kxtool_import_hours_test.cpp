// The archive's hourly sums read back with the sqlite3 program: equal to
// SQLite's own GROUP BY over the records after every kind of import (new,
// grown, replaced, early copies held and released) and after the upgrade
// of an archive made before them; and kxtool sum --db held byte for byte to
// kxtool sum over the same logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <tuple>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::hour_crossing_records;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::query;
using testing::run_kxtool;
using testing::TempDir;

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The columns of a sum: how many records, their first and last time and
// each counter's sum.
std::string sum_columns(bool summed) {
  std::string sql = summed ? "count(*), min(unix_time), max(unix_time)" : "records, first_time, last_time";
  for (std::string_view name : counter_names)
    sql += summed ? ", sum(" + std::string(name) + ")" : ", " + std::string(name);
  return sql;
}

// Each hour's (or with `seconds` 900, quarter hour's) covered seconds by
// the plain rule, from the rows: a record covers the time to its log's
// next one in offset order, at most the log's usual interval; the last,
// and one whose next is not later, the interval.
std::string plain_covered_sql(int seconds) {
  const std::string width = std::to_string(seconds);
  return "SELECT log_id, hour, sum(CASE WHEN next IS NULL OR next <= unix_time OR next - unix_time >= i THEN i "
         "ELSE next - unix_time END) FROM (SELECT r.log_id, r.unix_time, r.unix_time - r.unix_time % " +
         width +
         " AS hour, lead(r.unix_time) OVER (PARTITION BY r.log_id ORDER BY r.offset) AS next, l.usual_interval AS i "
         "FROM records r JOIN logs l ON l.log_id = r.log_id) GROUP BY 1, 2 ORDER BY 1, 2";
}

// log_hours as SQLite sums the records per log and hour, and log_quarters
// per log and quarter hour, and their covered seconds as the plain rule
// gives them: both listed.
void expect_hours_match_records(const std::string& db) {
  for (const auto& [table, start, seconds] :
       {std::tuple{"log_hours", "hour_start", 3600}, std::tuple{"log_quarters", "quarter_start", 900}}) {
    SCOPED_TRACE(table);
    const std::string width = std::to_string(seconds);
    const std::string from_records = query(db, "SELECT log_id, unix_time - unix_time % " + width + ", " +
                                                   sum_columns(true) + " FROM records GROUP BY 1, 2 ORDER BY 1, 2");
    const std::string stored = query(
        db, std::string("SELECT log_id, ") + start + ", " + sum_columns(false) + " FROM " + table + " ORDER BY 1, 2");
    ASSERT_FALSE(from_records.empty());
    EXPECT_EQ(stored, from_records);
    EXPECT_EQ(query(db, std::string("SELECT log_id, ") + start + ", covered FROM " + table + " ORDER BY 1, 2"),
              query(db, plain_covered_sql(seconds)));
  }
}

// A log imported as it grows, in three imports, and after each the same
// bytes imported once: the same hours, each with the same sums and covered seconds, the
// plain rule's. The growths end where a stored last record's share changes:
// its next record sooner than the usual interval (in its hour or the next),
// a cut record, the usual interval changing, the clock set back; read
// with --resync (the tail read again from before the old end, its rows
// there deleted first) and without.
TEST(KxtoolImportHours, AGrownLogCoversWhatItCoversImportedOnce) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  constexpr LogTime start = 1700000000, hour_end = 1700006400;
  const struct {
    const char* log;
    Bytes bytes;
    std::size_t first, second;  // the bytes of the first two imports
  } cases[] = {
      {"minute records, grown within an hour, then after a cut record", hour_crossing_records(start, 60, 900, 11),
       100 * 70, 450 * 70 + 33},
      {"the first record added 20 s after the last stored, in its hour",
       joined(hour_crossing_records(start, 60, 100, 12), hour_crossing_records(start + 99 * 60 + 20, 60, 200, 13)),
       100 * 70, 150 * 70},
      {"the first record added 20 s after the last stored, in the next hour",
       joined(hour_crossing_records(hour_end - 10 - 99 * 60, 60, 100, 14),
              hour_crossing_records(hour_end + 10, 60, 200, 15)),
       100 * 70, 250 * 70},
      // --resync reads a tail again from 4,096 bytes before the old end:
      // from the 143rd record when 200 were stored.
      {"the first record read again 20 s after the one before it, the last of its hour",
       joined(hour_crossing_records(hour_end - 10 - 141 * 60, 60, 142, 21),
              hour_crossing_records(hour_end + 10, 60, 200, 22)),
       200 * 70, 300 * 70},
      {"the interval falling from 60 s to 1 s and back",
       joined(joined(hour_crossing_records(start, 60, 300, 16), hour_crossing_records(start + 18000, 1, 3000, 17)),
              hour_crossing_records(start + 30000, 60, 200, 18)),
       300 * 70, 2000 * 70},
      // The records added all in one hour, counted at the log's new usual
      // interval once it is known: the hours stored are those it changes.
      {"the usual interval changed by the records added",
       joined(joined(hour_crossing_records(start, 60, 300, 23), hour_crossing_records(1700020800, 1, 400, 24)),
              hour_crossing_records(1700020800 + 7200, 60, 200, 25)),
       300 * 70, 700 * 70},
      {"the clock set back at a growth",
       joined(hour_crossing_records(start, 60, 120, 19), hour_crossing_records(start, 60, 120, 20)), 120 * 70,
       180 * 70},
  };
  const std::string hours = "SELECT hour_start, " + sum_columns(false) + ", covered FROM log_hours ORDER BY 1";
  for (const auto& c : cases)
    for (const char* reading : {"--resync", "--no-resync"}) {
      SCOPED_TRACE(std::string(c.log) + ", " + reading);
      TempDir dir;
      const std::string log = dir.file("a.kx"), grown = dir.file("grown.db");
      for (const std::size_t size : {c.first, c.second, c.bytes.size()}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        testing::write_file(log, Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(size)));
        const ProgramRun run = run_kxtool(dir, {"import", reading, grown, log});
        ASSERT_EQ(run.status, 0) << run.err;
        if (size != c.first) {
          EXPECT_NE(run.out.find(" in all"), std::string::npos) << "grown: " << run.out;
        }
        // The same bytes imported once, into an archive of their own.
        const std::string once = dir.file("once-" + std::to_string(size) + ".db");
        ASSERT_EQ(run_kxtool(dir, {"import", reading, once, log}).status, 0);
        const std::string whole = query(once, hours);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(query(grown, hours), whole);
      }
      expect_hours_match_records(grown);
    }
}

TEST(KxtoolImportHours, HourlySumsFollowEveryChangeOfTheRecords) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), early = dir.file("early.kx"),
                    db = dir.file("archive.db");
  const Bytes day = hour_crossing_records(705801600, 60, 1440, 1), more = hour_crossing_records(705888000, 60, 300, 2);
  const Bytes other = hour_crossing_records(705900000, 37, 2000, 3);
  testing::write_file(b, other);
  testing::write_file(early, Bytes(other.begin(), other.begin() + 700 * 70));
  Bytes cut = day;
  cut.resize(cut.size() - 30);  // the last record cut: not stored until whole
  const struct {
    const char* step;
    std::vector<std::string> args;
    Bytes a_bytes;
    std::string line;  // a line of the output
  } steps[] = {
      {"new logs, an early copy before its holder", {"import", db, a, early, b}, cut, "now held by it"},
      {"grown past the cut record", {"import", db, a}, joined(day, more), "added 301 records, 1740 in all"},
      {"the early copy released", {"import", "--keep-copies", db, early}, joined(day, more), "added 700 records"},
      {"replaced: an earlier byte changed", {"import", db, a}, {}, "replaced, 1740 records (1740 before)"},
      {"grown again", {"import", db, a}, {}, "added 300 records, 2040 in all"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    if (!s.a_bytes.empty()) {
      testing::write_file(a, s.a_bytes);
    } else if (std::string(s.step).starts_with("replaced")) {
      Bytes changed = joined(day, more);
      changed[30 + 100 * 70 + 20] ^= 0x40;
      testing::write_file(a, changed);
    } else {
      Bytes changed = joined(day, more);
      changed[30 + 100 * 70 + 20] ^= 0x40;
      testing::write_file(a, joined(changed, hour_crossing_records(705906000, 60, 300, 4)));
    }
    const ProgramRun run = run_kxtool(dir, s.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(s.line), std::string::npos) << run.out;
    expect_hours_match_records(db);
  }
  // Each log's usual interval, kept for the time its records cover.
  EXPECT_EQ(query(db, "SELECT name, usual_interval FROM logs ORDER BY name"),
            a + "|60\n" + b + "|37\n" + early + "|37\n");
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
}

TEST(KxtoolImportHours, AnArchiveMadeBeforeThemGetsThemOnceAndSaysSo) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), db = dir.file("archive.db");
  testing::write_file(a, hour_crossing_records(705801600, 60, 1440, 1));
  testing::write_file(b, hour_crossing_records(705900000, 37, 2000, 3));
  ASSERT_EQ(run_kxtool(dir, {"import", db, a, b}).status, 0);
  const std::string hours = query(db, "SELECT count(*) FROM log_hours");
  // Version 4, as an earlier kxtool made it.
  ASSERT_EQ(query(db, testing::to_version_7_sql() +
                          "DROP TABLE log_hours; ALTER TABLE logs DROP COLUMN usual_interval; PRAGMA user_version = 4"),
            "");
  const ProgramRun run = run_kxtool(dir, {"import", db, a});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, a + ": unchanged, 1440 records\n");
  // The line first, then the logs' problems (the clock's steps back).
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "kxtool: import: " + db +
                                                           ": hourly sums added to an archive made before them (" +
                                                           hours.substr(0, hours.size() - 1) + " hours)\n");
  EXPECT_EQ(query(db, "PRAGMA user_version"), "9\n");
  expect_hours_match_records(db);
  EXPECT_EQ(query(db, "SELECT name, usual_interval FROM logs ORDER BY name"), a + "|60\n" + b + "|37\n");
  // Once: the next import says nothing of it.
  EXPECT_EQ(run_kxtool(dir, {"import", db, b}).err.find("hourly sums"), std::string::npos);
}

// Logs named in name order, the archive's order of them: two days, the
// first with an early copy of itself (its first 1000 records), the second
// with records 37 s apart that step back now and then.
struct SummedLogs {
  TempDir dir;
  std::string early = dir.file("day1-early.kx"), day1 = dir.file("day1.kx"), day2 = dir.file("day2.kx"),
              db = dir.file("archive.db"), kept_db = dir.file("kept.db");
  SummedLogs() {
    const Bytes first = hour_crossing_records(705801600, 60, 1440, 1);
    testing::write_file(day1, first);
    testing::write_file(early, Bytes(first.begin(), first.begin() + 1000 * 70));
    testing::write_file(day2, hour_crossing_records(705888000 + 1234, 37, 2600, 2));
  }
  std::vector<std::string> logs() const { return {early, day1, day2}; }
};

TEST(KxtoolSumDb, TheArchivesSumsAreSumsOfTheLogsByteForByte) {
  SKIP_WITHOUT_IMPORT();
  SummedLogs logs;
  // Early copy first, so that the archive holds it by day1; and again
  // imported with --keep-copies, each log with its own rows.
  std::vector<std::string> import = {"import", logs.db};
  for (const std::string& log : logs.logs()) import.push_back(log);
  ASSERT_EQ(run_kxtool(logs.dir, import).status, 0);
  import[1] = logs.kept_db;
  import.insert(import.begin() + 1, "--keep-copies");
  ASSERT_EQ(run_kxtool(logs.dir, import).status, 0);

  const std::vector<std::vector<std::string>> ranges = {
      {},
      {"--from", "1992-05-14T05:30:10Z", "--to", "1992-05-15T13:20:00Z"},  // bounds inside hours
      {"--from", "1992-05-14T05:00:00Z", "--to", "1992-05-16T00:00:00Z"},  // on hours
      {"--from", "1992-05-15T10:10:00Z", "--to", "1992-05-15T10:50:00Z"},  // within one hour
      {"--from", "1992-05-15T10:10:00Z", "--to", "1992-05-15T11:50:00Z"},  // two cut hours, none whole
      {"--from", "1992-05-15T11:59:59Z"},
  };
  const std::vector<std::vector<std::string>> tops = {{}, {"--top", "3", "--rank", "fill_cmds"}, {"--top", "2"}};
  for (const char* by : {"hour", "day", "week", "month", "year", "log", "hour-of-day", "weekday"})
    for (const auto& range : ranges)
      for (const auto& top : tops)
        for (const char* format : {"csv", "ndjson"})
          for (const bool keep : {false, true}) {
            if (!top.empty() && (range.size() != 4 || std::string(format) == "ndjson")) continue;
            std::vector<std::string> args = {"sum", "--by", by, "--format", format};
            args.insert(args.end(), range.begin(), range.end());
            args.insert(args.end(), top.begin(), top.end());
            if (keep) args.push_back("--keep-copies");
            // Copies counted once, as the archive holds them; and counted
            // as held (by day1) and as given their own rows.
            std::vector<std::string> dbs = {logs.db};
            if (keep) dbs.push_back(logs.kept_db);
            testing::expect_archive_sums_as_logs(logs.dir, args, logs.logs(), dbs);
          }
}

TEST(KxtoolSumDb, WhatIsNoArchiveIsAUsageError) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  SummedLogs logs;
  const std::string text = logs.dir.file("text.db"), other = logs.dir.file("other.db");
  testing::write_file(text, Bytes(5000, 'x'));
  ASSERT_EQ(query(other, "CREATE TABLE notes (x); INSERT INTO notes VALUES (1)"), "");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"sum", "--db", text}, "kxtool: --db: " + text + ": is not a SQLite database\n"},
      {{"sum", "--db", other},
       "kxtool: --db: " + other + ": is a SQLite database of another program, not a kxtool archive\n"},
      {{"sum", "--db", logs.dir.file("missing.db")},
       "kxtool: --db: " + logs.dir.file("missing.db") + ": cannot be opened"},
      {{"sum", "--db", logs.db, logs.day1}, "kxtool: LOG excludes --db\n"},
      {{"sum"}, "kxtool: LOG is required\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun run = run_kxtool(logs.dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(run.out, "");
  }
  // Nothing was made where the archive was missing, nor changed in the others.
  EXPECT_FALSE(std::filesystem::exists(logs.dir.file("missing.db")));
  EXPECT_EQ(query(other, "SELECT x FROM notes"), "1\n");
}

}  // namespace
}  // namespace airtally
