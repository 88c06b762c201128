// kxtool monitor end to end, as a Nagios-style monitor runs it on an
// archive that import made: the newest record's age held to the limits
// its log's usual interval sets or the options give, the share of bytes
// not sent over the hours since a time, the problems found since one, and
// UNKNOWN (status 3, one line on standard output) for what it cannot read
// or a command line it cannot take.
#include <gtest/gtest.h>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// 2024-05-14T00:00:00Z: the first record of every log here.
constexpr LogTime day_start = 1715644800;

// A record of `requested` bytes of which `sent` were transmitted.
CounterBlock bytes_record(std::uint32_t requested, std::uint32_t sent) {
  CounterBlock c;
  c[Counter::bytes_requested] = requested;
  c[Counter::bytes_transmitted] = sent;
  return c;
}

// Six hours of minute records from day_start, all their bytes sent but in
// the last two hours, where `share_lost` per mille of each record's were
// not; imported into `db`. The newest record is at 05:59.
void import_minute_log(const TempDir& dir, const std::string& db, std::uint32_t share_lost = 0) {
  LogBuilder b;
  for (LogTime i = 0; i < 360; ++i)
    b.record(day_start + 60 * i, bytes_record(1000, i >= 240 ? 1000 - share_lost : 1000));
  const std::string log = dir.file("station.kx");
  testing::write_file(log, b.bytes);
  const ProgramRun imported = run_kxtool(dir, {"import", db, log});
  ASSERT_EQ(imported.status, 0) << imported.err;
}

constexpr LogTime newest = day_start + 359 * 60;

// The monitor's run on `db` with `args` after it.
ProgramRun monitor(const TempDir& dir, const std::string& db, std::vector<std::string> args) {
  args.insert(args.begin(), {"monitor", db});
  return run_kxtool(dir, args);
}

// "@SECONDS" for --now and --since.
std::string at(LogTime time) {
  return "@" + std::to_string(time);
}

TEST(KxtoolMonitor, TheNewestRecordsAgeGivesOkWarningAndCriticalByItsLogsInterval) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string db = dir.file("archive.db");
  import_minute_log(dir, db);
  // The line in full once: the age, then every figure with its limits.
  const ProgramRun fresh = monitor(dir, db, {"--now", at(newest + 40)});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.out,
            "KX OK - last record 40 s ago | age=40s;300;900;0; not_sent=0.00%;1;5;0;100 problems=0;0;;0; "
            "records=360;;;0;\n");
  EXPECT_EQ(fresh.err, "");
  struct Case {
    LogTime age;
    std::vector<std::string> limits;
    int status;
    std::string summary;  // before the bar
  };
  const Case cases[] = {
      // A minute log: 5 and 15 minutes by default, each limit itself not yet past.
      {300, {}, 0, "KX OK - last record 5 min ago"},
      {301, {}, 1, "KX WARNING - last record 5 min ago (over 5 min)"},
      {900, {}, 1, "KX WARNING - last record 15 min ago (over 5 min)"},
      {901, {}, 2, "KX CRITICAL - last record 15 min ago (over 15 min)"},
      {3 * 86400, {}, 2, "KX CRITICAL - last record 3 days ago (over 15 min)"},
      // Limits given in seconds or as a DURATION.
      {40, {"--warning-age", "30", "--critical-age", "1h"}, 1, "KX WARNING - last record 40 s ago (over 30 s)"},
      {3601, {"--warning-age", "30", "--critical-age", "1h"}, 2, "KX CRITICAL - last record 60 min ago (over 60 min)"},
      {1000, {"--critical-age", "1h"}, 1, "KX WARNING - last record 16 min ago (over 5 min)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--now", at(newest + c.age)};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    const ProgramRun run = monitor(dir, db, args);
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.status, c.status) << c.age;
    EXPECT_EQ(run.out.substr(0, run.out.find(" | ")), c.summary);
  }
  // The limits given are those in the figures.
  const ProgramRun given = monitor(dir, db, {"--now", at(newest + 40), "--warning-age", "2m", "--critical-age", "600"});
  EXPECT_NE(given.out.find("| age=40s;120;600;0; "), std::string::npos) << given.out;
  // A record after the time taken as now is no age at all.
  const ProgramRun ahead = monitor(dir, db, {"--now", at(newest - 3600)});
  EXPECT_EQ(ahead.status, 0);
  EXPECT_NE(ahead.out.find("| age=0s;"), std::string::npos) << ahead.out;
}

// Without --now the system clock is now: a log of 2024 is long stale.
TEST(KxtoolMonitor, NowIsTheSystemClocksWithoutNow) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string db = dir.file("archive.db");
  import_minute_log(dir, db);
  const ProgramRun run = monitor(dir, db, {});
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.out.rfind("KX CRITICAL - last record ", 0), 0u) << run.out;
}

TEST(KxtoolMonitor, TheShareNotSentCountsTheWholeHoursSinceTheTimeGiven) {
  SKIP_WITHOUT_IMPORT();
  struct Case {
    std::uint32_t lost;  // per mille, in the last two hours
    std::string since;
    int status;
    std::string summary;
  };
  const std::string two_hours = at(day_start + 4 * 3600);
  const Case cases[] = {
      // Over the last two hours alone (the default day holds all six).
      {20, two_hours, 1,
       "KX WARNING - last record 40 s ago, 2.00% of bytes not sent since 2024-05-14T04:00:00Z (over 1%)"},
      {60, two_hours, 2,
       "KX CRITICAL - last record 40 s ago, 6.00% of bytes not sent since 2024-05-14T04:00:00Z (over 5%)"},
      // A time inside an hour counts from the hour's start.
      {60, at(day_start + 4 * 3600 + 1800), 2,
       "KX CRITICAL - last record 40 s ago, 6.00% of bytes not sent since 2024-05-14T04:00:00Z (over 5%)"},
      // Over all six hours the same bytes are a third of the share.
      {20, "1d", 0, "KX OK - last record 40 s ago"},
      {60, "1d", 1, "KX WARNING - last record 40 s ago, 2.00% of bytes not sent since 2024-05-13T05:00:00Z (over 1%)"},
      // From an hour before now: from the start of that hour.
      {60, "1h", 2, "KX CRITICAL - last record 40 s ago, 6.00% of bytes not sent since 2024-05-14T04:00:00Z (over 5%)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string db = dir.file("archive.db");
    import_minute_log(dir, db, c.lost);
    const ProgramRun run = monitor(dir, db, {"--now", at(newest + 40), "--since", c.since});
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.status, c.status) << c.lost << " since " << c.since;
    EXPECT_EQ(run.out.substr(0, run.out.find(" | ")), c.summary);
  }
  // The limits as given, in the figures too.
  TempDir dir;
  const std::string db = dir.file("archive.db");
  import_minute_log(dir, db, 60);
  const ProgramRun run = monitor(
      dir, db,
      {"--now", at(newest + 40), "--since", two_hours, "--warning-not-sent", "6.5", "--critical-not-sent", "10%"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" not_sent=6.00%;6.5;10;0;100 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" records=120;;;0;\n"), std::string::npos) << run.out;
}

// A log of minute records with damage found at known times: bytes skipped
// between 01:00 and 01:02 (records resume at 01:02), and at 03:00 a clock
// set back by an hour, from which the records go on.
Bytes damaged_log() {
  LogBuilder b;
  LogTime t = day_start;
  for (LogTime i = 0; i < 240; ++i, t += 60) {
    if (i == 61) {
      b.raw({1, 2, 3, 4, 5, 6, 7});
      continue;
    }
    if (i == 180) t -= 3600;
    b.record(t, bytes_record(1000, 1000));
  }
  return b.bytes;
}

TEST(KxtoolMonitor, ProblemsCountFromTheTimeGivenByWhenTheirRecordsWere) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string db = dir.file("archive.db"), log = dir.file("damaged.kx");
  testing::write_file(log, damaged_log());
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  const LogTime last = day_start + 239 * 60 - 3600;  // the newest record, after the clock went back
  const LogTime resumed = day_start + 62 * 60;       // the first record after the skip
  const LogTime set_back = day_start + 120 * 60;     // the record whose time went back
  struct Case {
    LogTime since;
    std::vector<std::string> limits;
    int status;
    std::string summary;
  };
  const Case cases[] = {
      {day_start, {}, 1, "KX WARNING - last record 40 s ago, 2 problems since 2024-05-14T00:00:00Z (over 0)"},
      {resumed, {}, 1, "KX WARNING - last record 40 s ago, 2 problems since 2024-05-14T01:02:00Z (over 0)"},
      {resumed + 1, {}, 1, "KX WARNING - last record 40 s ago, 1 problem since 2024-05-14T01:02:01Z (over 0)"},
      {set_back, {}, 1, "KX WARNING - last record 40 s ago, 1 problem since 2024-05-14T02:00:00Z (over 0)"},
      {set_back + 1, {}, 0, "KX OK - last record 40 s ago"},
      {day_start, {"--warning-problems", "2"}, 0, "KX OK - last record 40 s ago"},
      {day_start,
       {"--critical-problems", "1"},
       2,
       "KX CRITICAL - last record 40 s ago, 2 problems since 2024-05-14T00:00:00Z (over 1)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--now", at(last + 40), "--since", at(c.since)};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    const ProgramRun run = monitor(dir, db, args);
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.status, c.status) << c.since;
    EXPECT_EQ(run.out.substr(0, run.out.find(" | ")), c.summary);
  }
}

TEST(KxtoolMonitor, WhatItCannotReadOrTakeIsUnknownOnOneLine) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string db = dir.file("archive.db"), text = dir.file("notes.txt"), empty_db = dir.file("empty.db"),
                    empty_log = dir.file("empty.kx");
  import_minute_log(dir, db);
  testing::write_file(text, std::string("not an archive\n"));
  testing::write_file(empty_log, std::string());
  ASSERT_EQ(run_kxtool(dir, {"import", empty_db, empty_log}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"monitor", dir.file("missing.db")}, "KX UNKNOWN - " + dir.file("missing.db") + ": cannot be opened"},
      {{"monitor", text}, "KX UNKNOWN - " + text + ": "},
      {{"monitor", empty_db}, "KX UNKNOWN - the archive holds no record"},
      {{"monitor"}, "KX UNKNOWN - DB is required"},
      {{"monitor", db, "--bogus"}, "KX UNKNOWN - The following argument was not expected: --bogus"},
      {{"monitor", db, "--now", "soon"}, "KX UNKNOWN - --now: 'soon' is not a TIME"},
      {{"monitor", db, "--since", "later"}, "KX UNKNOWN - --since: 'later' is neither a TIME nor a DURATION"},
      {{"monitor", db, "--warning-not-sent", "150"}, "KX UNKNOWN - --warning-not-sent: '150' is not a per cent"},
      {{"monitor", db, "--critical-not-sent", "-1"}, "KX UNKNOWN - --critical-not-sent: '-1' is not a per cent"},
      {{"monitor", db, "--warning-age", "5x"}, "KX UNKNOWN - --warning-age: "},
      {{"monitor", db, "--critical-age", "99999999999"}, "KX UNKNOWN - --critical-age: "},
      {{"monitor", db, "--warning-problems", "some"}, "KX UNKNOWN - --warning-problems: 'some' is not a number"},
      // A name that would break the line is shown on it.
      {{"monitor", dir.file("a\nb.db")}, "KX UNKNOWN - " + dir.file("a\\nb.db") + ": cannot be opened"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_kxtool(dir, c.args);
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.status, 3) << c.args.back();
    EXPECT_EQ(run.out.rfind(c.line, 0), 0u) << c.args.back();
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
  }
  // A line that cannot be written is UNKNOWN too, told on standard error.
  const ProgramRun full = run_kxtool(dir, {"monitor", db}, "/dev/full");
  EXPECT_EQ(full.status, 3);
  EXPECT_EQ(full.err, "kxtool: cannot write output: No space left on device\n");
  // Its help is kxtool's, with the check's statuses apart.
  const ProgramRun help = run_kxtool(dir, {"monitor", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit statuses (a monitor's, not kxtool's): 0 OK"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace airtally
