// kxtool import end to end, with the sqlite3 program as the consumer: the
// archive's `dump` view gives kxtool dump's values, the counters are typed
// integers, re-imports add only what is new, and no kill, full disk,
// concurrent run or foreign file loses, duplicates or changes a record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <tuple>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log/fingerprint.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::parse_csv;
using testing::ProgramRun;
using testing::query;
using testing::run_kxtool;
using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;

// Records whose counters span all 32 bits (so that a value read as signed
// or as text shows), one a minute from `start`.
Bytes wide_log(LogTime start, int records, unsigned seed) {
  std::mt19937 rng(seed);
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock c;
    for (std::uint32_t& value : c.values) value = static_cast<std::uint32_t>(rng() >> (rng() % 32));
    c[Counter::bytes_requested] = static_cast<std::uint32_t>(rng() % 4 == 0 ? rng() : rng() % 2000000);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// A log with odd lengths, a time out of order, a step back and a cut tail.
Bytes damaged_log() {
  Bytes log = testing::mixed_log().log.bytes;
  const Bytes more = wide_log(705837600, 3, 5);
  log.insert(log.end(), more.begin(), more.end() - 20);
  return log;
}

using testing::lines_of;

// The archive's dump view in log and offset order, as fields.
std::vector<std::vector<std::string>> view_rows(const std::string& db) {
  return parse_csv(query(db, "SELECT * FROM dump ORDER BY log, offset", "-csv -header"));
}

// kxtool dump's rows of the logs, given in name order, as fields: read with
// recovery (the default), or as airtally reads.
std::vector<std::vector<std::string>> dump_rows(const TempDir& dir, std::vector<std::string> logs, bool resync = true) {
  std::sort(logs.begin(), logs.end());
  std::vector<std::string> args = {"dump"};
  if (!resync) args.push_back("--no-resync");
  args.insert(args.end(), logs.begin(), logs.end());
  const ProgramRun run = run_kxtool(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  return parse_csv(run.out);
}

// Every log's `records` is its number of rows.
std::string miscounted_logs(const std::string& db) {
  return query(db,
               "SELECT name, records, (SELECT count(*) FROM records WHERE records.log_id = logs.log_id) AS n "
               "FROM logs WHERE records != n");
}

// A log and its bytes, written into the test's folder.
struct NamedLog {
  std::string path;
  Bytes bytes;
};

std::vector<NamedLog> varied_logs(const TempDir& dir) {
  Bytes cut = wide_log(705801600, 3, 3);
  cut.pop_back();
  std::vector<NamedLog> logs = {
      {dir.file("wide.kx"), wide_log(705801600, 400, 1)},
      {dir.file("damaged.kx"), damaged_log()},
      {dir.file("early.kx"), wide_log(699000000, 40, 2)},
      {dir.file("cut.kx"), cut},
      {dir.file("empty.kx"), {}},
      {dir.file("it's; DROP TABLE records; --\".kx"), wide_log(705888000, 5, 4)},
  };
  for (const NamedLog& log : logs) testing::write_file(log.path, log.bytes);
  return logs;
}

std::vector<std::string> paths(const std::vector<NamedLog>& logs) {
  std::vector<std::string> names;
  names.reserve(logs.size());
  for (const NamedLog& log : logs) names.push_back(log.path);
  return names;
}

TEST(KxtoolImport, DumpViewGivesDumpsValuesForEveryKindOfLog) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::vector<NamedLog> logs = varied_logs(dir);
  const std::string db = dir.file("kx.db");
  // Read as airtally reads: the damaged log's junk records, wild values and
  // all, are rows like any other.
  std::vector<std::string> args = {"import", "--no-resync", db};
  for (const std::string& path : paths(logs)) args.push_back(path);
  const ProgramRun run = run_kxtool(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_of(run.out),
            (std::vector<std::string>{
                logs[0].path + ": added 400 records, 400 in all", logs[1].path + ": added 6 records, 6 in all",
                logs[2].path + ": added 40 records, 40 in all", logs[3].path + ": added 2 records, 2 in all",
                logs[4].path + ": added 0 records, 0 in all", logs[5].path + ": added 5 records, 5 in all"}));
  // Damage is named as dump names it, with the problems that import
  // stores: check's, the damaged log's two holes among them.
  std::string dumped = run_kxtool(dir, {"dump", "--no-resync", logs[1].path, logs[3].path}).err;
  const std::size_t six = dumped.find(logs[1].path + ": 6 problems");
  ASSERT_NE(six, std::string::npos) << dumped;
  dumped.replace(six + logs[1].path.size() + 2, 1, "8");
  EXPECT_EQ(run.err, dumped);

  const auto view = view_rows(db);
  EXPECT_EQ(view, dump_rows(dir, paths(logs), false));
  EXPECT_EQ(view.size(), 1u + 400 + 6 + 40 + 2 + 5);
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(miscounted_logs(db), "");
  // The quoted name is a row like any other, and every table is still there.
  EXPECT_EQ(
      query(db, "SELECT count(*) FROM logs WHERE name = '" + dir.file("it''s; DROP TABLE records; --\".kx") + "'"),
      "1\n");
  EXPECT_EQ(query(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name"),
            "dump\nleft_out\nlog_hours\nlog_intervals\nlog_quarters\nlogs\nproblems\nrecords\n");
}

// airtally's CSV totals of a log: fifteen signed 32-bit sums.
std::vector<long long> airtally_totals(const TempDir& dir, const std::string& log) {
  const std::string csv = dir.file("totals.csv");
  std::remove(csv.c_str());
  testing::run_reference_airtally(dir, {log, "-b", csv});
  const auto rows = parse_csv(testing::read_file(csv));
  std::vector<long long> totals;
  for (std::size_t i = 1; i < rows.at(1).size(); ++i) totals.push_back(std::stoll(rows[1][i]));
  return totals;
}

TEST(KxtoolImport, CountersAreIntegersThatCompareAndSumAsNumbers) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::vector<NamedLog> logs = varied_logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", db, logs[0].path, logs[2].path}).status, 0);

  std::string untyped =
      "SELECT count(*) FROM records WHERE typeof(log_id) != 'integer' OR typeof(offset) != "
      "'integer' OR typeof(unix_time) != 'integer'";
  for (std::string_view name : counter_names) untyped += " OR typeof(" + std::string(name) + ") != 'integer'";
  EXPECT_EQ(query(db, untyped), "0\n");

  // The answers worked out from the records themselves.
  std::vector<std::uint32_t> requested;
  for (const NamedLog& log : {logs[0], logs[2]})
    for (std::size_t at = 0; at + 70 <= log.bytes.size(); at += 70)
      requested.push_back(load_u32(log.bytes.data() + at + 6 + 4 * position(Counter::bytes_requested)));
  std::sort(requested.rbegin(), requested.rend());
  ASSERT_GT(requested[0], 2147483648u);  // a value that only an unsigned reading gets right
  EXPECT_EQ(query(db, "SELECT max(bytes_requested) FROM records"), std::to_string(requested[0]) + "\n");
  EXPECT_EQ(
      query(db, "SELECT count(*) FROM records WHERE bytes_requested > 1000000"),
      std::to_string(std::count_if(requested.begin(), requested.end(), [](std::uint32_t v) { return v > 1000000; })) +
          "\n");
  EXPECT_EQ(
      query(db, "SELECT bytes_requested FROM records ORDER BY bytes_requested DESC LIMIT 3"),
      std::to_string(requested[0]) + "\n" + std::to_string(requested[1]) + "\n" + std::to_string(requested[2]) + "\n");

  // Per log, the sums modulo 2^32 are airtally's totals (early logs count
  // no overwritten or too-old bytes).
  const char* const totals_columns[15] = {
      "start_cmds",  "fill_cmds",         "end_cmds",          "no_first",          "no_second",
      "no_third",    "bytes_requested",   "bytes_transmitted", "bytes_overwritten", "bytes_too_old",
      "bytes_ended", "bytes_fopen_error", "bytes_pfh_error",   "dir_requests",      "dir_bytes_transmitted"};
  for (const NamedLog& log : {logs[0], logs[2]}) {
    SCOPED_TRACE(log.path);
    std::string select = "SELECT ";
    for (const char* column : totals_columns)
      select += std::string("CASE WHEN generation = 'early' AND '") + column +
                "' IN ('bytes_overwritten', 'bytes_too_old') THEN 0 ELSE sum(" + column + ") % 4294967296 END,";
    select.back() = ' ';
    select += "FROM dump WHERE log = '" + log.path + "' GROUP BY generation";
    std::vector<long long> sums;
    const auto rows = parse_csv(query(db, select, "-csv"));
    ASSERT_EQ(rows.size(), 1u);
    for (const std::string& field : rows[0])
      sums.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoull(field))));
    EXPECT_EQ(sums, airtally_totals(dir, log.path));
  }
}

// The problems as check lists them: offset, kind and message.
std::string check_problems(const TempDir& dir, const std::string& log, bool resync) {
  const std::string report = dir.file("report.ndjson");
  run_kxtool(dir,
             resync ? std::vector<std::string>{"check", "--format", "ndjson", "--resync", log}
                    : std::vector<std::string>{"check", "--format", "ndjson", "--no-resync", log},
             report);
  return shell_output("jq -r 'select(.kind == \"log\") | .problems[] | \"\\(.offset)|\\(.kind)|\\(.message)\"' " +
                      shell_quote(report));
}

TEST(KxtoolImport, LogsAndProblemsAreWhatCheckReports) {
  SKIP_WITHOUT_IMPORT();
  for (const char* tool : {"sqlite3", "jq"}) KX_REQUIRE_COMMAND(tool);
  TempDir dir;
  const std::vector<NamedLog> logs = varied_logs(dir);
  const std::string db = dir.file("kx.db");
  ASSERT_EQ(run_kxtool(dir, {"import", "--no-resync", db, logs[1].path, logs[2].path, logs[4].path}).status, 0);
  const std::string problems =
      query(db, "SELECT p.offset, kind, message FROM problems p JOIN logs USING (log_id) WHERE name = '" +
                    logs[1].path + "' ORDER BY p.rowid");
  EXPECT_EQ(problems, check_problems(dir, logs[1].path, false));
  EXPECT_NE(problems.find("|cut_body|log ends inside a body"), std::string::npos) << problems;
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 8);
  // size, records, check's span (of the records in order), generation, problems.
  EXPECT_EQ(query(db,
                  "SELECT size, records, first_time, last_time, generation, problems, length(fingerprint) "
                  "FROM logs ORDER BY log_id"),
            std::to_string(logs[1].bytes.size()) + "|6|705872852|705837660|current|8|16\n" +
                std::to_string(logs[2].bytes.size()) + "|40|699000000|699002340|early|0|16\n0|0|||current|0|16\n");
}

// The XXH64 of a log's bytes as the archive stores it.
std::string fingerprint_hex(const Bytes& bytes) {
  Fingerprint fingerprint;
  fingerprint.add(bytes);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fingerprint.hash()));
  return text;
}

// An import of `logs` into `db`, and its lines on standard output: read
// with --resync, or as airtally reads.
std::vector<std::string> imported(const TempDir& dir, const std::string& db, const std::vector<std::string>& logs,
                                  bool resync) {
  std::vector<std::string> args = {"import", db, resync ? "--resync" : "--no-resync"};
  args.insert(args.end(), logs.begin(), logs.end());
  const ProgramRun run = run_kxtool(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

// Bytes skipped keep the times around them in the archive, NULL where the
// log has no record on that side; other problems have none. An archive of
// schema version 2 is brought up to date: its problems get no times until
// their log is read again.
TEST(KxtoolImport, SkippedBytesKeepTheTimesAroundThem) {
  SKIP_WITHOUT_IMPORT();
  for (const char* tool : {"sqlite3", "jq"}) KX_REQUIRE_COMMAND(tool);
  TempDir dir;
  const std::string db = dir.file("kx.db"), log = dir.file("day.kx");
  Bytes bytes(30, 0xFF);  // junk before the first record
  const Bytes records = wide_log(705801600, 60, 7);
  bytes.insert(bytes.end(), records.begin(), records.end());
  bytes[30 + 10 * 70] = 16;              // the 00:10 record's length field
  bytes.insert(bytes.end(), 100, 0xEE);  // and junk to the end
  testing::write_file(log, bytes);
  ASSERT_EQ(imported(dir, db, {log}, true), std::vector<std::string>{log + ": added 59 records, 59 in all"});
  const std::string times = "SELECT offset, kind, before_time, after_time FROM problems ORDER BY rowid";
  const std::string expected =
      "0|skipped||705801600\n"
      "730|skipped|705802140|705802260\n"
      "4230|skipped|705805140|\n";
  EXPECT_EQ(query(db, times), expected);
  EXPECT_EQ(query(db, "SELECT offset, kind, message FROM problems ORDER BY rowid"), check_problems(dir, log, true));
  EXPECT_NE(query(db, "SELECT message FROM problems WHERE offset = 730")
                .find("between 1992-05-14T00:09:00Z and 1992-05-14T00:11:00Z: about 1 record"),
            std::string::npos);

  // Version 2, as an earlier kxtool made it: no times in its problems.
  ASSERT_EQ(query(db, testing::to_version_7_sql() +
                          "DROP TABLE log_hours; ALTER TABLE logs DROP COLUMN usual_interval; "
                          "ALTER TABLE logs DROP COLUMN held_by; ALTER TABLE problems DROP COLUMN before_time; "
                          "ALTER TABLE problems DROP COLUMN after_time; PRAGMA user_version = 2"),
            "");
  EXPECT_EQ(imported(dir, db, {log}, true), std::vector<std::string>{log + ": unchanged, 59 records"});
  EXPECT_EQ(query(db, "PRAGMA user_version"), "9\n");
  EXPECT_EQ(query(db, times), "0|skipped||\n730|skipped||\n4230|skipped||\n");
  // Read again whole (a counter changed), its problems get their times.
  bytes[30 + 50 * 70 + 20] ^= 0x40;
  testing::write_file(log, bytes);
  EXPECT_EQ(imported(dir, db, {log}, true), std::vector<std::string>{log + ": replaced, 59 records (59 before)"});
  EXPECT_EQ(query(db, times), expected);
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
}

TEST(KxtoolImport, ReimportsAddOnlyWhatIsNewAndReplaceWhatChanged) {
  SKIP_WITHOUT_IMPORT();
  for (const char* tool : {"sqlite3", "jq"}) KX_REQUIRE_COMMAND(tool);
  TempDir dir;
  const std::string db = dir.file("kx.db"), log = dir.file("day.kx");
  const Bytes full = wide_log(705801600, 60, 7);
  Bytes changed = full;
  changed[5 * 70 + 20] ^= 0x40;
  Bytes damaged = full;  // bytes cut out of record 30, and the log cut inside record 50
  damaged.erase(damaged.begin() + 30 * 70 + 10, damaged.begin() + 30 * 70 + 40);
  const struct {
    const char* what;
    Bytes bytes;
    bool resync;
    std::vector<std::string> lines;  // after the log's name
  } steps[] = {
      {"a log cut inside its last body",
       Bytes(full.begin(), full.begin() + 50 * 70 - 30),
       false,
       {"added 49 records, 49 in all"}},
      {"the same again", Bytes(full.begin(), full.begin() + 50 * 70 - 30), false, {"unchanged, 49 records"}},
      {"grown: the cut record whole and ten more", full, false, {"added 11 records, 60 in all"}},
      {"named twice", full, false, {"unchanged, 60 records", "unchanged, 60 records"}},
      {"a byte changed", changed, false, {"replaced, 60 records (60 before)"}},
      {"cut short", Bytes(full.begin(), full.begin() + 20 * 70), false, {"replaced, 20 records (60 before)"}},
      // Clean: the same records either way.
      {"read with --resync", Bytes(full.begin(), full.begin() + 20 * 70), true, {"unchanged, 20 records"}},
      // Stored as airtally reads it, so read again whole.
      {"damaged and cut, with --resync",
       Bytes(damaged.begin(), damaged.begin() + 50 * 70 - 60),
       true,
       {"replaced, read with recovery: 28 records more, 48 in all"}},
      {"grown, with --resync", damaged, true, {"added 11 records, 59 in all"}},
      {"unchanged, with --resync", damaged, true, {"unchanged, 59 records"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    testing::write_file(log, step.bytes);
    const std::string before = query(db, ".dump");
    std::vector<std::string> expected;
    for (const std::string& line : step.lines) expected.push_back(std::string(log).append(": ").append(line));
    EXPECT_EQ(imported(dir, db, std::vector<std::string>(step.lines.size(), log), step.resync), expected);
    if (step.lines[0].rfind("unchanged", 0) == 0) {
      EXPECT_EQ(query(db, ".dump"), before);
    }
    EXPECT_EQ(view_rows(db), dump_rows(dir, {log}, step.resync));
    EXPECT_EQ(miscounted_logs(db), "");
    EXPECT_EQ(query(db, "SELECT offset, kind, message FROM problems ORDER BY rowid"),
              check_problems(dir, log, step.resync));
    EXPECT_EQ(query(db, "SELECT size, fingerprint FROM logs"),
              std::to_string(step.bytes.size()) + "|" + fingerprint_hex(step.bytes) + "\n");
  }
}

// How many of the rows of `a` are not among those of `b` (the header
// aside): a row is a record's offset, time and every counter.
std::size_t rows_not_in(const std::vector<std::vector<std::string>>& a,
                        const std::vector<std::vector<std::string>>& b) {
  std::size_t count = 0;
  for (std::size_t i = 1; i < a.size(); ++i) count += std::find(b.begin() + 1, b.end(), a[i]) == b.end();
  return count;
}

// Importing with the other reading changes only the logs that read
// differently: a clean log stays as it was, and a damaged one is replaced,
// its line counting the records gained and dropped against the rows before.
TEST(KxtoolImport, ReadingTheOtherWayChangesOnlyTheLogsThatReadDifferently) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string db = dir.file("kx.db");
  const std::string clean = dir.file("clean.kx"), damaged = dir.file("damaged.kx"), lone = dir.file("lone.kx");
  testing::write_file(clean, wide_log(705801600, 200, 1));
  Bytes cut = wide_log(705801600, 200, 2);  // 30 bytes cut out of record 50
  cut.erase(cut.begin() + 50 * 70 + 20, cut.begin() + 50 * 70 + 50);
  testing::write_file(damaged, cut);
  // Clean as airtally reads it, but its last record comes two days after
  // the others: recovery passes it over as a wild time.
  Bytes late = wide_log(705801600, 20, 3);
  const Bytes after = wide_log(705801600 + 19 * 60 + 2 * 86400, 1, 4);
  late.insert(late.end(), after.begin(), after.end());
  testing::write_file(lone, late);
  const std::vector<std::string> logs = {clean, damaged, lone};

  ASSERT_EQ(imported(dir, db, logs, false).size(), 3u);
  // Clean as airtally reads them, but for the damaged one and the lone
  // record's two days with no record before it, a hole in a minute log.
  EXPECT_EQ(query(db, "SELECT problems > 0 FROM logs ORDER BY log_id"), "0\n1\n1\n");
  const auto plain_damaged = dump_rows(dir, {damaged}, false), recovered_damaged = dump_rows(dir, {damaged});
  const std::size_t gained = rows_not_in(recovered_damaged, plain_damaged);
  const std::size_t dropped = rows_not_in(plain_damaged, recovered_damaged);
  ASSERT_GT(gained, 0u);
  ASSERT_GT(dropped, 0u);
  const std::string clean_rows = "SELECT * FROM records JOIN logs USING (log_id) WHERE name = '" + clean + "'";
  const std::string clean_before = query(db, clean_rows);

  // With recovery: the clean log unchanged, not written again.
  EXPECT_EQ(imported(dir, db, logs, true),
            (std::vector<std::string>{clean + ": unchanged, 200 records",
                                      damaged + ": replaced, read with recovery: " + std::to_string(gained) +
                                          " records more, " + std::to_string(dropped) +
                                          (dropped == 1 ? " junk record" : " junk records") + " dropped, " +
                                          std::to_string(recovered_damaged.size() - 1) + " in all",
                                      lone + ": replaced, read with recovery: 1 junk record dropped, 20 in all"}));
  EXPECT_EQ(query(db, clean_rows), clean_before);
  EXPECT_EQ(view_rows(db), dump_rows(dir, logs));
  EXPECT_EQ(query(db, "SELECT resync FROM logs ORDER BY log_id"), "0\n1\n1\n");

  // And back as airtally reads: the same counts the other way round.
  EXPECT_EQ(imported(dir, db, logs, false),
            (std::vector<std::string>{
                clean + ": unchanged, 200 records",
                damaged + ": replaced, read as airtally reads (--no-resync): " + std::to_string(dropped) +
                    (dropped == 1 ? " record" : " records") + " more, " + std::to_string(gained) +
                    " records dropped, " + std::to_string(plain_damaged.size() - 1) + " in all",
                lone + ": replaced, read as airtally reads (--no-resync): 1 record more, 21 in all"}));
  EXPECT_EQ(query(db, clean_rows), clean_before);
  EXPECT_EQ(view_rows(db), dump_rows(dir, logs, false));
  EXPECT_EQ(miscounted_logs(db), "");

  // Stored with recovery and clean, it is the plain reading's as well.
  ASSERT_EQ(run_kxtool(dir, {"import", "--resync", dir.file("kx2.db"), clean}).status, 0);
  EXPECT_EQ(imported(dir, dir.file("kx2.db"), {clean}, false),
            std::vector<std::string>{clean + ": unchanged, 200 records"});
}

// The fingerprint of a log's bytes.
std::uint64_t fingerprint_of(const Bytes& bytes) {
  Fingerprint fingerprint;
  fingerprint.add(bytes);
  return fingerprint.hash();
}

// The fingerprint text stored for the one log in `db`, and the 64-bit
// number it reads as (0 when it is not hex).
struct StoredFingerprint {
  std::string text;
  std::uint64_t value = 0;
};

StoredFingerprint stored_fingerprint(const std::string& db) {
  StoredFingerprint stored;
  stored.text = query(db, "SELECT fingerprint FROM logs");
  if (!stored.text.empty() && stored.text.back() == '\n') stored.text.pop_back();
  if (stored.text.find_first_not_of("0123456789abcdef") == std::string::npos && !stored.text.empty())
    stored.value = std::stoull(stored.text, nullptr, 16);
  return stored;
}

// A fingerprint below 2^60 starts with a zero hex digit. Written fewer than
// 16 digits wide, or read back as anything but all 16, it no longer matches
// the log it was taken of, and the log imported again reads as changed.
// Only about one log in 16 has such a fingerprint, so the log here is the
// first, over a fixed run of seeds, whose fingerprint is below 2^60: the
// same log every run, not left to chance.
TEST(KxtoolImport, AFingerprintWithLeadingZerosMatchesItsLogAgain) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  constexpr std::uint64_t below = std::uint64_t{1} << 60;
  Bytes first, longer;
  for (unsigned seed = 1; seed <= 1000 && first.empty(); ++seed) {
    const Bytes log = wide_log(705801600, 30, seed);
    const Bytes start(log.begin(), log.begin() + 20 * 70);
    if (fingerprint_of(start) < below) {
      first = start;
      longer = log;
    }
  }
  ASSERT_FALSE(first.empty()) << "no log of the seeds tried has a fingerprint below 2^60";

  TempDir dir;
  const std::string log = dir.file("day.kx");
  const struct {
    const char* what;
    Bytes again;     // the log's bytes at the second import
    bool from_pipe;  // both imports read standard input, so the log is read whole again
    const char* line;
  } cases[] = {
      {"the same bytes again", first, false, "unchanged, 20 records"},
      {"grown by ten records", longer, false, "added 10 records, 30 in all"},
      {"the same bytes again, from a pipe", first, true, "unchanged, 20 records"},
      {"grown by ten records, from a pipe", longer, true, "added 10 records, 30 in all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = dir.file("kx.db");
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(db + end);
    const std::string name = c.from_pipe ? "-" : log;
    const auto import = [&](const Bytes& bytes) {
      testing::write_file(log, bytes);
      const ProgramRun run = run_kxtool(dir, {"import", db, name}, "", c.from_pipe ? "cat " + shell_quote(log) : "");
      EXPECT_EQ(run.status, 0) << run.err;
      return run.out;
    };
    EXPECT_EQ(import(first), name + ": added 20 records, 20 in all\n");
    const StoredFingerprint stored = stored_fingerprint(db);
    EXPECT_EQ(stored.text.size(), 16u) << stored.text;
    EXPECT_EQ(stored.text.substr(0, 1), "0") << stored.text;
    EXPECT_EQ(stored.value, fingerprint_of(first)) << stored.text;

    EXPECT_EQ(import(c.again), name + ": " + c.line + "\n");
    EXPECT_EQ(stored_fingerprint(db).value, fingerprint_of(c.again));
    EXPECT_EQ(query(db, "SELECT count(*) FROM records"), std::to_string(c.again.size() / 70) + "\n");
    EXPECT_EQ(miscounted_logs(db), "");
  }
}

// A file's bytes, or "(none)" when nothing is there.
std::string contents(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) ? testing::read_file(path) : "(none)";
}

TEST(KxtoolImport, RefusesWhatIsNotItsArchiveAndLeavesItAsItWas) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, wide_log(705801600, 10, 1));
  const std::string archive = dir.file("archive.db");
  ASSERT_EQ(run_kxtool(dir, {"import", archive, log}).status, 0);
  const struct {
    const char* name;
    std::string setup;  // a shell command that makes the path
    int status;
    std::string reason;
  } cases[] = {
      {"text.db", "printf 'log,offset\\n%.0s' $(seq 100) > text.db", 4, "is not a SQLite database"},
      {"other.db", "sqlite3 other.db 'CREATE TABLE notes (x); INSERT INTO notes VALUES (1)'", 4,
       "is a SQLite database of another program, not a kxtool archive"},
      {"labelled.db", "sqlite3 labelled.db 'PRAGMA user_version = 1'", 4,
       "is a SQLite database of another program, not a kxtool archive"},
      {"newer.db", "cp archive.db newer.db && sqlite3 newer.db 'PRAGMA user_version = 10'", 4,
       "was made by a later kxtool (archive schema version 10; this kxtool knows version 9)"},
      {"folder.db", "mkdir folder.db", 4, "is a folder, not an archive"},
      {"fifo.db", "mkfifo fifo.db", 4, "is a device, FIFO or socket, not an archive file"},
      {"device.db", "ln -s /dev/null device.db", 4, "is a device, FIFO or socket, not an archive file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_EQ(std::system(("cd " + shell_quote(dir.file("")) + " && " + c.setup).c_str()), 0);
    const std::string before = contents(path);
    const ProgramRun run = run_kxtool(dir, {"import", path, log});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "kxtool: " + path + ": " + c.reason + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  }
  const ProgramRun dash = run_kxtool(dir, {"import", "-", log});
  EXPECT_EQ(dash.status, 2);
  EXPECT_NE(dash.err.find("standard input or output ('-') cannot hold it"), std::string::npos) << dash.err;
}

// An archive no one may write is refused, unchanged, whoever runs kxtool:
// root may write any file, so the refusal goes by the mode itself.
TEST(KxtoolImport, RefusesAReadOnlyArchiveUnchangedEvenForRoot) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx"), more = dir.file("more.kx"), archive = dir.file("archive.db");
  testing::write_file(log, wide_log(705801600, 10, 1));
  testing::write_file(more, wide_log(705901600, 10, 2));
  ASSERT_EQ(run_kxtool(dir, {"import", archive, log}).status, 0);
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    bool needs_root;
    std::string make, undo;  // shell commands on the archive
  } cases[] = {
      {"mode 444", false, "chmod 444 " + shell_quote(archive), "chmod 644 " + shell_quote(archive)},
      {"mode 400", false, "chmod 400 " + shell_quote(archive), "chmod 644 " + shell_quote(archive)},
      {"immutable", true, "chattr +i " + shell_quote(archive) + " 2> /dev/null", "chattr -i " + shell_quote(archive)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    const std::string before = contents(archive);
    if (std::system(c.make.c_str()) != 0) {
      ADD_FAILURE() << "could not make the archive read-only here: " << c.make;
      continue;
    }
    const ProgramRun run = run_kxtool(dir, {"import", archive, more});
    ASSERT_EQ(std::system(c.undo.c_str()), 0);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "kxtool: " + archive + ": cannot be written: it is read-only\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents(archive), before);
    EXPECT_FALSE(std::filesystem::exists(archive + "-wal"));
  }
  if (!root)
    GTEST_SKIP() << "not root: the mode stopped this user anyway; only root, whom no mode stops, shows that kxtool "
                    "reads the mode itself (and only root can make a file immutable)";
}

// The bytes of a database and of the write-ahead log and index beside it.
std::string database_files(const std::string& path) {
  return contents(path) + "|wal:" + contents(path + "-wal") + "|shm:" + contents(path + "-shm") +
         "|journal:" + contents(path + "-journal");
}

// Another program's database in write-ahead logging is refused without a
// byte of it, its log or its index changing: kxtool looks at it without
// recovering or checkpointing it. A writer killed before its checkpoint
// leaves the tables only in the log, beside a main file that holds none.
TEST(KxtoolImport, RefusesAnotherProgramsWalDatabaseWithoutTouchingIt) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, wide_log(705801600, 10, 1));
  // The files of a writer that has committed and not yet checkpointed,
  // copied while it holds them open: what its kill leaves.
  const std::string writer =
      "sqlite3 open.db 'PRAGMA journal_mode = WAL' 'CREATE TABLE notes (x)' 'INSERT INTO notes VALUES (1)' "
      "'.shell cp open.db killed.db && cp open.db-wal killed.db-wal && cp open.db-shm killed.db-shm' > /dev/null";
  const struct {
    const char* name;
    std::string setup;  // a shell command, in the test's folder, that makes the database
  } cases[] = {
      {"killed.db", writer},
      {"killed.db", writer + " && rm killed.db-shm"},
      {"closed.db", "sqlite3 closed.db 'PRAGMA journal_mode = WAL' 'CREATE TABLE notes (x)' > /dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    const std::string path = dir.file(c.name);
    ASSERT_EQ(std::system(("cd " + shell_quote(dir.file("")) + " && rm -f *.db* && " + c.setup).c_str()), 0);
    const std::string before = database_files(path);
    const ProgramRun run = run_kxtool(dir, {"import", path, log});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "kxtool: " + path + ": is a SQLite database of another program, not a kxtool archive\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(database_files(path), before);
  }
}

// kxtool run under the zone `zone`: its status and standard output.
ProgramRun run_kxtool_in(const TempDir& dir, const std::string& zone, const std::vector<std::string>& args) {
  const std::string out = dir.file("zone-out.txt"), err = dir.file("zone-err.txt");
  const int raw = std::system(
      (testing::kxtool_command(args, zone) + " > " + shell_quote(out) + " 2> " + shell_quote(err) + " < /dev/null")
          .c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), testing::read_file(out), testing::read_file(err)};
}

// A log's generation turns on its first time against 6 March 1992, 00:00
// in the zone's standard time: one that starts at 04:00 UTC that day is
// current in UTC and early in PST8PDT (UTC-8). The archive reads a log
// again when the zone that decided its stored generation is not this
// one's, and reads once every log of an archive made before it noted the
// zone (where that was never kept).
TEST(KxtoolImport, ALogImportedUnderAnotherZoneIsReadAgain) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string db = dir.file("kx.db"), log = dir.file("day.kx");
  testing::write_file(log, wide_log(699854400, 30, 3));
  const auto generation = [&] { return query(db, "SELECT DISTINCT generation FROM dump"); };
  const auto dump_in = [&](const std::string& zone) {
    const ProgramRun run = run_kxtool_in(dir, zone, {"dump", log});
    EXPECT_EQ(run.status, 0) << run.err;
    return parse_csv(run.out);
  };
  const struct {
    const char* zone;
    std::string line;  // after the log's name
    const char* generation;
    const char* cutover;  // stored: 1992-03-06T00:00 in the zone's standard time
  } steps[] = {
      {"UTC", "added 30 records, 30 in all", "current\n", "699840000\n"},
      {"PST8PDT", "replaced, 30 records (30 before)", "early\n", "699868800\n"},
      {"PST8PDT", "unchanged, 30 records", "early\n", "699868800\n"},
      // Another zone of the same standard offset decides the same way.
      {"America/Los_Angeles", "unchanged, 30 records", "early\n", "699868800\n"},
      {"UTC", "replaced, 30 records (30 before)", "current\n", "699840000\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.zone);
    const ProgramRun run = run_kxtool_in(dir, step.zone, {"import", db, log});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, log + ": " + step.line + "\n");
    EXPECT_EQ(generation(), step.generation);
    EXPECT_EQ(query(db, "SELECT generation_cutover FROM logs"), step.cutover);
    EXPECT_EQ(view_rows(db), dump_in(step.zone));
  }

  // An archive of schema version 1, which kept no zone: brought up to date
  // and its log read once, whatever zone it was imported under.
  ASSERT_EQ(query(db, testing::to_version_7_sql() +
                          "DROP TABLE log_hours; ALTER TABLE logs DROP COLUMN usual_interval; "
                          "ALTER TABLE logs DROP COLUMN held_by; ALTER TABLE logs DROP COLUMN generation_cutover; "
                          "ALTER TABLE problems DROP COLUMN before_time; ALTER TABLE problems DROP COLUMN after_time; "
                          "PRAGMA user_version = 1"),
            "");
  for (const char* line : {"replaced, 30 records (30 before)", "unchanged, 30 records"}) {
    SCOPED_TRACE(line);
    const ProgramRun run = run_kxtool_in(dir, "UTC", {"import", db, log});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, log + ": " + line + "\n");
    EXPECT_EQ(query(db, "PRAGMA user_version"), "9\n");
    EXPECT_EQ(view_rows(db), dump_in("UTC"));
  }
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
}

TEST(KxtoolImport, ALinkLeadsToTheArchive) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx"), target = dir.file("real.db"), link = dir.file("kx.db");
  testing::write_file(log, wide_log(705801600, 10, 1));
  std::filesystem::create_symlink("real.db", link);
  EXPECT_EQ(imported(dir, link, {log}, true), std::vector<std::string>{log + ": added 10 records, 10 in all"});
  EXPECT_EQ(imported(dir, link, {log}, true), std::vector<std::string>{log + ": unchanged, 10 records"});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(query(target, "SELECT count(*) FROM records"), "10\n");
}

// Names that the system and SQLite could read otherwise: "-" is standard
// input even beside a file named "-", and a DB named "file:..." is that
// file, not a URI.
TEST(KxtoolImport, NamesAreTheFilesTheySay) {
  SKIP_WITHOUT_IMPORT();
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "a pipe into wine is not the point here";
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  testing::write_file(dir.file("-"), wide_log(705801600, 10, 1));
  testing::write_file(dir.file("other.kx"), wide_log(705801600, 7, 2));
  const std::string in_dir = "cd " + testing::shell_quote(dir.file("")) + " && ";
  const auto import_stdin = [&](const std::string& log) {
    return testing::shell_output(in_dir + testing::kxtool_command({"import", "file:kx.db", "-"}) + " < " +
                                 testing::shell_quote(log) + " 2>&1; echo $?");
  };
  EXPECT_EQ(import_stdin(dir.file("-")), "-: added 10 records, 10 in all\n0\n");
  EXPECT_EQ(import_stdin(dir.file("other.kx")), "-: replaced, 7 records (10 before)\n0\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("file:kx.db")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("kx.db")));
  EXPECT_EQ(query(dir.file("file:kx.db"), "SELECT name, records FROM logs"), "-|7\n");
}

// kxtool run with files limited to `kib` KiB, as on a disk that fills up:
// a write past the limit fails (SIGXFSZ ignored) as one to a full disk does.
ProgramRun run_kxtool_on_full_disk(const TempDir& dir, const std::vector<std::string>& args, int kib) {
  const std::string out = dir.file("full-out.txt"), err = dir.file("full-err.txt");
  const std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; " + testing::kxtool_command(args) +
                              " > " + shell_quote(out) + " 2> " + shell_quote(err) + " < /dev/null";
  const int raw = std::system(("bash -c " + shell_quote(command)).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), testing::read_file(out), testing::read_file(err)};
}

TEST(KxtoolImport, AFullDiskLeavesTheArchiveAsItWas) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string small = dir.file("small.kx"), big = dir.file("big.kx"), db = dir.file("kx.db");
  testing::write_file(small, wide_log(705801600, 100, 1));
  testing::write_file(big, wide_log(705901600, 100000, 2));
  ASSERT_EQ(imported(dir, db, {small}, true).size(), 1u);
  const std::string before = query(db, ".dump");
  const ProgramRun run = run_kxtool_on_full_disk(dir, {"import", db, big}, 2048);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.rfind("kxtool: " + db + ": cannot be written", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(query(db, ".dump"), before);
}

// A first import that the disk cannot hold leaves no archive behind, nor a
// file of SQLite's beside it, when no log got in: whether the archive could
// not even be made, or its first log not written. A log committed before
// the disk was full stays, as the import's line said.
TEST(KxtoolImport, AFullDiskLeavesNoArchiveOfAFirstImport) {
  SKIP_WITHOUT_IMPORT();
  TempDir dir;
  const std::string small = dir.file("small.kx"), big = dir.file("big.kx"), db = dir.file("kx.db");
  testing::write_file(small, wide_log(705801600, 100, 1));
  testing::write_file(big, wide_log(705901600, 100000, 2));
  const struct {
    const char* what;
    int kib;
    std::vector<std::string> logs;
    int logs_kept;  // committed before the disk was full: they stay
  } cases[] = {
      {"no room for the archive's schema", 8, {small}, 0},
      {"no room for the first log", 2048, {big}, 0},
      {"no room for the second log", 2048, {small, big}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"import", db};
    args.insert(args.end(), c.logs.begin(), c.logs.end());
    const ProgramRun run = run_kxtool_on_full_disk(dir, args, c.kib);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.err.rfind("kxtool: " + db + ": cannot be written", 0), 0u) << run.err;
    if (c.logs_kept > 0) {
      EXPECT_EQ(query(db, "SELECT count(*) FROM logs"), std::to_string(c.logs_kept) + "\n");
    } else {
      for (const char* end : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(db + end)) << db + end;
    }
    for (const char* end : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(db + end);
  }
}

// Runs shell commands at once, each as `sh -c`, and waits for all.
void at_once(const std::vector<std::string>& commands) {
  std::string script;
  for (const std::string& command : commands) script += "(" + command + ") & ";
  script += "wait";
  ASSERT_EQ(std::system(("sh -c " + shell_quote(script)).c_str()), 0);
}

TEST(KxtoolImport, KilledImportsLeaveEveryLogAsItWasOrWhole) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  constexpr int records = 60000;
  std::vector<std::string> args = {"import", dir.file("kx.db")};
  for (unsigned i = 0; i < 4; ++i) {
    args.push_back(dir.file("log" + std::to_string(i) + ".kx"));
    testing::write_file(args.back(), wide_log(705801600 + i * records * 60, records, i));
  }
  const std::string db = args[1], empty = dir.file("empty.kx");
  testing::write_file(empty, Bytes{});
  // The whole import takes about half a second: each kill lands somewhere
  // in it, in a fresh archive that holds only an empty log.
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < 4; ++round) {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(db + end);
    ASSERT_EQ(imported(dir, db, {empty}, true).size(), 1u);
    const double delay = 0.02 + 0.4 * static_cast<double>(rng() % 1000) / 1000.0;
    const std::string command = testing::kxtool_command(args) + " > /dev/null 2>&1 & pid=$!; sleep " +
                                std::to_string(delay) + "; kill -9 $pid 2> /dev/null; wait $pid";
    std::system(("sh -c " + shell_quote(command) + " 2> /dev/null").c_str());
    SCOPED_TRACE("killed after " + std::to_string(delay) + " s, with " + query(db, "SELECT count(*) - 1 FROM logs") +
                 " logs in");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(miscounted_logs(db), "");
    EXPECT_EQ(query(db, "SELECT name, records FROM logs WHERE name != '" + empty +
                            "' AND records != " + std::to_string(records)),
              "");
    const ProgramRun again = run_kxtool(dir, args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(query(db, "SELECT count(*), count(DISTINCT log_id) FROM records"), std::to_string(4 * records) + "|4\n");
    EXPECT_EQ(miscounted_logs(db), "");
  }
}

TEST(KxtoolImport, ImportsAtOnceWaitForEachOtherAndReadersGoOn) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  constexpr int records = 40000;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx"), c = dir.file("c.kx");
  for (const std::string& log : {a, b, c})
    testing::write_file(log, wide_log(705801600, records, static_cast<unsigned>(log[log.size() - 4])));
  const std::string shared = dir.file("shared.db"), same = dir.file("same.db");
  const auto import = [&](const std::string& db, const std::vector<std::string>& logs, const std::string& name) {
    std::vector<std::string> args = {"import", db};
    args.insert(args.end(), logs.begin(), logs.end());
    return testing::kxtool_command(args) + " > " + shell_quote(dir.file(name + ".out")) + " 2>&1; echo $? >> " +
           shell_quote(dir.file(name + ".out"));
  };
  // Readers query the archive while it is written: they wait only for the
  // moments when an import opens or closes the write-ahead log.
  const std::string reader = "sleep 0.05; for i in 1 2 3 4 5 6 7 8 9 10; do sqlite3 -cmd '.timeout 2000' " +
                             shell_quote(shared) + " 'SELECT count(*) FROM records' > /dev/null 2>> " +
                             shell_quote(dir.file("reader.err")) + " || echo failed >> " +
                             shell_quote(dir.file("reader.err")) + "; sleep 0.03; done";
  at_once({import(shared, {a, b}, "first"), import(shared, {b, c}, "second"), import(same, {a, b}, "third"),
           import(same, {a, b}, "fourth"), reader});
  for (const char* name : {"first", "second", "third", "fourth"}) {
    const std::vector<std::string> lines = lines_of(testing::read_file(dir.file(std::string(name) + ".out")));
    ASSERT_EQ(lines.size(), 3u) << name << ": " << testing::read_file(dir.file(std::string(name) + ".out"));
    EXPECT_EQ(lines[2], "0") << name << ": " << lines[0];
  }
  EXPECT_EQ(testing::read_file(dir.file("reader.err")), "");
  EXPECT_EQ(query(shared, "SELECT count(*), count(DISTINCT log_id) FROM records"),
            std::to_string(3 * records) + "|3\n");
  EXPECT_EQ(query(same, "SELECT count(*), count(DISTINCT log_id) FROM records"), std::to_string(2 * records) + "|2\n");
  for (const std::string& db : {shared, same}) {
    EXPECT_EQ(query(db, "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(miscounted_logs(db), "");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
  }
  // Of two imports of the same log, one adds it and the other finds it there.
  const std::string both = testing::read_file(dir.file("third.out")) + testing::read_file(dir.file("fourth.out"));
  EXPECT_NE(both.find(a + ": added 40000 records"), std::string::npos) << both;
  EXPECT_NE(both.find(a + ": unchanged, 40000 records"), std::string::npos) << both;
}

// A log whose one whole record lies between two cut ones (length 4: a time
// and no body), whose times leave it out of order, still has its span.
TEST(KxtoolImport, ALogWithWholeRecordsHasASpan) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("lone.kx"), db = dir.file("kx.db");
  testing::write_file(log, LogBuilder{}.raw_record(4, 800000000).record(800000600).raw_record(4, 800000060).bytes);
  ASSERT_EQ(run_kxtool(dir, {"import", "--no-resync", db, log}).status, 0);
  EXPECT_EQ(query(db, "SELECT records, first_time, last_time FROM logs"), "1|800000600|800000600\n");
}

// What is not a KX log is named so, the archive itself too, and nothing of
// it is imported; the other logs still are.
TEST(KxtoolImport, WhatIsNotALogIsNotImported) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx"), db = dir.file("kx.db");
  testing::write_file(log, LogBuilder{}.record(800000000).record(800000060).bytes);
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  const ProgramRun again = run_kxtool(dir, {"import", db, db, log});
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.err, "kxtool: " + db + ": not a KX log: a SQLite database\n");
  EXPECT_EQ(query(db, "SELECT name, records FROM logs ORDER BY log_id"), log + "|2\n");
}

// A folder given is the KX logs directly in it, in name order; what else
// it holds is named and left out, and the import's status is the logs'.
TEST(KxtoolImport, AFolderIsTheLogsInItInNameOrder) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string folder = dir.file("logs"), db = dir.file("kx.db");
  std::filesystem::create_directories(folder + "/inner");
  testing::write_file(folder + "/b.kx", LogBuilder{}.record(800086400).record(800086460).bytes);
  testing::write_file(folder + "/a.kx", LogBuilder{}.record(800000000).bytes);
  testing::write_file(folder + "/notes.txt", Bytes{'a', ' ', 'n', 'o', 't', 'e', '\n'});
  std::filesystem::create_symlink(folder + "/a.kx", folder + "/link.kx");
  // Given again with a slash at its end: the same names, unchanged.
  const std::string prefix = folder + "/";
  for (const auto& [given, a, b] :
       {std::tuple{folder, "a.kx: added 1 record, 1 in all\n", "b.kx: added 2 records, 2 in all\n"},
        std::tuple{prefix, "a.kx: unchanged, 1 record\n", "b.kx: unchanged, 2 records\n"}}) {
    SCOPED_TRACE(given);
    const ProgramRun run = run_kxtool(dir, {"import", db, given});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string lines;
    for (const std::string line :
         {"inner: a folder, left out\n", "link.kx: a link, left out\n", a, b, "notes.txt: not a KX log, left out\n"})
      lines += prefix + line;
    EXPECT_EQ(run.out, lines);
  }
  EXPECT_EQ(query(db, "SELECT name, records FROM logs ORDER BY log_id"), prefix + "a.kx|1\n" + prefix + "b.kx|2\n");
}

// A first import that fails, adding no log, leaves no archive behind; one
// that adds a log keeps it, with what it added.
TEST(KxtoolImport, AFailedFirstImportLeavesNoArchive) {
  SKIP_WITHOUT_IMPORT();
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string log = dir.file("day.kx"), note = dir.file("note.txt"), db = dir.file("kx.db");
  testing::write_file(log, LogBuilder{}.record(800000000).bytes);
  testing::write_file(note, Bytes{'n', 'o', '\n'});
  for (const std::string& bad : {dir.file("missing.kx"), note}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run_kxtool(dir, {"import", db, bad}).status, 3);
    EXPECT_FALSE(std::filesystem::exists(db));
  }
  EXPECT_EQ(run_kxtool(dir, {"import", db, note, log}).status, 3);
  EXPECT_EQ(query(db, "SELECT name, records FROM logs"), log + "|1\n");
}

TEST(KxtoolImport, TheWindowsBuildSaysItHasNone) {
  if (testing::kxtool_exe() == nullptr) GTEST_SKIP() << "the Linux builds have import";
  TempDir dir;
  const ProgramRun run = run_kxtool(dir, {"import", dir.file("kx.db"), dir.file("day.kx")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kxtool: this kxtool was built without SQLite and has no import (the Linux builds have it)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("kx.db")));
}

}  // namespace
}  // namespace airtally
