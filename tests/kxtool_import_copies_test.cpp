// kxtool import of a log whose bytes the archive holds under another name:
// not added, its line naming the stored log; --keep-copies adds it. An
// early copy (the beginning of a log that has grown since) is stored once
// whichever comes first: after its holder it is not added, before it it is
// held by it, its rows dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <vector>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::query;
using testing::run_kxtool;
using testing::TempDir;

TEST(KxtoolImportCopies, ACopyIsNotAdded) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), db = dir.file("archive.db");
  LogBuilder log;
  for (LogTime t = 0; t < 1440; ++t) log.record(705801600 + 60 * t, CounterBlock{});
  testing::write_file(a, log.bytes);
  testing::write_file(b, log.bytes);
  const ProgramRun run = run_kxtool(dir, {"import", db, a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, a + ": added 1440 records, 1440 in all\n" + b + ": a copy of " + a + ", not added\n");
  EXPECT_EQ(testing::shell_output("sqlite3 " + testing::shell_quote(db) + " 'SELECT count(*) FROM records'"), "1440\n");
  // Given again, it is still a copy; with --keep-copies it is added.
  EXPECT_EQ(run_kxtool(dir, {"import", db, b}).out, b + ": a copy of " + a + ", not added\n");
  EXPECT_EQ(run_kxtool(dir, {"import", "--keep-copies", db, b}).out, b + ": added 1440 records, 1440 in all\n");
}

// `cp day.kx "day (copy).kx"`, the glob giving the copy first: the log
// modified first is the original, stored under its name, and the copy is
// named as one whichever order the two come in. A log stored by an earlier
// run stays the holder: its rows are not moved to the original's name.
// A log stored while it was still empty (a copy caught as it was being
// made) that then fills with another log's bytes is a copy, as it would
// have been had it been seen whole: its records are not stored twice.
TEST(KxtoolImportCopies, AnEmptyLogThatBecomesACopyIsNotAdded) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), db = dir.file("archive.db");
  LogBuilder log;
  for (LogTime t = 0; t < 20; ++t) log.record(705801600 + 60 * t, CounterBlock{});
  testing::write_file(a, log.bytes);
  testing::write_file(b, Bytes{});
  ASSERT_EQ(run_kxtool(dir, {"import", db, a, b}).status, 0);
  testing::write_file(b, log.bytes);
  const ProgramRun run = run_kxtool(dir, {"import", db, a, b});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(b + ": a copy of " + a + ", not added\n"), std::string::npos) << run.out;
  EXPECT_EQ(query(db, "SELECT count(*) FROM records"), "20\n");
}

TEST(KxtoolImportCopies, TheOriginalIsStoredWhicheverComesFirst) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string original = dir.file("day.kx"), copy = dir.file("day (copy).kx");
  LogBuilder log;
  for (LogTime t = 0; t < 1440; ++t) log.record(705801600 + 60 * t, CounterBlock{});
  testing::write_file(original, log.bytes);
  testing::write_file(copy, log.bytes);
  const auto made = std::filesystem::last_write_time(original);
  std::filesystem::last_write_time(copy, made + std::chrono::seconds(60));
  const std::string added = original + ": added 1440 records, 1440 in all\n",
                    not_added = copy + ": a copy of " + original + ", not added\n";
  const struct {
    const char* what;
    std::vector<std::string> before;  // imported by an earlier run
    std::vector<std::string> logs;
    std::string lines;
    std::string stored;
  } cases[] = {
      {"the copy given first", {}, {copy, original}, added + not_added, original + "\n"},
      {"the copy given last", {}, {original, copy}, added + not_added, original + "\n"},
      {"the copy stored before: it stays the holder",
       {copy},
       {copy, original},
       original + ": a copy of " + copy + ", not added\n" + copy + ": unchanged, 1440 records\n",
       copy + "\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = dir.file("archive" + std::to_string(++n) + ".db");
    if (!c.before.empty()) {
      std::vector<std::string> args = {"import", db};
      args.insert(args.end(), c.before.begin(), c.before.end());
      ASSERT_EQ(run_kxtool(dir, args).status, 0);
    }
    std::vector<std::string> args = {"import", db};
    args.insert(args.end(), c.logs.begin(), c.logs.end());
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.lines);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(query(db, "SELECT name FROM logs"), c.stored);
    EXPECT_EQ(query(db, "SELECT count(*) FROM records"), "1440\n");
  }
}

// A log rotated between two imports, its old day given first under its new
// name: a copy of the stored log until that log is replaced by the next
// day in the same run, and then judged again, so that no day is lost.
TEST(KxtoolImportCopies, ACopyWhoseHolderIsReplacedIsJudgedAgain) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string current = dir.file("current.kx"), rotated = dir.file("current.kx.1");
  const std::string db = dir.file("archive.db"), once = dir.file("once.db");
  LogBuilder day, next_day;
  for (LogTime t = 0; t < 1440; ++t) day.record(705801600 + 60 * t, CounterBlock{});
  for (LogTime t = 0; t < 500; ++t) next_day.record(705888000 + 60 * t, CounterBlock{});
  testing::write_file(current, day.bytes);
  ASSERT_EQ(run_kxtool(dir, {"import", db, current}).status, 0);
  testing::write_file(rotated, day.bytes);
  testing::write_file(current, next_day.bytes);
  const ProgramRun run = run_kxtool(dir, {"import", db, rotated, current});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, rotated + ": a copy of " + current + ", not added\n" + current +
                         ": replaced, 500 records (1440 before)\n" + rotated + ": added 1440 records, 1440 in all\n");
  ASSERT_EQ(run_kxtool(dir, {"import", once, current, rotated}).status, 0);
  const std::string all = "SELECT log, offset, unix_time FROM dump ORDER BY log, offset";
  EXPECT_EQ(query(db, all), query(once, all));
  EXPECT_EQ(query(db, "SELECT count(*) FROM records"), "1940\n");
}

// The records a test made: their times and first counters, a minute apart
// from `start`, the counters from `seed`, so that sums tell them apart.
struct Made {
  std::vector<LogTime> times;
  std::vector<std::uint32_t> firsts;
};

// `count` records a minute apart from `start`, noted in `made`.
Bytes minutes(LogTime start, int count, std::uint32_t seed, Made* made = nullptr) {
  LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::size_t k = 0; k < counter_count; ++k)
      c.values[k] = seed * 10000 + static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(k);
    const LogTime time = start + 60 * static_cast<LogTime>(i);
    b.record(time, c);
    if (made != nullptr) {
      made->times.push_back(time);
      made->firsts.push_back(c.values[0]);
    }
  }
  return b.bytes;
}

// Two days' logs: a.kx, its first 1000 records as they were earlier in the
// day (old.kx), and the next day (b.kx); `made` holds each distinct record
// once.
struct EarlyCopies {
  TempDir dir;
  std::string a = dir.file("a.kx"), old = dir.file("old.kx"), b = dir.file("b.kx"), db = dir.file("archive.db");
  Made made;
  Bytes day;
  EarlyCopies() {
    day = minutes(705801600, 1440, 1, &made);
    testing::write_file(a, day);
    testing::write_file(old, Bytes(day.begin(), day.begin() + 1000 * 70));
    testing::write_file(b, minutes(705888000, 1440, 2, &made));
  }

  // What the archive holds (its records and its dump view: count, sum of
  // times, sum of first counters), by sqlite3.
  std::string held() const {
    return query(db, "SELECT count(*), sum(unix_time), sum(" + std::string(counter_names[0]) + ") FROM records") +
           query(db, "SELECT count(*), sum(unix_time), sum(" + std::string(counter_names[0]) + ") FROM dump");
  }
};

// The same figures for records made by the test.
std::string totals(const Made& made) {
  const std::string line =
      std::to_string(made.times.size()) + "|" +
      std::to_string(std::accumulate(made.times.begin(), made.times.end(), std::uint64_t{0})) + "|" +
      std::to_string(std::accumulate(made.firsts.begin(), made.firsts.end(), std::uint64_t{0})) + "\n";
  return line + line;
}

TEST(KxtoolImportCopies, AnEarlyCopyIsStoredOnceWhicheverComesFirst) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  const auto added = [](const std::string& name, int records) {
    return name + ": added " + std::to_string(records) + " records, " + std::to_string(records) + " in all";
  };
  const struct {
    const char* name;
    bool early_first;
    bool one_run;
  } cases[] = {
      {"early copy after its holder, in one run", false, true},
      {"early copy after its holder, in two runs", false, false},
      {"holder after its early copy, in one run", true, true},
      {"holder after its early copy, in two runs", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EarlyCopies logs;
    const std::string first = c.early_first ? logs.old : logs.a, second = c.early_first ? logs.a : logs.old;
    const std::string first_line = c.early_first ? added(logs.old, 1000) : added(logs.a, 1440);
    const std::string second_line = c.early_first
                                        ? added(logs.a, 1440) + "; " + logs.old + " is its beginning, now held by it"
                                        : logs.old + ": the beginning of " + logs.a + ", not added";
    const std::string b_line = added(logs.b, 1440) + "\n";
    if (c.one_run) {
      const ProgramRun run = run_kxtool(logs.dir, {"import", logs.db, first, logs.b, second});
      EXPECT_EQ(run.status, 0) << run.err;
      std::string out = first_line;
      out += "\n";
      out += b_line;
      out += second_line;
      out += "\n";
      EXPECT_EQ(run.out, out);
    } else {
      std::string out = first_line;
      out += "\n";
      out += b_line;
      EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, first, logs.b}).out, out);
      EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, second}).out, second_line + "\n");
    }
    EXPECT_EQ(logs.held(), totals(logs.made));
    EXPECT_EQ(query(logs.db, "SELECT count(*) FROM logs WHERE held_by IS NULL"), "2\n");
    // Given again, each changes nothing.
    for (int again = 0; again < 2; ++again) {
      const ProgramRun run = run_kxtool(logs.dir, {"import", logs.db, logs.old, logs.a, logs.b});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, logs.old + ": the beginning of " + logs.a + ", not added\n" + logs.a +
                             ": unchanged, 1440 records\n" + logs.b + ": unchanged, 1440 records\n");
      EXPECT_EQ(logs.held(), totals(logs.made));
    }
    EXPECT_EQ(query(logs.db, "PRAGMA integrity_check"), "ok\n");
  }
}

TEST(KxtoolImportCopies, KeepCopiesAddsEarlyCopiesAsLogsOfTheirOwn) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  for (const bool early_first : {false, true}) {
    SCOPED_TRACE(early_first ? "early copy first" : "holder first");
    EarlyCopies logs;
    const std::vector<std::string> order =
        early_first ? std::vector<std::string>{logs.old, logs.a} : std::vector<std::string>{logs.a, logs.old};
    const ProgramRun run = run_kxtool(logs.dir, {"import", "--keep-copies", logs.db, order[0], order[1]});
    EXPECT_EQ(run.out,
              early_first
                  ? logs.old + ": added 1000 records, 1000 in all\n" + logs.a + ": added 1440 records, 1440 in all\n"
                  : logs.a + ": added 1440 records, 1440 in all\n" + logs.old + ": added 1000 records, 1000 in all\n");
    EXPECT_EQ(query(logs.db, "SELECT count(*) FROM records; SELECT count(*) FROM logs WHERE held_by IS NULL"),
              "2440\n2\n");
  }
  // A held early copy given with --keep-copies gets its records back, as a
  // log of its own from then on.
  EarlyCopies logs;
  run_kxtool(logs.dir, {"import", logs.db, logs.old, logs.a});
  ASSERT_EQ(query(logs.db, "SELECT count(*) FROM records"), "1440\n");
  EXPECT_EQ(run_kxtool(logs.dir, {"import", "--keep-copies", logs.db, logs.old}).out,
            logs.old + ": added 1000 records, 1000 in all\n");
  EXPECT_EQ(query(logs.db, "SELECT count(*), sum(unix_time) FROM records WHERE log_id = 1"),
            query(logs.db, "SELECT count(*), sum(unix_time) FROM records WHERE log_id = 2 AND offset < 70000"));
  EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.old}).out, logs.old + ": unchanged, 1000 records\n");
}

TEST(KxtoolImportCopies, ACopyCutInsideARecordIsNoBeginning) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  for (const bool cut_first : {false, true}) {
    SCOPED_TRACE(cut_first ? "cut copy first" : "holder first");
    EarlyCopies logs;
    const std::string cut = logs.dir.file("cut.kx");
    testing::write_file(cut, Bytes(logs.day.begin(), logs.day.begin() + 1000 * 70 + 35));
    const std::vector<std::string> order =
        cut_first ? std::vector<std::string>{cut, logs.a} : std::vector<std::string>{logs.a, cut};
    // old.kx, the same records ending whole, is the beginning of both: the
    // longer is named.
    const ProgramRun run = run_kxtool(logs.dir, {"import", logs.db, order[0], order[1], logs.old});
    EXPECT_EQ(
        run.out,
        (cut_first ? cut + ": added 1000 records, 1000 in all\n" + logs.a + ": added 1440 records, 1440 in all\n"
                   : logs.a + ": added 1440 records, 1440 in all\n" + cut + ": added 1000 records, 1000 in all\n") +
            logs.old + ": the beginning of " + logs.a + ", not added\n");
    EXPECT_EQ(query(logs.db, "SELECT count(*) FROM records; SELECT count(*) FROM logs WHERE held_by IS NULL"),
              "2440\n2\n");
  }
}

// A holder whose earlier bytes change gives the early copies it held their
// records back (the longest holding the others); an early copy that grows
// past its holder holds it.
TEST(KxtoolImportCopies, ChangesToAHolderOrItsEarlyCopyLoseNoRecord) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  {
    EarlyCopies logs;
    const std::string mid = logs.dir.file("mid.kx");
    testing::write_file(mid, Bytes(logs.day.begin(), logs.day.begin() + 1200 * 70));
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.old, mid, logs.a}).out,
              logs.old + ": added 1000 records, 1000 in all\n" + mid + ": added 1200 records, 1200 in all; " +
                  logs.old + " is its beginning, now held by it\n" + logs.a + ": added 1440 records, 1440 in all; " +
                  mid + " is its beginning, now held by it\n");
    ASSERT_EQ(query(logs.db, "SELECT count(*) FROM records"), "1440\n");
    // a.kx now holds another day: mid.kx's 1200 records are back, old.kx's
    // in them.
    Made now;
    minutes(705801600, 1200, 1, &now);
    testing::write_file(logs.a, minutes(705888000, 1440, 3, &now));
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.a}).out,
              logs.a + ": replaced, 1440 records (1440 before); " + logs.old + " is no longer its beginning; " + mid +
                  " is no longer its beginning\n");
    logs.made = now;
    EXPECT_EQ(logs.held(), totals(now));
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.old, mid}).out,
              logs.old + ": the beginning of " + mid + ", not added\n" + mid + ": unchanged, 1200 records\n");
    EXPECT_EQ(logs.held(), totals(now));
  }
  {
    EarlyCopies logs;
    run_kxtool(logs.dir, {"import", logs.db, logs.old, logs.a});
    // old.kx grows, still within a.kx: still its beginning.
    testing::write_file(logs.old, Bytes(logs.day.begin(), logs.day.begin() + 1300 * 70));
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.old}).out,
              logs.old + ": the beginning of " + logs.a + ", not added\n");
    // Then past it: old.kx holds a.kx.
    Made now;
    Bytes longer = minutes(705801600, 1500, 1, &now);
    testing::write_file(logs.old, longer);
    EXPECT_EQ(run_kxtool(logs.dir, {"import", logs.db, logs.old, logs.a}).out,
              logs.old + ": added 1500 records, 1500 in all; " + logs.a + " is its beginning, now held by it\n" +
                  logs.a + ": the beginning of " + logs.old + ", not added\n");
    EXPECT_EQ(query(logs.db, "SELECT count(*), sum(unix_time) FROM records"),
              std::to_string(now.times.size()) + "|" +
                  std::to_string(std::accumulate(now.times.begin(), now.times.end(), std::uint64_t{0})) + "\n");
  }
  {
    // With --resync a grown holder is read again from a margin before its
    // old end, which an early copy made late in the day ends within: it is
    // released and held again, and the line tells nothing new of it.
    EarlyCopies logs;
    const std::string late = logs.dir.file("late.kx");
    testing::write_file(late, Bytes(logs.day.begin(), logs.day.begin() + 1400 * 70));
    run_kxtool(logs.dir, {"import", "--resync", logs.db, late, logs.a});
    Made now;
    testing::write_file(logs.a, minutes(705801600, 1540, 1, &now));
    EXPECT_EQ(run_kxtool(logs.dir, {"import", "--resync", logs.db, logs.a, late}).out,
              logs.a + ": added 100 records, 1540 in all\n" + late + ": the beginning of " + logs.a + ", not added\n");
    EXPECT_EQ(query(logs.db, "SELECT count(*) FROM records; SELECT held_by FROM logs WHERE name = '" + late + "'"),
              "1540\n2\n");
  }
}

}  // namespace
}  // namespace airtally
