// The program from its command line: messages, exit statuses, the table on
// standard output and the CSV summary.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "log_builder.h"
#include "program.h"
#include "render/csv_summary.h"

namespace airtally {
namespace {

using testing::LogBuilder;
using testing::read_file;
using testing::run_airtally;
using testing::TempDir;

// Runs airtally on small logs built for the purpose and compares its exit status, standard output,
// standard error and CSV file with exact expected text. A test builds a log with LogBuilder,
// writes it into its own TempDir, and hands the arguments to run_airtally, or to a shell pipeline
// where a reader must quit early. The message and table constants are shared, and the tables
// belong to the log of write_day_log, so a change to its counters must be carried into the tables
// and the CSV line. Status 1 goes with the usage text, 2 with a log that cannot be opened or read,
// and 255 with a table or CSV that cannot be written.
constexpr const char* usage =
    "airtally <kxname> [<-b | -c | -d> [<csvname>]]  Broadcast log display program. V1.3\n"
    "<kxname> is the name of the KX log input file.\n"
    "-b to display byte counters.\n"
    "-c to display command counters.\n"
    "-d to display directory counters.\n"
    "<csvname> is name of a comma separated value output file for spreadsheets.\n";
constexpr const char* no_input = "airtally - Error: input file does not exist.\n";
constexpr const char* read_error = "airtally - Error: cannot read input file.\n";
constexpr const char* csv_error = "airtally - Error: cannot write csv file.\n";
constexpr const char* output_error = "airtally - Error: cannot write output.\n";

// Two current-generation records of 14 May 1992 at 10:05:59 and 10:20:00.
std::string write_day_log(const TempDir& dir) {
  // The byte counters are chosen so that the last column of the table is easy to recognise:
  // 1000234 - 900000 - 50000 - 25000 - 15000 - 7000 - 3000 = 234.
  CounterBlock a;
  a[Counter::start_cmds] = 12;
  a[Counter::fill_cmds] = 3;
  a[Counter::end_cmds] = 12;
  a[Counter::bytes_requested] = 1000234;
  a[Counter::bytes_transmitted] = 900000;
  a[Counter::bytes_overwritten] = 50000;
  a[Counter::bytes_too_old] = 25000;
  a[Counter::bytes_ended] = 15000;
  a[Counter::bytes_fopen_error] = 7000;
  a[Counter::bytes_pfh_error] = 3000;
  a[Counter::dir_requests] = 42;
  a[Counter::dir_bytes_transmitted] = 123456;
  // No expected table or CSV line contains 99, so a program that let this counter through would
  // fail the comparisons.
  a[Counter::reserved] = 99;
  CounterBlock b;
  b[Counter::no_first] = 1;
  b[Counter::no_second] = 2;
  b[Counter::no_third] = 3;
  b[Counter::bytes_requested] = 10;
  b[Counter::bytes_transmitted] = 20;
  // The largest 32-bit value shows how the arithmetic wraps. The table prints it unsigned, the
  // row's remainder is 10 - 20 - 4294967295 = -9 modulo 2^32, and the CSV sum is 50000 +
  // 4294967295 = 49999.
  b[Counter::bytes_overwritten] = 4294967295u;
  std::string path = dir.file("day.kx");
  testing::write_file(path, LogBuilder{}.record(705837959, a).record(705838800, b).bytes);
  return path;
}

// The usage text goes to standard error, so standard output stays empty even here.
TEST(AirtallyCommandLine, NoArgumentPrintsUsage) {
  TempDir dir;
  const auto run = run_airtally(dir, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, usage);
  EXPECT_EQ(run.out, "");
}

TEST(AirtallyCommandLine, LogThatCannotBeOpened) {
  TempDir dir;
  // The CSV name is given as well, to show that a log that cannot be opened leaves no summary file
  // behind.
  for (const std::string& path : {dir.file("absent.kx"), std::string(), dir.file("")}) {
    SCOPED_TRACE(path);
    const auto run = run_airtally(dir, {path, "-b", dir.file("sums.csv")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, no_input);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("sums.csv")));
  }
}

TEST(AirtallyCommandLine, ReadErrorEndsAtOnceWithoutSummary) {
  SKIP_ON_WINDOWS_BUILD("/proc/self/mem is Linux's");
  TempDir dir;
  // On Linux this file opens, but a read at its start fails because nothing is mapped at address
  // 0. That reaches the read error, where a missing file would only give the "does not exist"
  // message.
  const auto run = run_airtally(dir, {"/proc/self/mem", "-c", dir.file("sums.csv")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, read_error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("sums.csv")));
}

// An empty log is a success, not an error: no title is printed, yet a summary line is still
// written. With no record to take a time from, its time is 0 / 86400 + 25569 = 25569.0000, and the
// fifteen sums are 0.
TEST(AirtallyCommandLine, EmptyLogPrintsNothing) {
  TempDir dir;
  const std::string log = dir.file("empty.kx");
  testing::write_file(log, std::string());
  const auto run = run_airtally(dir, {log, "-b", dir.file("sums.csv")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::read_text(dir.file("sums.csv")),
            std::string(csv_header) + "25569.0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

// The day in the title is that of the first record. The rows of this table and of the directories
// table end in a space before the newline, which the exact comparison requires.
constexpr const char* commands_table =
    "Broadcast activity 14/05 - (Commands)\n"
    "HH:MM Start  Fill   End  NO-1  NO-2  NO-3\n"
    "10:05    12     3    12     0     0     0 \n"
    "10:20     0     0     0     1     2     3 \n";
constexpr const char* bytes_table =
    "Broadcast activity 14/05 - (Bytes)\n"
    "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n"
    "10:05  1000234   900000      50000    25000    15000     7000     3000  (    234)\n"
    "10:20       10       20 4294967295        0        0        0        0  (     -9)\n";
constexpr const char* directories_table =
    "Broadcast activity 14/05 - (Directories)\n"
    "HH:MM Requests Tx'd\n"
    "10:05    42   123456 \n"
    "10:20     0        0 \n";
// Without a known group there is neither a group name nor a column heading, nor the line breaks
// that come with them, so the first row's time lands on the title line.
constexpr const char* no_group_table =
    "Broadcast activity 14/05 - 10:05 \n"
    "10:20 \n";

TEST(AirtallyTable, EveryGroupAndOption) {
  TempDir dir;
  const std::string log = write_day_log(dir);
  // The option matches in either case but only as a whole: "-bytes" and "b" select no group, and
  // are not errors. With no option at all the commands table is the default.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{log}, commands_table},
      {{log, "-c"}, commands_table},
      {{log, "-C"}, commands_table},
      {{log, "-b"}, bytes_table},
      {{log, "-B"}, bytes_table},
      {{log, "-d"}, directories_table},
      {{log, "-D"}, directories_table},
      {{log, "-x"}, no_group_table},
      {{log, "-bytes"}, no_group_table},
      {{log, "b"}, no_group_table},
      {{log, dir.file("sums.csv")}, no_group_table},
  };
  for (const auto& [args, table] : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "no option");
    const auto run = run_airtally(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, table);
    EXPECT_EQ(run.err, "");
  }
  // The last case passes the CSV path as the second argument, where it is taken for an option, so
  // no file may appear.
  EXPECT_FALSE(std::filesystem::exists(dir.file("sums.csv")));
}

// The cutover is midnight local time on 6 March 1992, so its UTC value moves with the zone:
// PST8PDT is 8 hours behind, giving 699840000 + 28800 = 699868800, and CET-1 is an hour ahead,
// giving 699840000 - 3600 = 699836400.
TEST(AirtallyTable, GenerationCutoverFollowsTZ) {
  TempDir dir;
  const std::string early_header = "HH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n";
  const std::string current_header = "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n";
  const struct {
    const char* zone;
    LogTime cutover;
  } cases[] = {{"UTC", 699840000}, {"PST8PDT", 699868800}, {"CET-1", 699836400}, {"Australia/Sydney", 699804000}};
  for (const auto& c : cases) {
    if (testing::testing_windows_build() && std::string(c.zone).find('/') != std::string::npos)
      continue;  // the Windows C library knows no zone names, only POSIX TZ strings
    // The boundary is tested on both sides: a log starting exactly at the cutover still has the
    // early layout, and one starting a second later has the current one.
    for (LogTime first : {c.cutover, c.cutover + 1}) {
      SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(first));
      const std::string log = dir.file("cutover.kx");
      // The second record is the same in both runs and lies well after the cutover, so only the
      // first record's time can account for the different heading.
      testing::write_file(log, LogBuilder{}.record(first).record(705837600).bytes);
      const auto run = run_airtally(dir, {log, "-b"}, testing::in_zone(c.zone));
      ASSERT_EQ(run.status, 0);
      // The first line is the title; the column heading that tells the two layouts apart follows
      // it.
      const std::string second_line = run.out.substr(run.out.find('\n') + 1);
      EXPECT_TRUE(second_line.starts_with(first == c.cutover ? early_header : current_header)) << run.out;
    }
  }
}

// A clock that wraps past the top of its 32-bit range starts again on
// 1 January 1970; the rows after it show that day's times.
TEST(AirtallyTable, ClockWrappedPastTheTopOfItsRange) {
  TempDir dir;
  const std::string log = dir.file("wrap.kx");
  // 4294967238 is 57 seconds before the top of the range, 06:27:18 on 7 February 2106; 3542 is
  // 00:59:02 on 1 January 1970; 4294944000 is midnight of that same day in 2106. Times that run
  // backwards or change day neither stop the table nor start a new title.
  testing::write_file(log, LogBuilder{}.record(4294967238u).record(3542).record(4294944000u).bytes);
  const auto run = run_airtally(dir, {log, "-d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Broadcast activity 07/02 - (Directories)\n"
            "HH:MM Requests Tx'd\n"
            "06:27     0        0 \n"
            "00:59     0        0 \n"
            "00:00     0        0 \n");
}

TEST(AirtallyTable, FullStandardOutputIsReported) {
  SKIP_ON_WINDOWS_BUILD("needs /dev/full");
  TempDir dir;
  const std::string log = write_day_log(dir);
  const std::string csv = dir.file("sums.csv");
  // Writing to /dev/full fails for lack of space, which gives an output error without a closed
  // pipe or a signal.
  const auto run = run_airtally(dir, {log, "-b", csv}, testing::stdout_to("/dev/full"));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, output_error);
  EXPECT_EQ(testing::count_lines(testing::read_text(csv)), 2);  // the summary is still written

  // When both outputs fail, both messages appear, the CSV one first, and the status is still 255.
  const auto both = run_airtally(dir, {log, "-b", "/dev/full"}, testing::stdout_to("/dev/full"));
  EXPECT_EQ(both.status, 255);
  EXPECT_EQ(both.err, std::string(csv_error) + output_error);
}

TEST(AirtallyTable, ClosedPipeEndsQuietly) {
  SKIP_ON_WINDOWS_BUILD("a closed pipe is a POSIX signal");
  TempDir dir;
  LogBuilder b;
  // At 43 bytes a row the table is about 860,000 bytes, more than a Linux pipe holds by default,
  // so the program is still writing when head leaves. A short log could finish first and prove
  // nothing.
  for (LogTime i = 0; i < 20000; ++i) b.record(705801600 + 60 * i);
  const std::string log = dir.file("long.kx");
  testing::write_file(log, b.bytes);
  const std::string out = dir.file("head.txt");
  const std::string err = dir.file("err.txt");
  const std::string command = testing::airtally_command({log, "-c"}, "UTC") + " 2> " + testing::shell_quote(err) +
                              " | head -3 > " + testing::shell_quote(out);
  // The status of a pipeline is that of its last command, so this 0 speaks for head and not for
  // airtally; the empty error file is what shows the quiet end.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::count_lines(read_file(out)), 3);
  EXPECT_EQ(read_file(err), "");
}

// A reader that takes the first line and goes: without a CSV the run ends
// there, killed by the closed pipe as any filter is; with one the table
// stops quietly, and the log is still read to its end and the summary that
// a full run appends is appended, with a full run's status.
TEST(AirtallyTable, ClosedPipeStillAppendsTheSummary) {
  SKIP_ON_WINDOWS_BUILD("a closed pipe is a POSIX signal");
  TempDir dir;
  LogBuilder b;
  for (LogTime i = 0; i < 100000; ++i) {  // a table far larger than the pipe holds
    CounterBlock block;
    // The counters differ from record to record, so a summary that left records out would not
    // match the full run's.
    block[Counter::bytes_requested] = 1000 + i;
    block[Counter::bytes_transmitted] = 900 + i;
    block[Counter::dir_requests] = i % 7;
    b.record(705801600 + 60 * i, block);
  }
  const std::string log = dir.file("long.kx");
  testing::write_file(log, b.bytes);
  // This run gives the reference summary and status: its output goes to /dev/null, which takes
  // everything and never closes early.
  const auto full = run_airtally(dir, {log, "-b", dir.file("full.csv")}, testing::stdout_to("/dev/null"));
  ASSERT_EQ(full.status, 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const std::string piped_csv = dir.file("piped.csv");
  // A shell reports a process killed by a signal as 128 plus the signal's number, so the run
  // without a CSV gives 141 where SIGPIPE is 13.
  const Case cases[] = {
      {"with a CSV", {log, "-b", piped_csv}, full.status},
      {"without a CSV", {log, "-b"}, 128 + SIGPIPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = dir.file("head.txt"), err = dir.file("err.txt"), status = dir.file("status.txt");
    // The braces keep "echo $?" next to airtally, so that it records the program's status and not
    // head's. Its output goes to a file, because by then the pipe may have no reader.
    const std::string command = "{ " + testing::airtally_command(c.args, "UTC") + " 2> " + testing::shell_quote(err) +
                                "; echo $? > " + testing::shell_quote(status) + "; } | head -1 > " +
                                testing::shell_quote(head);
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(head), "Broadcast activity 14/05 - (Bytes)\n");
    EXPECT_EQ(read_file(status), std::to_string(c.status) + "\n");
    EXPECT_EQ(read_file(err), "");
  }
  EXPECT_EQ(testing::read_text(piped_csv), testing::read_text(dir.file("full.csv")));
}

// Counters and times full of CR, LF and Ctrl-Z bytes: a log read as text
// anywhere would lose or change them.
TEST(AirtallyTable, LogIsReadAsBinary) {
  TempDir dir;
  // These values have their top bit clear, and so do their doubles in the summary, so the signed
  // casts below leave them unchanged; only the remainder comes out negative.
  const std::uint32_t awkward[] = {0x0A0D1A0Au, 0x1A1A0D0Du, 0x0D0A0D0Au, 0x0A1A0A1Au};
  CounterBlock b;
  b[Counter::bytes_requested] = awkward[0];
  b[Counter::bytes_transmitted] = awkward[1];
  b[Counter::bytes_overwritten] = awkward[2];
  b[Counter::bytes_too_old] = awkward[3];
  b[Counter::bytes_ended] = 0x1A;
  b[Counter::bytes_fopen_error] = 0x0D;
  b[Counter::bytes_pfh_error] = 0x0A;
  b[Counter::dir_requests] = 0x0D0A;
  b[Counter::dir_bytes_transmitted] = 0x1A0D;
  const LogTime time = 0x2A1A0D0Au;  // 20 May 1992, 08:25:46 UTC
  const std::string log = dir.file("awkward.kx");
  // The leading raw record adds no row to the expected table and nothing to the expected sums;
  // only the two full records count.
  testing::write_file(log, LogBuilder{}.raw_record(4, 0x2A1A1A1Au).record(time, b).record(time + 60, b).bytes);
  char expected[512];
  // The subtraction is done in unsigned 32-bit arithmetic, where wrapping is well defined, and
  // only the result is read as signed: 0xD8CEF5A8 becomes -657525336.
  const auto remainder = static_cast<long>(
      static_cast<std::int32_t>(awkward[0] - awkward[1] - awkward[2] - awkward[3] - 0x1A - 0x0D - 0x0A));
  // Only the overwritten column is printed unsigned; the other counters are signed, as in the
  // program's own table.
  const char* row = "%s %8ld %8ld %10lu %8ld %8ld %8ld %8ld  (%7ld)\n";
  std::string want =
      "Broadcast activity 20/05 - (Bytes)\n"
      "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n";
  for (const char* hhmm : {"08:25", "08:26"}) {
    std::snprintf(expected, sizeof expected, row, hhmm, static_cast<long>(static_cast<std::int32_t>(awkward[0])),
                  static_cast<long>(static_cast<std::int32_t>(awkward[1])), static_cast<unsigned long>(awkward[2]),
                  static_cast<long>(static_cast<std::int32_t>(awkward[3])), 26L, 13L, 10L, remainder);
    want += expected;
  }
  const std::string csv = dir.file("awkward.csv");
  const auto run = run_airtally(dir, {log, "-b", csv});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, want);
  char line[512];
  // Both records carry the same counters, so each sum is twice the value: 26 gives 52, 0x0D0A =
  // 3338 gives 6676, and 0x1A0D = 6669 gives 13338. The time is that of the last record.
  std::snprintf(line, sizeof line, "%8.4f,0,0,0,0,0,0,%ld,%ld,%ld,%ld,52,26,20,6676,13338\n",
                (time + 60) / 86400.0 + 25569.0, static_cast<long>(static_cast<std::int32_t>(awkward[0] * 2)),
                static_cast<long>(static_cast<std::int32_t>(awkward[1] * 2)),
                static_cast<long>(static_cast<std::int32_t>(awkward[2] * 2)),
                static_cast<long>(static_cast<std::int32_t>(awkward[3] * 2)));
  EXPECT_EQ(testing::read_text(csv), std::string(csv_header) + line);
}

TEST(AirtallyCsv, HeaderOnFirstRunOnly) {
  TempDir dir;
  const std::string log = write_day_log(dir);
  const std::string csv = dir.file("sums.csv");
  // The time is that of the last record: 705838800 / 86400 + 25569 = 33738.4306. The line is the
  // same for -b, -c and -d, since the option selects only the table and the summary holds all
  // groups.
  const std::string line = "33738.4306,12,3,12,1,2,3,1000244,900020,49999,25000,15000,7000,3000,42,123456\n";
  ASSERT_EQ(run_airtally(dir, {log, "-b", csv}).status, 0);
  ASSERT_EQ(run_airtally(dir, {log, "-c", csv}).status, 0);
  EXPECT_EQ(testing::read_text(csv), std::string(csv_header) + line + line);
  ASSERT_EQ(run_airtally(dir, {log, "-d", csv}).status, 0);
  EXPECT_EQ(testing::read_text(csv), std::string(csv_header) + line + line + line);
}

// The header depends on whether the file existed, not on whether it has content, so an empty file
// made beforehand gets the summary line alone.
TEST(AirtallyCsv, ExistingEmptyFileGetsNoHeader) {
  TempDir dir;
  const std::string log = write_day_log(dir);
  const std::string csv = dir.file("sums.csv");
  testing::write_file(csv, std::string());
  ASSERT_EQ(run_airtally(dir, {log, "-b", csv}).status, 0);
  EXPECT_EQ(testing::count_lines(testing::read_text(csv)), 1);
}

TEST(AirtallyCsv, EarlyLogZeroesOverwrittenAndTooOld) {
  TempDir dir;
  CounterBlock b;
  b[Counter::bytes_overwritten] = 5;
  b[Counter::bytes_too_old] = 6;
  b[Counter::bytes_ended] = 7;
  const std::string log = dir.file("early.kx");
  // Both times lie more than nine days before the cutover, so the log is an early one in any time
  // zone. The 5s and 6s are left out of the sums, while the ended bytes still add up to 7 + 7 =
  // 14.
  testing::write_file(log, LogBuilder{}.record(699000000, b).record(699000060, b).bytes);
  const std::string csv = dir.file("sums.csv");
  ASSERT_EQ(run_airtally(dir, {log, "-b", csv}).status, 0);
  EXPECT_EQ(testing::read_text(csv), std::string(csv_header) + "33659.2785,0,0,0,0,0,0,0,0,0,0,14,0,0,0,0\n");
}

TEST(AirtallyCsv, LastTimeFromACutTimeField) {
  TempDir dir;
  const std::string log = dir.file("cut.kx");
  // The log stops inside its second record, and the one time byte that is there, a 0, replaces the
  // lowest byte of the time before it. That byte was 32, so the summary's time is 705837600 - 32 =
  // 705837568, which prints as .4163 where the whole record's time would give .4167.
  testing::write_file(log, LogBuilder{}.record(705837600).raw({68, 0, 0}).bytes);
  const std::string csv = dir.file("sums.csv");
  ASSERT_EQ(run_airtally(dir, {log, "-c", csv}).status, 0);
  EXPECT_EQ(testing::read_text(csv), std::string(csv_header) + "33738.4163,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

// A fourth argument turns the summary off without a message; the table is printed as usual.
TEST(AirtallyCsv, FourArgumentsWriteNoSummary) {
  TempDir dir;
  const std::string log = write_day_log(dir);
  const auto run = run_airtally(dir, {log, "-b", dir.file("sums.csv"), "more"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, bytes_table);
  EXPECT_FALSE(std::filesystem::exists(dir.file("sums.csv")));
}

TEST(AirtallyCsv, UnwritableFileIsReported) {
  TempDir dir;
  const std::string log = write_day_log(dir);
  // The failures come at different points: a path in a missing directory cannot be opened, while
  // /dev/full opens and fails only when written. The table is complete in either case.
  for (const std::string& csv : {dir.file("missing/sums.csv"), dir.file(""), std::string("/dev/full")}) {
    SCOPED_TRACE(csv);
    if (testing::testing_windows_build() && csv == "/dev/full") continue;
    const auto run = run_airtally(dir, {log, "-b", csv});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, csv_error);
    EXPECT_EQ(run.out, bytes_table);
  }
  // The program must not create the missing directory to make room for its CSV.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
}  // namespace airtally
