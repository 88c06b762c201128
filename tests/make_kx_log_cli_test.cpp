// make_kx_log as a user runs it: every wrong argument refused with its
// message before anything is written, the accepted forms of START giving
// the first record's time, and the logs it writes: days that never repeat,
// and a day's rhythm on the clock of --tz.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "log/utc_calendar.h"
#include "log/zone_database.h"
#include "log_gen/synthetic_log.h"
#include "temp_dir.h"

namespace airtally {
namespace {

using testing::read_file;
using testing::TempDir;

// What one run of the program left behind. The status stays -1 until run_make_kx_log fills it in;
// after that it is the exit code, or 128 plus the signal number when a signal ended the run.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Inside single quotes the shell expands nothing, so just the quote itself needs care: it closes
// the string, adds an escaped quote and opens the string again, so that it's becomes 'it'\''s'.
// Empty text becomes '', which still reaches the program as an argument; the cases with an empty
// OUTPUT, RECORDS or START depend on that.
std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the program through the shell and waits for it. Both streams go to fixed names in `dir`,
// which the next run there overwrites, so they are read back before returning. A test must
// therefore not use stdout.txt or stderr.txt in that folder for its own files.
ProgramRun run_make_kx_log(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = quote(MAKE_KX_LOG_BINARY);
  for (const std::string& arg : args) command += " " + quote(arg);
  command += " > " + quote(dir.file("stdout.txt")) + " 2> " + quote(dir.file("stderr.txt")) + " < /dev/null";
  const int raw = std::system(command.c_str());
  ProgramRun run;
  // std::system gives a wait status, not an exit code, so it has to be taken apart: an exit with 2
  // gives 2. For a death by signal, 128 is added as shells do, so that signal 11 gives 139 and
  // cannot pass for one of the small statuses the tests expect.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = read_file(dir.file("stdout.txt"));
  run.err = read_file(dir.file("stderr.txt"));
  return run;
}

// The times of a log's records, with false when any is not complete.
std::vector<LogTime> record_times(const std::string& bytes, bool& all_complete) {
  const log_gen::Bytes log(bytes.begin(), bytes.end());
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  std::vector<LogTime> times;
  // Declared outside the loop, since read_record gets the same variable for each record and a time
  // field cut short leaves part of the previous time in it.
  LogTime time = 0;
  RecordBuffer body{};
  all_complete = true;
  for (;;) {
    const std::uint64_t before = stream->position();
    const ReadOutcome outcome = read_record(*stream, time, body);
    // Having no record is the end just when the position stood still as well. If the position
    // moved, leftover bytes were consumed: the loop goes on, all_complete turns false and an entry
    // is pushed for them, so trailing bytes show up in both results.
    if (outcome == ReadOutcome::no_record && stream->position() == before) break;  // nothing left
    all_complete = all_complete && outcome == ReadOutcome::complete;
    times.push_back(time);
  }
  return times;
}

// The wrong-argument cases append this to messages about the shape of the command line, while bad
// values get their message alone. The help test expects standard output to begin with it.
constexpr const char* usage =
    "usage: make_kx_log [--seed N] [--steady] [--tz ZONE] OUTPUT RECORDS [START [INTERVAL]]\n";
const std::string out_marker = "@OUT";  // stands for the output path in the tables

// Takes the arguments by value, so the tables stay as written and can be built before the
// temporary folder exists. An argument is replaced only when the whole of it is the marker.
std::vector<std::string> with_output(const TempDir& dir, std::vector<std::string> args) {
  for (std::string& arg : args)
    if (arg == out_marker) arg = dir.file("out.kx");
  return args;
}

// Messages are compared whole, not searched, so a change of wording in the program has to be made
// here too.
TEST(MakeKxLogArguments, WrongArgumentsAreRefusedBeforeAnythingIsWritten) {
  // Most messages are put together as prefix, argument and suffix, the closing quote being the
  // first character of the suffix: records + "abc" + records_range reads bad RECORDS 'abc':
  // expected a whole number from 1 to 4294967296.
  const std::string records = "bad RECORDS '";
  // The upper limit is 2^32, the number of different seconds from @0 to @4294967295, so a log of
  // that many records fits only if it starts at @0 with an interval of 1.
  const std::string records_range = "': expected a whole number from 1 to 4294967296\n";
  const std::string start_form =
      "': expected YYYY-MM-DD, or YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (a space for the T "
      "allowed) with an optional Z or UTC offset, or @SECONDS\n";
  const std::string start_range = "': outside the times a log can hold, 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z\n";
  const std::string interval_range = "': expected a whole number of seconds from 1 to 4294967295\n";
  const std::string seed_range = "': expected a whole number from 0 to 18446744073709551615\n";
  const std::string zone_form = "': expected a zone's name, an IANA name such as America/New_York, local or UTC\n";
  // Several rows sit one step past a limit. 18446744073709551617 is 2^64 + 1, which would wrap
  // round to a valid 1 in 64 bits. In the last rows each argument is good alone but the final
  // record falls too late: 100000 records a minute apart span 99999 * 60 = 5999940 seconds, 69
  // days and 10:39:00 after 2106-02-01, hence 2106-04-11T10:39:00Z.
  const struct {
    std::vector<std::string> args;
    std::string message;  // all of standard error after "make_kx_log: "
  } cases[] = {
      {{}, std::string("expected OUTPUT and RECORDS\n") + usage},
      {{"@OUT"}, std::string("expected OUTPUT and RECORDS\n") + usage},
      {{"@OUT", "10", "@0", "60", "more"}, std::string("too many arguments\n") + usage},
      {{"--frequency", "@OUT", "10"}, std::string("unknown option '--frequency'\n") + usage},
      {{"", "10"}, "OUTPUT is empty\n"},
      {{"@OUT", "abc"}, records + "abc" + records_range},
      {{"@OUT", "-1"}, records + "-1" + records_range},
      {{"@OUT", "12x"}, records + "12x" + records_range},
      {{"@OUT", ""}, records + records_range},
      {{"@OUT", "0"}, records + "0" + records_range},
      {{"@OUT", "+5"}, records + "+5" + records_range},
      {{"@OUT", "4294967297"}, records + "4294967297" + records_range},
      {{"@OUT", "18446744073709551617"}, records + "18446744073709551617" + records_range},
      {{"@OUT", "10", "1992-05-14x"}, "bad START '1992-05-14x" + start_form},
      {{"@OUT", "10", "1992-5-14"}, "bad START '1992-5-14" + start_form},
      {{"@OUT", "10", "1992-05-14T1"}, "bad START '1992-05-14T1" + start_form},
      {{"@OUT", "10", "1992-05-14T10:00+2"}, "bad START '1992-05-14T10:00+2" + start_form},
      {{"@OUT", "10", "1992-05-14T10:00:0"}, "bad START '1992-05-14T10:00:0" + start_form},
      {{"@OUT", "10", "1992-05-14ZZ"}, "bad START '1992-05-14ZZ" + start_form},
      {{"@OUT", "10", ""}, "bad START '" + start_form},
      {{"@OUT", "10", "1992-02-30"}, "bad START '1992-02-30': there is no 1992-02-30\n"},
      {{"@OUT", "10", "1993-02-29T10:00Z"}, "bad START '1993-02-29T10:00Z': there is no 1993-02-29\n"},
      {{"@OUT", "10", "1992-13-01"}, "bad START '1992-13-01': there is no 1992-13-01\n"},
      {{"@OUT", "10", "1992-05-14T24:00"}, "bad START '1992-05-14T24:00': there is no 24:00 in a day\n"},
      {{"@OUT", "10", "1992-05-14T10:60:00"}, "bad START '1992-05-14T10:60:00': there is no 10:60:00 in a day\n"},
      {{"@OUT", "10", "1992-05-14 24-05:00"}, "bad START '1992-05-14 24-05:00': there is no 24 in a day\n"},
      {{"@OUT", "10", "1992-05-14T10:00+24:00"}, "bad START '1992-05-14T10:00+24:00': there is no UTC offset +24:00\n"},
      {{"@OUT", "10", "705801600"}, "bad START '705801600': seconds since 1970 are written @705801600\n"},
      {{"@OUT", "10", "@"},
       "bad START '@': expected @SECONDS, a whole number of seconds since 1970 from 0 to 4294967295\n"},
      {{"@OUT", "10", "@-1"},
       "bad START '@-1': expected @SECONDS, a whole number of seconds since 1970 from 0 to 4294967295\n"},
      {{"@OUT", "10", "@4294967296"},
       "bad START '@4294967296': expected @SECONDS, a whole number of seconds since 1970 from 0 to 4294967295\n"},
      {{"@OUT", "10", "1969-12-31T23:59:59Z"}, "bad START '1969-12-31T23:59:59Z" + start_range},
      {{"@OUT", "10", "2106-02-07T06:28:16"}, "bad START '2106-02-07T06:28:16" + start_range},
      {{"@OUT", "10", "@0", "0"}, "bad INTERVAL '0" + interval_range},
      {{"@OUT", "10", "@0", "abc"}, "bad INTERVAL 'abc" + interval_range},
      {{"@OUT", "10", "@0", "-60"}, "bad INTERVAL '-60" + interval_range},
      {{"@OUT", "10", "@0", "4294967296"}, "bad INTERVAL '4294967296" + interval_range},
      {{"--seed", "abc", "@OUT", "10"}, "bad --seed 'abc" + seed_range},
      {{"--seed", "-1", "@OUT", "10"}, "bad --seed '-1" + seed_range},
      {{"--seed=", "@OUT", "10"}, "bad --seed '" + seed_range},
      {{"--seed=18446744073709551616", "@OUT", "10"}, "bad --seed '18446744073709551616" + seed_range},
      {{"@OUT", "10", "--seed"}, std::string("--seed needs a number\n") + usage},
      {{"@OUT", "10", "--tz"}, std::string("--tz needs a zone\n") + usage},
      {{"--tz", "../etc/passwd", "@OUT", "10"}, "bad --tz '../etc/passwd" + zone_form},
      {{"--tz=", "@OUT", "10"}, "bad --tz '" + zone_form},
      {{"@OUT", "2", "2106-02-07T06:28:15Z", "1"},
       "the last of 2 records, one every second from 2106-02-07T06:28:15Z, would be at 2106-02-07T06:28:16Z, "
       "past 2106-02-07T06:28:15Z, the last time a log can hold; nothing written\n"},
      {{"@OUT", "100000", "2106-02-01"},
       "the last of 100000 records, one every 60 seconds from 2106-02-01T00:00:00Z, would be at "
       "2106-04-11T10:39:00Z, past 2106-02-07T06:28:15Z, the last time a log can hold; nothing written\n"},
      {{"@OUT", "4294967296", "@1", "1"},
       "the last of 4294967296 records, one every second from 1970-01-01T00:00:01Z, would be at "
       "2106-02-07T06:28:16Z, past 2106-02-07T06:28:15Z, the last time a log can hold; nothing written\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure's trace, as [].
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    SCOPED_TRACE("make_kx_log" + shown);
    // Written afresh for each case, so that a case which wrongly truncates or removes the file
    // fails by itself and does not upset the ones after it.
    testing::write_file(dir.file("out.kx"), std::string("kept"));
    const ProgramRun run = run_make_kx_log(dir, with_output(dir, c.args));
    // Status 2 stands for wrong arguments; a failure to write the output gives 1, as the output
    // tests below expect.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "make_kx_log: " + c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir.file("out.kx")), "kept");
  }
}

// The time 705801600 is 1992-05-14T00:00:00Z, expected also when START is left out, and 60 seconds
// is expected when INTERVAL is. Offsets are subtracted: 12:00+02:00 is 10:00Z, 705801600 + 36000 =
// 705837600. Other rows touch the last time a log can hold, 4294967295, without passing it, and
// place options between or after the other arguments.
TEST(MakeKxLogArguments, StartFormsAndIntervalGiveTheRecordTimes) {
  const struct {
    std::vector<std::string> args;
    LogTime first, interval;
    std::size_t records;
  } cases[] = {
      {{"@OUT", "3"}, 705801600, 60, 3},
      {{"@OUT", "3", "1992-05-14"}, 705801600, 60, 3},
      {{"@OUT", "3", "1992-05-14Z"}, 705801600, 60, 3},
      {{"@OUT", "4", "@705801600", "900"}, 705801600, 900, 4},
      {{"@OUT", "2", "1992-05-14T10:00"}, 705837600, 60, 2},
      {{"@OUT", "2", "1992-05-14T10:00:30Z", "1"}, 705837630, 1, 2},
      {{"@OUT", "2", "1992-05-14 10:00:30"}, 705837630, 60, 2},
      {{"@OUT", "2", "1992-05-14T10"}, 705837600, 60, 2},
      {{"@OUT", "2", "1992-05-14T12:00+02:00"}, 705837600, 60, 2},
      {{"@OUT", "2", "2000-02-29T23:59:59"}, 951868799, 60, 2},
      {{"@OUT", "2", "@0", "4294967295"}, 0, 4294967295u, 2},
      {{"@OUT", "1", "2106-02-07T06:28:15Z"}, 4294967295u, 60, 1},
      {{"@OUT", "2", "@4294967294", "1"}, 4294967294u, 1, 2},
      {{"@OUT", "5", "--", "@86400"}, 86400, 60, 5},
      {{"--seed", "5", "@OUT", "3"}, 705801600, 60, 3},
      {{"@OUT", "--steady", "3", "--seed=18446744073709551615"}, 705801600, 60, 3},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    SCOPED_TRACE("make_kx_log" + shown);
    // Without this, a run that reported success but wrote nothing would be judged by the log of
    // the case before.
    std::remove(dir.file("out.kx").c_str());
    const ProgramRun run = run_make_kx_log(dir, with_output(dir, c.args));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    bool complete = false;
    const std::vector<LogTime> times = record_times(read_file(dir.file("out.kx")), complete);
    EXPECT_TRUE(complete);
    // Has to stop the test on a mismatch, since the loop below checks as many times as were read
    // and would pass on an empty log.
    ASSERT_EQ(times.size(), c.records);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], c.first + static_cast<LogTime>(i) * c.interval);
  }
}

// A zone's name that no zone has: refused, whether the build has the
// system's zone rules or knows UTC alone.
TEST(MakeKxLogArguments, AnUnknownZoneIsAUsageError) {
  // The reason differs with the build, and the program and this test must agree on which one they
  // are. The test asks the same library function and so runs in both builds instead of being
  // skipped in one.
  const std::string reason = zone_rules_available()
                                 ? "no time zone this system knows (its zones are named as in /usr/share/zoneinfo)"
                                 : "this make_kx_log is built without time zones: only UTC is known";
  TempDir dir;
  // Covers the two spellings, --tz ZONE before the other arguments and --tz=ZONE after them. The
  // first argument is enough to tell the two apart in a trace.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--tz", "Mars/Olympus", "@OUT", "10"}, {"@OUT", "10", "--tz=Mars/Olympus"}}) {
    SCOPED_TRACE(args[0]);
    testing::write_file(dir.file("out.kx"), std::string("kept"));
    const ProgramRun run = run_make_kx_log(dir, with_output(dir, args));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "make_kx_log: bad --tz 'Mars/Olympus': " + reason + "\n");
    EXPECT_EQ(read_file(dir.file("out.kx")), "kept");
  }
}

// START without an offset, and the default START, are read on the clock of
// --tz; one with Z or an offset is the same instant in any zone.
TEST(MakeKxLogArguments, StartIsReadOnTheZonesClock) {
  if (!zone_rules_available()) GTEST_SKIP() << "no zone rules in this build";
  const struct {
    std::vector<std::string> args;
    // Worked out from New York's offset at that moment. Midnight on 2021-03-14 is still winter
    // time, 05:00Z, so 1615680000 + 5 * 3600 = 1615698000. At 03:00 that day summer time has
    // begun, 07:00Z, so 1615680000 + 7 * 3600 = 1615705200, just two hours after midnight.
    LogTime first;
  } cases[] = {
      {{"--tz", "America/New_York", "@OUT", "2"}, 705801600 + 4 * 3600},
      {{"--tz", "America/New_York", "@OUT", "2", "2021-03-14"}, 1615698000},
      {{"--tz", "America/New_York", "@OUT", "2", "2021-03-14T03:00"}, 1615705200},  // summer time's first hour
      {{"--tz=America/New_York", "@OUT", "2", "2021-03-14T00:00Z"}, 1615680000},
      {{"--tz", "UTC", "@OUT", "2", "2021-03-14"}, 1615680000},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    SCOPED_TRACE("make_kx_log" + shown);
    const ProgramRun run = run_make_kx_log(dir, with_output(dir, c.args));
    ASSERT_EQ(run.status, 0) << run.err;
    bool complete = false;
    const std::vector<LogTime> times = record_times(read_file(dir.file("out.kx")), complete);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], c.first);
  }
}

// Help that was asked for is a success: status 0, with the usage on standard output and nothing on
// standard error, whereas a wrong command line gets the usage on standard error.
TEST(MakeKxLogArguments, HelpGoesToStandardOutput) {
  TempDir dir;
  const ProgramRun run = run_make_kx_log(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
  EXPECT_NE(run.out.find("--steady"), std::string::npos);
}

// The folder is missing, so the file cannot be created. The arguments themselves are well formed,
// hence status 1 and no usage text.
TEST(MakeKxLogOutput, AnOutputThatCannotBeWrittenFailsWithItsName) {
  TempDir dir;
  const std::string missing = dir.file("no-such-folder/out.kx");
  const ProgramRun run = run_make_kx_log(dir, {missing, "10"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "make_kx_log: " + missing + ": No such file or directory\n");
}

// On Linux, opening /dev/full succeeds and writing to it fails for lack of space, which exercises
// a failure after the output has been opened. The 100000 records come to 7000000 bytes.
TEST(MakeKxLogOutput, FullDeviceLeavesNoLog) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const ProgramRun run = run_make_kx_log(dir, {"/dev/full", "100000"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "make_kx_log: /dev/full: No space left on device\n");
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // only a regular file is removed
}

// The program writes what the library makes, a block at a time, for a
// length that is not a whole number of blocks; seeds and --steady change it.
TEST(MakeKxLogOutput, WritesTheLibrarysLogForItsOptions) {
  TempDir dir;
  // Puts OUTPUT ahead of the given arguments, so options in them come after it, and returns the
  // log in the library's byte type for comparing. It uses EXPECT because googletest's ASSERT
  // macros return without a value and cannot stand in a lambda that returns one.
  const auto made = [&dir](const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), dir.file("out.kx"));
    const ProgramRun run = run_make_kx_log(dir, all);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = read_file(dir.file("out.kx"));
    return log_gen::Bytes(bytes.begin(), bytes.end());
  };
  // Only the start and interval are set. The seed and the rest keep the library's defaults, so the
  // first comparison also shows that the program's defaults are the same.
  log_gen::SyntheticLogOptions varied;
  varied.start = 725846400;  // 1993-01-01
  varied.interval = 300;
  log_gen::SyntheticLogOptions seeded = varied;
  seeded.seed = 42;
  log_gen::SyntheticLogOptions steady = varied;
  steady.steady = true;
  const log_gen::Bytes from_varied = made({"5000", "1993-01-01", "300"});
  EXPECT_EQ(from_varied, log_gen::synthetic_log(5000, varied));
  EXPECT_EQ(made({"--seed", "42", "5000", "1993-01-01", "300"}), log_gen::synthetic_log(5000, seeded));
  EXPECT_EQ(made({"--steady", "5000", "1993-01-01", "300"}), log_gen::synthetic_log(5000, steady));
  // Guards the comparisons above: if the library ignored the seed or the steady flag, program and
  // library would still agree with each other.
  EXPECT_NE(log_gen::synthetic_log(5000, seeded), from_varied);
  EXPECT_NE(log_gen::synthetic_log(5000, steady), from_varied);
}

// Each record's time and counters.
std::vector<log_gen::SyntheticRecord> read_records(const std::string& bytes) {
  const log_gen::Bytes log(bytes.begin(), bytes.end());
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  std::vector<log_gen::SyntheticRecord> records;
  LogTime time = 0;
  RecordBuffer body{};
  // Stops at the first record that is not complete and reports nothing about it, so a damaged log
  // just gives a shorter list. The counters are decoded before the next read reuses the body
  // buffer.
  while (read_record(*stream, time, body) == ReadOutcome::complete)
    records.push_back({time, decode_counter_block(body)});
  return records;
}

// Two years of daily logs, each made by a run of its own as a nightly job
// would make it, have no two days alike: each day draws from the seed and
// its date, not from the start of the run. Together they are the bytes of
// one run over the two years, and a second run gives them again.
TEST(MakeKxLogOutput, DailyLogsOfOneSeedNeverRepeatADay) {
  // 1993 and 1994 both have 365 days. Each day is 96 records 900 seconds apart, exactly 86400
  // seconds, so the daily logs join without a gap and 730 * 96 = 70080 records make the single
  // run.
  constexpr int days = 730;
  const LogTime jan_1_1993 = 725846400;
  TempDir dir;
  // One shell runs them all, in a folder of their own.
  std::filesystem::create_directory(dir.file("days"));
  // The folder is quoted, but /$d.kx and the arithmetic stay outside the quotes so that the shell
  // expands them; day 1 starts at @725932800. The exit on failure matters, as a loop's status is
  // otherwise that of its last run and an earlier failure would be lost.
  const std::string each_day = "for d in $(seq 0 " + std::to_string(days - 1) + "); do " + quote(MAKE_KX_LOG_BINARY) +
                               " --seed 7 " + quote(dir.file("days")) + "/$d.kx 96 @$((" + std::to_string(jan_1_1993) +
                               " + d * 86400)) 900 || exit 1; done";
  ASSERT_EQ(std::system(each_day.c_str()), 0);
  std::string daily;
  std::set<std::uint64_t> totals;
  for (int d = 0; d < days; ++d) {
    const std::string day = read_file(dir.file("days/" + std::to_string(d) + ".kx"));
    // A record is 70 bytes: 2 of length, 4 of time and 64 of counters. The size check makes sure
    // that read_records, which ends silently at damage, has a full day to add up.
    ASSERT_EQ(day.size(), 96u * 70) << "day " << d;
    std::uint64_t total = 0;
    for (const log_gen::SyntheticRecord& r : read_records(day)) total += r.counters[Counter::bytes_requested];
    // A set drops duplicates, so it ends with 730 totals only if no two days requested the same
    // number of bytes. That is stricter than comparing the logs, whose bytes would differ by their
    // times alone.
    totals.insert(total);
    daily += day;
  }
  EXPECT_EQ(totals.size(), static_cast<std::size_t>(days));
  // The first run is compared with the joined daily logs, and the second shows that the same seed
  // gives the same bytes again.
  for (const char* name : {"first.kx", "again.kx"}) {
    SCOPED_TRACE(name);
    const ProgramRun run = run_make_kx_log(dir, {"--seed", "7", dir.file(name), "70080", "1993-01-01", "900"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 4905600 bytes
    // each.
    EXPECT_TRUE(read_file(dir.file(name)) == daily);
  }
}

// The hour of UTC's clock with the most bytes requested.
int busiest_utc_hour(const std::string& bytes) {
  std::map<int, std::uint64_t> by_hour;
  for (const log_gen::SyntheticRecord& r : read_records(bytes))
    by_hour[utc_day_slot(r.time).hour] += r.counters[Counter::bytes_requested];
  // Stays -1 when there are no records. The hours come in ascending order and only a larger total
  // replaces the current one, so the earliest hour wins a tie.
  int busiest = -1;
  for (const auto& [hour, total] : by_hour)
    if (busiest < 0 || total > by_hour[busiest]) busiest = hour;
  return busiest;
}

// With --tz a day's rhythm follows the zone's clock: a New York day's
// busiest hour is the UTC day's busiest hour of the clock, which UTC reads
// five hours later in winter and four in summer, either side of the change.
// --tz UTC is the log without --tz, and the program writes the library's
// log for the zone.
TEST(MakeKxLogOutput, TheDaysRhythmFollowsTheZonesClock) {
  if (!zone_rules_available()) GTEST_SKIP() << "no zone rules in this build";
  TempDir dir;
  const auto made = [&dir](std::vector<std::string> args) {
    args.insert(args.begin(), dir.file("out.kx"));
    const ProgramRun run = run_make_kx_log(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(dir.file("out.kx"));
  };
  // The dates lie just before and after the clock changes of 2021-03-14 and 2021-11-07 and avoid
  // the days themselves, on which the offset is not the same all day.
  const struct {
    const char* date;
    int offset_hours;  // New York's, all day
  } cases[] = {{"2021-03-13", -5}, {"2021-03-15", -4}, {"2021-11-06", -4}, {"2021-11-08", -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    // 1440 records at the default minute make exactly one day. It starts at New York's midnight,
    // so it runs over two UTC dates, yet each hour of UTC's clock still occurs once and the totals
    // can be compared.
    const int local = busiest_utc_hour(made({"--tz", "America/New_York", "1440", c.date}));
    const int plain = busiest_utc_hour(made({"1440", c.date}));
    // The offset is negative, so subtracting it moves the hour later: a plain busiest hour of 14
    // is expected at 19 with -5 and at 18 with -4. Nothing wraps at 24, so this relies on the
    // plain busiest hour being 18 or earlier.
    EXPECT_EQ(local, plain - c.offset_hours);
  }

  EXPECT_TRUE(made({"--tz", "UTC", "5000", "2021-03-13", "300"}) == made({"5000", "2021-03-13", "300"}));
  const ZoneLookup new_york = load_zone("America/New_York");
  // Must hold before the zone is used below. The options keep a pointer into this lookup, so the
  // lookup has to outlive the call to synthetic_log.
  ASSERT_EQ(new_york.fault, ZoneFault::none);
  log_gen::SyntheticLogOptions options;
  options.start = 1615611600;  // 2021-03-13T00:00:00-05:00
  options.interval = 300;
  options.seed = 3;
  options.zone = &new_york.zone;
  // 5000 records 300 seconds apart span over 17 days, so this comparison crosses the change to
  // summer time on 2021-03-14, which the one-day logs above avoid.
  const log_gen::Bytes library = log_gen::synthetic_log(5000, options);
  const std::string program = made({"--seed", "3", "--tz", "America/New_York", "5000", "2021-03-13", "300"});
  EXPECT_TRUE(program == std::string(library.begin(), library.end()));
}

// Ties the generator to a stored file: a change to the bytes of the steady log fails here even
// when program and library still agree. The three spellings of START name the same instant, so
// they must give the same 96 records.
TEST(MakeKxLogOutput, SteadyWithTheDefaultSeedMakesTheSample) {
  const std::string sample = read_file(SAMPLE_LOG);
  // Checked first, so that a sample of the wrong size is reported as such and not as a fault in
  // each of the three runs.
  ASSERT_EQ(sample.size(), 96u * 70);
  TempDir dir;
  for (const char* start : {"@705801600", "1992-05-14", "1992-05-14T00:00:00Z"}) {
    SCOPED_TRACE(start);
    const ProgramRun run = run_make_kx_log(dir, {"--steady", dir.file("day.kx"), "96", start, "900"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("day.kx")), sample);
  }
}

}  // namespace
}  // namespace airtally
