// kxtool as a user runs it: its command line, dump's rows held to what
// airtally shows and counts for the same logs, the real consumers of the
// rows (jq, sqlite3), check's reports, and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "kxtool_program.h"
#include "log/fingerprint.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::count_lines;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::shell_quote;
using testing::TempDir;

// GTEST_SKIP returns from the function it stands in, so this belongs in the body of a TEST, before
// the work to be skipped; in a helper it would end only the helper and the test would go on. The
// reason is streamed into the skip message.
#define SKIP_ON_WINDOWS_KXTOOL(why) \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << why

// A command as kxtool --help lists it.
struct ListedCommand {
  // The first word of the command's line, and so the argument that runs it.
  std::string name;
  // The rest of that line without the padding of its column, so that it can be compared with the
  // first line of the command's own help.
  std::string summary;
};

// The commands that kxtool --help lists, in its order.
std::vector<ListedCommand> listed_commands(const TempDir& dir) {
  const ProgramRun help = run_kxtool(dir, {"--help"});
  // The heading below is matched as a whole line, which a carriage return left at its end would
  // prevent.
  std::istringstream lines(testing::without_cr(help.out));
  std::vector<ListedCommand> commands;
  bool listing = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Subcommands:") {
      // From here on each line that is not blank is taken for a command. The list must therefore
      // be the last section of the help, with one line to a command: a summary wrapped onto a
      // second line would be read as another command.
      listing = true;
    } else if (listing && !line.empty()) {
      std::istringstream words(line);
      ListedCommand command;
      // std::ws eats the spaces that align the summaries; std::getline would otherwise keep them
      // at the front of the text.
      words >> command.name >> std::ws;
      std::getline(words, command.summary);
      commands.push_back(command);
    }
  }
  return commands;
}

// "a, b and c".
std::string listed(const std::vector<ListedCommand>& commands) {
  std::string text;
  // The separator goes before each name and depends on its place: none before the first, " and "
  // before the last, a comma otherwise. One name gives "a", two give "a and b", three give "a, b
  // and c", and an empty list gives an empty text.
  for (std::size_t i = 0; i < commands.size(); ++i)
    text += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i].name;
  return text;
}

// A day of records with varied counters, some near the top of 32 bits so
// that the wrapped sums differ from the plain ones.
Bytes varied_log(LogTime start, int records, unsigned seed) {
  // The standard fixes the numbers that mt19937 gives for a seed, so the same arguments make the
  // same log on each platform. The values are cut down with % because the standard's distributions
  // may differ between libraries. Adding, removing or moving a draw below changes the values of
  // all the draws after it.
  std::mt19937 rng(seed);
  LogBuilder b;
  for (int i = 0; i < records; ++i) {
    CounterBlock c;
    c[Counter::fill_cmds] = static_cast<std::uint32_t>(rng() % 50);
    c[Counter::start_cmds] = static_cast<std::uint32_t>(rng() % 200);
    c[Counter::end_cmds] = static_cast<std::uint32_t>(rng() % 200);
    c[Counter::no_first] = static_cast<std::uint32_t>(rng() % 5);
    c[Counter::no_second] = static_cast<std::uint32_t>(rng() % 5);
    c[Counter::no_third] = static_cast<std::uint32_t>(rng() % 5);
    c[Counter::bytes_requested] = static_cast<std::uint32_t>(rng());
    // About one record in three holds the largest 32-bit value. Two of them add up to 8589934590,
    // which wraps to 4294967294 and reads as -2 when signed, so a total that was not wrapped
    // cannot pass. The other records take a second draw, so the number of draws differs between
    // records.
    c[Counter::bytes_overwritten] = static_cast<std::uint32_t>(rng() % 3 == 0 ? 4294967295u : rng() % 1000);
    c[Counter::bytes_too_old] = static_cast<std::uint32_t>(rng() % 1000);
    c[Counter::bytes_pfh_error] = static_cast<std::uint32_t>(rng() % 100);
    c[Counter::bytes_fopen_error] = static_cast<std::uint32_t>(rng() % 100);
    c[Counter::bytes_ended] = static_cast<std::uint32_t>(rng() % 10000);
    c[Counter::bytes_transmitted] = static_cast<std::uint32_t>(rng());
    c[Counter::reserved] = static_cast<std::uint32_t>(rng());
    c[Counter::dir_requests] = static_cast<std::uint32_t>(rng() % 100);
    c[Counter::dir_bytes_transmitted] = static_cast<std::uint32_t>(rng());
    // Records are a minute apart: 96 of them from 00:00 end at 01:35, which is the span that the
    // check tests expect.
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// Damaged: an empty body, a short body, an oversized body, a time going
// back, and a tail cut inside a record.
Bytes damaged_log() {
  Bytes log = testing::mixed_log().log.bytes;
  const Bytes more = varied_log(705837600, 3, 5);
  // Three records of 70 bytes, less 20, leave 190 bytes: two whole records and 50 bytes of a
  // third. Those 50 are its length (2), its time (4) and 44 of the 64 body bytes, as the expected
  // report of check says.
  log.insert(log.end(), more.begin(), more.end() - 20);
  return log;
}

// Splits at each separator and knows nothing of CSV quoting, so it suits only rows whose log name
// has no comma, quote or line end. A separator at the very end adds no empty part: "a\nb\n" gives
// two lines. An empty text gives no parts, while an empty field between two separators is kept.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// airtally's CSV totals (fifteen signed numbers) for a log.
std::vector<long long> airtally_totals(const TempDir& dir, const std::string& log) {
  const std::string csv = dir.file("totals.csv");
  // The same file name serves each log of a test, so the totals of the log before are removed
  // first. They could otherwise be read as this log's if the reference run wrote nothing.
  std::remove(csv.c_str());
  testing::run_reference_airtally(dir, {log, "-b", csv});
  const std::vector<std::string> lines = split(testing::read_file(csv), '\n');
  std::vector<long long> totals;
  // The date passes through std::stoll as well, which reads its leading digits and stops at the
  // first other character. What it yields has no meaning and is erased below, leaving the fifteen
  // totals in the order of totals_columns.
  for (const std::string& field : split(lines.at(1), ',')) totals.push_back(std::stoll(field));
  totals.erase(totals.begin());  // the date
  return totals;
}

// The dump columns in the order of airtally's CSV totals.
const char* const totals_columns[15] = {
    "start_cmds",  "fill_cmds",         "end_cmds",          "no_first",          "no_second",
    "no_third",    "bytes_requested",   "bytes_transmitted", "bytes_overwritten", "bytes_too_old",
    "bytes_ended", "bytes_fopen_error", "bytes_pfh_error",   "dir_requests",      "dir_bytes_transmitted"};

// The first conversion keeps the sum modulo 2^32, the second reads those 32 bits as signed. So
// 4294967296 becomes 0, 4294967295 becomes -1 and 3000000000 becomes -1294967296.
long long wrapped_to_signed_32(unsigned long long sum) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

// Sums of the dump's counter columns, wrapped as airtally's totals are.
std::vector<long long> dump_totals(const std::string& csv, bool early) {
  const std::vector<std::string> lines = split(csv, '\n');
  const std::vector<std::string> header = split(lines.at(0), ',');
  std::vector<long long> totals;
  for (const char* column : totals_columns) {
    // Columns are found by name, so their order in the dump does not matter here. For a name that
    // the header lacks, the index is one past the last field, and at() throws on the first row.
    const auto at = static_cast<std::size_t>(std::find(header.begin(), header.end(), column) - header.begin());
    // The sum is kept in 64 bits and wrapped once at the end. Even 500 records of the largest
    // value stay near 2.1 million million, far from overflow, and wrapping once gives the same
    // result as wrapping after each addition.
    unsigned long long sum = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) sum += std::stoull(split(lines[i], ',').at(at));
    // For early logs airtally is expected to report 0 in these two columns, whatever the rows
    // hold. The rule is applied to the total only; the rows are still read and must still be
    // numbers.
    const bool zeroed = early && (std::string(column) == "bytes_overwritten" || std::string(column) == "bytes_too_old");
    totals.push_back(zeroed ? 0 : wrapped_to_signed_32(sum));
  }
  return totals;
}

// A log to write to a file and the generation that its rows should show. The flag `early` decides
// both the word looked for in the rows and which totals dump_totals sets to 0, so it must fit the
// times in `bytes`.
struct LogCase {
  const char* name;
  Bytes bytes;
  bool early;
};

// The logs on which dump and airtally must agree, from plain to empty. The early one starts at
// 1992-02-25T06:40:00Z, the others made by varied_log alone on 1992-05-14. The empty one has a
// header and no rows, so all its sums must be 0.
std::vector<LogCase> invariant_logs() {
  Bytes cut = varied_log(705801600, 3, 3);
  // One byte less leaves 209 of 210 bytes, so the third record lacks only the last byte of its
  // body. Both programs must leave it out; this is the smallest cut that can tell a complete
  // record from an incomplete one.
  cut.pop_back();
  return {
      {"varied.kx", varied_log(705801600, 500, 1), false},
      {"damaged.kx", damaged_log(), false},
      {"early.kx", varied_log(699000000, 40, 2), true},
      {"empty.kx", {}, false},
      {"cut-in-the-last-body.kx", cut, false},
  };
}

// Three independent counts are tied together for each log: the CSV rows, the lines of airtally's
// -x and the NDJSON lines. The counter values are compared through their wrapped sums, since
// airtally's CSV has totals and not records.
TEST(KxtoolDump, RowsAndTotalsMatchAirtally) {
  TempDir dir;
  for (const LogCase& c : invariant_logs()) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.file(c.name);
    testing::write_file(log, c.bytes);
    // Held to airtally: its reading, --no-resync.
    const ProgramRun csv = run_kxtool(dir, {"dump", "--no-resync", log});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The CSV has one header line, which is not a row; the NDJSON output below has none, so its
    // line count is compared directly.
    const int rows = count_lines(csv.out) - 1;
    EXPECT_EQ(rows, count_lines(testing::run_reference_airtally(dir, {log, "-x"}).out));
    EXPECT_EQ(dump_totals(csv.out, c.early), airtally_totals(dir, log));
    for (const std::string& line : split(csv.out, '\n')) {
      // Calling rfind with position 0 tests whether the line starts with the log's name, which
      // picks the rows and passes over the header. The commas around the generation below make
      // sure that a whole field is matched.
      if (line.rfind(log, 0) == 0) {
        EXPECT_NE(line.find(c.early ? ",early," : ",current,"), std::string::npos) << line;
      }
    }
    const ProgramRun ndjson = run_kxtool(dir, {"dump", "--no-resync", "--format", "ndjson", log});
    ASSERT_EQ(ndjson.status, 0);
    EXPECT_EQ(count_lines(ndjson.out), rows);
  }
}

// Pins every byte of the output: column order, number format and line ends. The counters left
// unset must come out as 0, the largest 32-bit value as 4294967295 and not -1, and `reserved` must
// be printed although airtally's totals have no column for it.
TEST(KxtoolDump, GoldenRowsOfBothFormats) {
  TempDir dir;
  CounterBlock c;
  c[Counter::fill_cmds] = 3;
  c[Counter::start_cmds] = 12;
  c[Counter::bytes_overwritten] = 4294967295u;
  c[Counter::reserved] = 99;
  c[Counter::dir_bytes_transmitted] = 123456;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, LogBuilder{}.raw({1, 2}).bytes);  // a cut length only: no rows
  testing::write_file(dir.file("one.kx"), LogBuilder{}.record(705837959, c).bytes);
  // Two logs share one header, and the second adds nothing to the output and leaves the status at
  // 0.
  const ProgramRun csv = run_kxtool(dir, {"dump", dir.file("one.kx"), log});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out,
            "log,offset,time,unix_time,generation,fill_cmds,start_cmds,end_cmds,no_first,no_second,no_third,"
            "bytes_requested,bytes_overwritten,bytes_too_old,bytes_pfh_error,bytes_fopen_error,bytes_ended,"
            "bytes_transmitted,reserved,dir_requests,dir_bytes_transmitted\n" +
                dir.file("one.kx") +
                ",0,1992-05-14T10:05:59Z,705837959,current,3,12,0,0,0,0,0,4294967295,0,0,0,0,0,99,0,123456\n");
  const ProgramRun ndjson = run_kxtool(dir, {"dump", "--format", "ndjson", dir.file("one.kx")});
  EXPECT_EQ(ndjson.out, "{\"log\":\"" + dir.file("one.kx") +
                            "\",\"offset\":0,\"time\":\"1992-05-14T10:05:59Z\",\"unix_time\":705837959,"
                            "\"generation\":\"current\",\"fill_cmds\":3,\"start_cmds\":12,\"end_cmds\":0,"
                            "\"no_first\":0,\"no_second\":0,\"no_third\":0,\"bytes_requested\":0,"
                            "\"bytes_overwritten\":4294967295,\"bytes_too_old\":0,\"bytes_pfh_error\":0,"
                            "\"bytes_fopen_error\":0,\"bytes_ended\":0,\"bytes_transmitted\":0,\"reserved\":99,"
                            "\"dir_requests\":0,\"dir_bytes_transmitted\":123456}\n");
}

TEST(KxtoolDump, TimeRangeKeepsExactlyTheRecordsInIt) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  // Times not in order, so that the range is no prefix or suffix.
  LogBuilder b;
  // In order: 10:00, 11:00, 09:59:59, 12:00, 10:59:59, 13:00 and 10:00 again, all on 1992-05-14 in
  // UTC. The pairs a second apart test each bound from both sides, and the repeated time must be
  // kept twice.
  const LogTime times[] = {705837600, 705841200, 705837599, 705844800, 705841199, 705848400, 705837600};
  for (LogTime t : times) b.record(t);
  testing::write_file(log, b.bytes);
  // Each case spells its bounds in another way and gives the same bounds in seconds. With an
  // offset the time is turned into UTC: 12:00+02:00 is 10:00Z, and 05:59:59-0500 is 10:59:59Z. The
  // range from 1992-05-15 holds no record, and that is still a run with status 0.
  const struct {
    std::vector<std::string> options;
    LogTime from, to;  // to exclusive; 0 for no bound
  } cases[] = {
      {{"--from", "1992-05-14T10:00"}, 705837600, 0},
      {{"--to", "1992-05-14T11:00:00Z"}, 0, 705841200},
      {{"--from", "1992-05-14T10:00", "--to", "1992-05-14T11:00"}, 705837600, 705841200},
      {{"--from", "@705841199", "--to", "@705841200"}, 705841199, 705841200},
      {{"--from", "1992-05-15"}, 705888000, 0},
      {{"--from", "1992-05-14 12:00+02:00", "--to", "1992-05-14T11"}, 705837600, 705841200},
      {{"--from", "1992-05-14T05:59:59-0500", "--to", "1992-05-14 14:00+02"}, 705841199, 705844800},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(log);
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    // A record takes 70 bytes: 2 of length, 4 of time and 64 of body, so record i starts at 70 *
    // i. For 10:00 to 11:00 the records 0, 4 and 6 are kept, at offsets 0, 280 and 420; record 1,
    // at 11:00 exactly, is not, as the upper bound is exclusive.
    for (std::size_t i = 0; i < std::size(times); ++i)
      if (times[i] >= c.from && (c.to == 0 || times[i] < c.to)) expected.push_back(std::to_string(70 * i));
    std::vector<std::string> offsets;
    // The offset is the second field and identifies a record even where two have the same time.
    // Comparing the lists in order also shows that dump keeps the order of the log and does not
    // sort by time.
    for (const std::string& line : split(run.out, '\n'))
      if (line.rfind(log, 0) == 0) offsets.push_back(split(line, ',').at(1));
    EXPECT_EQ(offsets, expected) << c.options.front() << " " << c.options.at(1);
  }
}

TEST(KxtoolDump, JqParsesEveryLineAndSqliteSumsMatchAirtally) {
  for (const char* tool : {"jq", "sqlite3"}) KX_REQUIRE_COMMAND(tool);
  TempDir dir;
  const std::string log = dir.file("varied.kx");
  testing::write_file(log, varied_log(705801600, 300, 9));
  const std::string ndjson = dir.file("rows.ndjson");
  ASSERT_EQ(run_kxtool(dir, {"dump", "--format", "ndjson", log}, ndjson).status, 0);
  // jq writes one line for each value it reads and stops at text it cannot parse, so 300 lines
  // mean that all 300 rows were valid JSON.
  EXPECT_EQ(testing::shell_output("jq -c '[.offset, .bytes_overwritten]' " + shell_quote(ndjson) + " | wc -l"),
            "300\n");

  const std::string csv = dir.file("rows.csv");
  ASSERT_EQ(run_kxtool(dir, {"dump", log}, csv).status, 0);
  std::string select = "SELECT ";
  for (const char* column : totals_columns) select += std::string("sum(") + column + "),";
  // Each column added a comma after its sum; the last one becomes a space, since SQL allows no
  // comma before FROM.
  select.back() = ' ';
  select += "FROM dump;";
  // The import makes the table `dump` and takes its column names from the CSV's header, which is
  // why the query can use the names in totals_columns.
  const std::string sums = testing::shell_output(
      "sqlite3 -csv :memory: " + shell_quote(".import --csv " + csv + " dump") + " " + shell_quote(select));
  std::vector<long long> totals;
  // sqlite3 adds without wrapping, so its sums are wrapped here before they are compared with
  // airtally's signed 32-bit totals. Only the first line of the output is taken, the one row that
  // the query returns.
  for (const std::string& field : split(sums.substr(0, sums.find('\n')), ','))
    totals.push_back(wrapped_to_signed_32(std::stoull(field)));
  EXPECT_EQ(totals, airtally_totals(dir, log));
  // The NDJSON sums agree with the CSV's, column by column, through jq.
  for (const std::string column : {"bytes_requested", "bytes_overwritten", "dir_bytes_transmitted"})
    EXPECT_EQ(testing::shell_output("jq -s 'map(." + column + ") | add' " + shell_quote(ndjson)),
              testing::shell_output("sqlite3 :memory: " + shell_quote(".import --csv " + csv + " dump") + " " +
                                    shell_quote("SELECT sum(" + column + ") FROM dump;")))
        << column;
}

// The same bytes must give the same rows through a pipe, where kxtool cannot seek or ask for a
// size. The 3000 records are 210000 bytes, more than a Linux pipe holds by default, so they cannot
// all arrive at once.
TEST(KxtoolDump, StandardInputAndAPipeReadAsAFile) {
  SKIP_ON_WINDOWS_KXTOOL("a pipe into wine is not the point here");
  TempDir dir;
  const std::string log = dir.file("varied.kx");
  testing::write_file(log, varied_log(705801600, 3000, 4));
  const ProgramRun from_file = run_kxtool(dir, {"dump", log});
  const ProgramRun from_pipe = run_kxtool(dir, {"dump", "-"}, "", "cat " + shell_quote(log));
  ASSERT_EQ(from_pipe.status, 0);
  EXPECT_EQ(count_lines(from_pipe.out), 3001);
  std::string expected = from_file.out;
  // Turns the file's output into what the pipe should give, by putting "-" for the log's name at
  // the start of each row. The search resumes two characters on, past the "-," just made. The
  // comma in the pattern ties the match to the whole name field.
  for (std::size_t at = 0; (at = expected.find(log + ",", at)) != std::string::npos;) {
    expected.replace(at, log.size(), "-");
    at += 2;
  }
  EXPECT_EQ(from_pipe.out, expected);
}

// JSON text must be UTF-8 while a file name may be any bytes, so the two formats differ: NDJSON
// puts the replacement character U+FFFD for the byte E9, and CSV keeps the byte as it is.
TEST(KxtoolDump, AnyLogNameGivesValidJsonAndCsv) {
  SKIP_ON_WINDOWS_KXTOOL("file names that are not UTF-8 are a POSIX set-up");
  KX_REQUIRE_COMMAND("jq");
  TempDir dir;
  const std::string odd = dir.file("caf\xE9, \"q\"\n.kx");  // Latin-1, a comma, quotes, a line end
  testing::write_file(odd, varied_log(705801600, 2, 8));
  const ProgramRun json = run_kxtool(dir, {"dump", "--format", "ndjson", odd});
  ASSERT_EQ(json.status, 0);
  const std::string rows = dir.file("rows.ndjson");
  testing::write_file(rows, json.out);
  // With -r jq prints the decoded name, whose own line end breaks it in two; head -1 keeps the
  // part before it, so the expected text stops after the quotes.
  EXPECT_EQ(testing::shell_output("jq -r .log " + shell_quote(rows) + " | head -1"),
            dir.file("caf\xEF\xBF\xBD, \"q\"") + "\n");
  const ProgramRun csv = run_kxtool(dir, {"dump", odd});
  // The name must be one quoted field with its quotes doubled and its line end kept. It is
  // searched for in the whole output, since split would break this row at the line end and the
  // comma inside the name.
  EXPECT_NE(csv.out.find("\n\"" + dir.file("caf\xE9, \"\"q\"\"\n.kx") + "\",0,"), std::string::npos) << csv.out;
}

TEST(KxtoolCheck, CleanDamagedAndEmptyLogs) {
  TempDir dir;
  const std::string clean = dir.file("clean.kx"), damaged = dir.file("damaged.kx"), empty = dir.file("empty.kx");
  testing::write_file(clean, varied_log(705801600, 96, 1));
  testing::write_file(damaged, damaged_log());
  testing::write_file(empty, Bytes{});

  // An empty log is no damage: it counts as a log with 0 records, has no span or generation to
  // show, and leaves the status at 0.
  const ProgramRun ok = run_kxtool(dir, {"check", clean, empty});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, clean + ": 96 records, 1992-05-14T00:00:00Z to 1992-05-14T01:35:00Z, current, clean\n" + empty +
                        ": 0 records, clean\n"
                        "totals: 2 logs, 96 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n");
  // With a single log there is no line of totals; the same log given together with another has
  // one, as above.
  const ProgramRun alone = run_kxtool(dir, {"check", clean});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out, clean + ": 96 records, 1992-05-14T00:00:00Z to 1992-05-14T01:35:00Z, current, clean\n");

  // The problems of the plain reading (--no-resync), as check names them.
  const ProgramRun bad = run_kxtool(dir, {"check", "--no-resync", damaged});
  // Status 1 means that check found something. Each problem below is named by the byte where its
  // record starts, and a record of length n takes n + 2 bytes: the length of 4 at 70 leads to 76,
  // the 28 there to 106, and the 80 there to 188.
  EXPECT_EQ(bad.status, 1);
  // The holes are the log's own problems, measured between its complete
  // records (a cut record's time may be anything): the stretches of days
  // on either side of the clock set back.
  EXPECT_EQ(bad.out, damaged + ": 6 records, 1992-05-14T19:47:32Z to 1992-05-14T10:01:00Z, current, 8 problems\n" +
                         damaged + ":70: length 4 (a body of 0 bytes, not 64)\n" + damaged +
                         ":76: length 28 (a body of 24 bytes, not 64)\n" + damaged +
                         ":76: time 1992-11-10T18:31:29Z is out of order: after 1992-05-14T19:52:16Z, before "
                         "1992-11-10T18:31:27Z\n" +
                         damaged + ":106: length 80 (a body of 76 bytes, not 64)\n" + damaged +
                         ":106: 179d 22h 43m 55s with no record, 1992-05-14T19:47:32Z to 1992-11-10T18:31:27Z: about "
                         "259123 records; no record on 1992-05-15 to 1992-11-09, 179 days\n" +
                         damaged +
                         ":188: clock set back 8154d 1h 33m 47s at 1992-11-10T18:31:27Z: 4 records share their hours "
                         "with earlier ones, 1970-07-15T16:57:40Z after 1992-11-10T18:31:27Z\n" +
                         damaged +
                         ":258: 7973d 17h 2m 20s with no record, 1970-07-15T16:57:40Z to 1992-05-14T10:00:00Z: about "
                         "11482141 records; no record on 1970-07-16 to 1992-05-13, 7973 days\n" +
                         damaged + ":398: log ends inside a body (44 of 64 bytes): 50 bytes left over\n");

  KX_REQUIRE_COMMAND("jq");
  const std::string report = dir.file("report.ndjson");
  ASSERT_EQ(run_kxtool(dir, {"check", "--no-resync", "--format", "ndjson", clean, damaged, empty}, report).status, 1);
  // One object for each log, in the order given. The generation of the empty log is null, as it
  // has no record to tell it by. The list of problems is compared with problem_count, so that
  // neither can change without the other.
  EXPECT_EQ(testing::shell_output("jq -c 'select(.kind == \"log\") | [.records, .clean, .problem_count, "
                                  "(.problems | length), .generation]' " +
                                  shell_quote(report)),
            "[96,true,0,0,\"current\"]\n[6,false,8,8,\"current\"]\n[0,true,0,0,null]\n");
}

// The readable log stands between the two that cannot be read, so its rows appear only if the run
// goes on after a failure. Status 3 must be given even so, with one line on standard error for
// each failed log, in the order of the arguments.
TEST(KxtoolFaults, UnreadableLogsAreNamedAndTheOthersStillRead) {
  TempDir dir;
  const std::string good = dir.file("good.kx");
  testing::write_file(good, varied_log(705801600, 5, 1));
  std::filesystem::create_directories(dir.file("folder.kx"));
  for (const char* command : {"dump", "check"}) {
    SCOPED_TRACE(command);
    const ProgramRun run = run_kxtool(dir, {command, dir.file("missing.kx"), good, dir.file("folder.kx")});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kxtool: " + dir.file("missing.kx") +
                           ": No such file or directory\nkxtool: " + dir.file("folder.kx") + ": Is a directory\n");
    EXPECT_NE(run.out.find(good), std::string::npos);
  }
}

TEST(KxtoolFaults, ReadErrorStopsTheLogAndIsReported) {
  SKIP_ON_WINDOWS_KXTOOL("/proc is a Linux file system");
  TempDir dir;
  // On Linux this file opens without error, but a read at its start asks for address 0, which is
  // not mapped, and fails with EIO. It is thus a log that fails in reading and not in opening, and
  // the message must say so.
  const ProgramRun run = run_kxtool(dir, {"check", "/proc/self/mem"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "kxtool: /proc/self/mem: cannot read: Input/output error\n");
  EXPECT_EQ(run.out, "/proc/self/mem: cannot read: Input/output error\n");
}

TEST(KxtoolFaults, FullOutputIsReportedAndAClosedPipeIsNot) {
  SKIP_ON_WINDOWS_KXTOOL("/dev/full and SIGPIPE are POSIX");
  TempDir dir;
  const std::string log = dir.file("big.kx");
  // The 20000 rows take over a million bytes, far more than a pipe holds. In the last part below,
  // kxtool is therefore still writing when head has read its two lines and closed the pipe.
  testing::write_file(log, varied_log(705801600, 20000, 6));
  for (const char* command : {"dump", "check"}) {
    // Each write to /dev/full fails with ENOSPC. For check even a few lines of output must end in
    // status 4, just like the long output of dump.
    const ProgramRun full = run_kxtool(dir, {command, log}, "/dev/full");
    EXPECT_EQ(full.status, 4) << command;
    EXPECT_EQ(full.err, "kxtool: cannot write output: No space left on device\n") << command;
  }
  const std::string err = dir.file("err.txt");
  const std::string piped =
      testing::shell_output(testing::kxtool_command({"dump", log}) + " 2> " + shell_quote(err) + " | head -2 | wc -l");
  EXPECT_EQ(piped, "2\n");
  EXPECT_EQ(testing::read_file(err), "");
}

// Every command that has a file (src/kxtool/NAME_command.cpp) is listed
// by kxtool --help, and its own help starts with the line listed there.
TEST(KxtoolCommandLine, HelpListsEveryCommandWithItsOwnHelp) {
  TempDir dir;
  const std::vector<ListedCommand> commands = listed_commands(dir);
  std::vector<std::string> names;
  names.reserve(commands.size());
  for (const ListedCommand& command : commands) names.push_back(command.name);
  // The help has an order of its own, so the names are sorted before the comparison. The names in
  // KXTOOL_COMMAND_NAMES are not sorted here and must come in sorted order, separated by commas.
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  std::istringstream in(KXTOOL_COMMAND_NAMES);
  for (std::string name; std::getline(in, name, ',');) files.push_back(name);
  // Equality works both ways: a command with a file but no line in the help fails, and so does a
  // line in the help without a file.
  EXPECT_EQ(names, files);
  for (const ListedCommand& command : commands) {
    SCOPED_TRACE(command.name);
    const ProgramRun help = run_kxtool(dir, {command.name, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The help must begin with the summary, a line end and the usage line. The space after the
    // name keeps a longer name that merely starts with this one from matching.
    EXPECT_EQ(testing::without_cr(help.out).rfind(command.summary + "\nUsage: kxtool " + command.name + " ", 0), 0u)
        << help.out;
  }
}

TEST(KxtoolCommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, varied_log(705801600, 2, 1));
  const std::string pointer = "\nRun with --help for more information.\n";
  const std::vector<ListedCommand> commands = listed_commands(dir);
  // The message for an unknown command is expected to list these names. If the help could not be
  // read into a list, the test ends here and not with a puzzling difference in that message.
  ASSERT_GT(commands.size(), 1u);
  // Some cases turn on a detail: 2106-02-07T06:28:15Z is second 4294967295, the last that 32 bits
  // hold, so the next day is refused. In `dump --from LOG` the option takes the log's name as its
  // value, and so the complaint is about a missing LOG and not about a bad time.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string output;  // standard output's start (status 0), or all of standard error
  } cases[] = {
      {{"--help"}, 0, "kxtool: the records of KX logs"},
      {{"dump", "--help"}, 0, "Print every complete record"},
      {{"check", "--help"}, 0, "Report on each log's integrity"},
      {{"plot", "--help"}, 0, "Draw one counter group"},
      {{"--version"}, 0, "kxtool 1."},
      {{}, 2, "kxtool: A subcommand is required" + pointer},
      {{"bogus", log}, 2, "kxtool: unknown command 'bogus': the commands are " + listed(commands) + pointer},
      {{"dump"}, 2, "kxtool: LOG is required" + pointer},
      {{"dump", "--format", "xml", log}, 2, "kxtool: --format: xml not in {csv,ndjson,openmetrics}" + pointer},
      {{"dump", "--bogus", log}, 2, "kxtool: The following argument was not expected: --bogus" + pointer},
      {{"dump", "--from", "yesterday", log},
       2,
       "kxtool: --from: bad time 'yesterday': expected YYYY-MM-DD, YYYY-MM-DDTHH[:MM[:SS]] or YYYY-MM-DD "
       "HH[:MM[:SS]] with an optional Z or UTC offset (+HH:MM, +HHMM, +HH, or -), or @SECONDS" +
           pointer},
      {{"dump", "--to", "2106-02-08", log},
       2,
       "kxtool: --to: bad time '2106-02-08': outside the times a log can hold, from 1970-01-01T00:00:00Z to "
       "2106-02-07T06:28:15Z" +
           pointer},
      {{"dump", "--from", "1992-02-30", log},
       2,
       "kxtool: --from: bad time '1992-02-30': no such day: February 1992 has 29 days" + pointer},
      {{"plot", "--to", "1992-05-14T24:00", log},
       2,
       "kxtool: --to: bad time '1992-05-14T24:00': hour 24 is out of range (00 to 23)" + pointer},
      {{"dump", "--from", log}, 2, "kxtool: LOG is required" + pointer},
      {{"check", "--format", "csv", log}, 2, "kxtool: --format: csv not in {text,ndjson}" + pointer},
      {{"plot", "-b", "-c", log}, 2, "kxtool: -b excludes -c" + pointer},
      {{"plot", "--bucket", "7x", log},
       2,
       "kxtool: --bucket: bad duration '7x': expected a number and m, h, d or w (15m, 1h, 1d, 1w), up to 52w" +
           pointer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const ProgramRun run = run_kxtool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    // A help text is checked by its start only, so it can grow without changing this test. An
    // error is compared in full, and standard output must then be empty, so that nothing of a
    // refused run gets into a consumer of the rows.
    if (c.status == 0) {
      EXPECT_EQ(run.out.rfind(c.output, 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err, c.output);
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(KxtoolCommandLine, ARangeWithNoTimeInItIsAUsageErrorForEveryCommand) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, varied_log(705801600, 100, 1));
  // The first range runs backwards. In the second both bounds are the same moment, since
  // 02:00+01:00 is 01:00Z; the upper bound is exclusive, so that range is empty too. The message
  // repeats each bound as typed and in UTC, which shows why two different spellings clash.
  const struct {
    std::string from, to, message;
  } cases[] = {
      {"1992-05-14T01:00", "1992-05-14T00:30",
       "--from '1992-05-14T01:00' (1992-05-14T01:00:00Z) is not before --to '1992-05-14T00:30' "
       "(1992-05-14T00:30:00Z): no record can be in the range"},
      {"1992-05-14T02:00+01:00", "1992-05-14 01",
       "--from '1992-05-14T02:00+01:00' (1992-05-14T01:00:00Z) is not before --to '1992-05-14 01' "
       "(1992-05-14T01:00:00Z): no record can be in the range"},
  };
  const std::string svg = dir.file("chart.svg");
  for (const std::string command : {"dump", "plot"})
    for (const auto& c : cases) {
      SCOPED_TRACE(command + " " + c.from);
      std::vector<std::string> args = {command, "--from", c.from, "--to", c.to, log};
      if (command == "plot") args.insert(args.end(), {"-o", svg});
      const ProgramRun run = run_kxtool(dir, args);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "kxtool: " + c.message + "\nRun with --help for more information.\n");
      EXPECT_EQ(run.out, "");
      // The range must be refused before the chart is opened for writing, or plot would leave an
      // empty or partial file behind.
      EXPECT_FALSE(std::filesystem::exists(svg));
    }
}

TEST(KxtoolCommandLine, StandardInputTwiceIsRefusedAndARepeatedNameWarned) {
  SKIP_ON_WINDOWS_KXTOOL("a pipe into wine is not the point here");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, varied_log(705801600, 3, 1));
  const std::string feed = "cat " + shell_quote(log);
  for (const char* command : {"dump", "check", "plot"}) {
    SCOPED_TRACE(command);
    // A stream cannot be read again from its start, so a second "-" could add no records. The run
    // is refused as a whole, before any row is written, although the file between the two could be
    // read.
    const ProgramRun twice = run_kxtool(dir, {command, "-", log, "-"}, "", feed);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "kxtool: standard input ('-') can be read only once\nRun with --help for more information.\n");
    EXPECT_EQ(twice.out, "");
    // Named twice, a file is read twice, as asked, and the run goes on.
    const ProgramRun repeated = run_kxtool(dir, {command, log, "-", log, log}, "", feed);
    // check also lists the repeated name among its findings, so says status 1.
    EXPECT_EQ(repeated.status, std::string(command) == "check" ? 1 : 0) << repeated.err;
    EXPECT_EQ(repeated.err, "kxtool: warning: " + log + " is named more than once\n");
    EXPECT_NE(repeated.out, "");
  }
  const ProgramRun dump = run_kxtool(dir, {"dump", log, log});
  // One header and the three records twice over.
  EXPECT_EQ(count_lines(dump.out), 1 + 2 * 3);
  // The second name ends in the same file name but is spelled differently. Only the absence of the
  // warning is looked at, not the status or the rows.
  const ProgramRun once = run_kxtool(dir, {"dump", log, "./" + std::filesystem::path(log).filename().string()});
  EXPECT_EQ(once.err.find("warning"), std::string::npos) << "names are compared as given";
}

TEST(KxtoolCommandLine, BucketTakesEverySpellingUpToItsLimit) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, varied_log(705801600, 96, 1));
  const std::string svg = dir.file("chart.svg");
  const std::string over = " is over the limit of 52w (364 days)\nRun with --help for more information.\n";
  // The four accepted spellings are the same length: 52 weeks are 364 days, 8736 hours or 524160
  // minutes, and one minute more is refused. The number with twenty digits does not fit in 64
  // bits; it must be reported as over the limit and not wrap into a small one.
  const struct {
    const char* bucket;
    int status;
    std::string err;
  } cases[] = {
      {"524160m", 0, ""},
      {"8736h", 0, ""},
      {"364d", 0, ""},
      {"52w", 0, ""},
      {"524161m", 2, "kxtool: --bucket: 524161m" + over},
      {"53w", 2, "kxtool: --bucket: 53w" + over},
      {"99999999999999999999m", 2, "kxtool: --bucket: 99999999999999999999m" + over},
      {"0d", 2, "kxtool: --bucket: 0d is no time: the shortest is 1m\nRun with --help for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bucket);
    // Removes the chart of the case before, which would otherwise stand in for one that this run
    // did not write, or make a refused run look as if it had written one.
    std::remove(svg.c_str());
    const ProgramRun run = run_kxtool(dir, {"plot", "--bucket", c.bucket, log, "-o", svg});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(std::filesystem::exists(svg), c.status == 0);
    if (c.status == 0) {
      // The chart names the bucket in weeks whatever unit was typed, so one text fits all the
      // accepted cases.
      EXPECT_NE(testing::read_file(svg).find("96 records, 52 weeks per point"), std::string::npos);
    }
  }
}

// These texts are short enough to wait in an output buffer until the last flush, so the failure
// may show itself only at the very end of the run. It must still give the status and message of a
// failed dump.
TEST(KxtoolFaults, HelpAndVersionThatCannotBeWrittenAreStatus4) {
  SKIP_ON_WINDOWS_KXTOOL("/dev/full is Linux");
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"dump", "--help"}, {"plot", "--help"}, {"check", "-h"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const ProgramRun run = run_kxtool(dir, args, "/dev/full");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "kxtool: cannot write output: No space left on device\n");
  }
}

// `count` records `step` seconds apart from `start`, onto `b`.
LogBuilder& every(LogBuilder& b, LogTime start, LogTime step, int count) {
  for (int i = 0; i < count; ++i) b.record(start + step * static_cast<LogTime>(i));
  // Handing back the same builder lets a caller add an odd record straight after the run, as the
  // test of records out of order does.
  return b;
}

Bytes every(LogTime start, LogTime step, int count) {
  LogBuilder b;
  // The other overload returns a reference to the local builder; its bytes are copied into the
  // result before the builder goes away.
  return every(b, start, step, count).bytes;
}

constexpr LogTime june_5 = 707702400;  // 1992-06-05T00:00:00Z

TEST(KxtoolCheck, BlamesTheRecordOutOfOrderAndKeepsTheSpanOfTheOthers) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  LogBuilder spike, jump, step;
  every(spike, june_5, 60, 3).record(4102444800);  // 2100-01-01
  every(spike, june_5 + 180, 60, 3);
  every(jump, june_5, 60, 3).record(705801600);  // 1992-05-14
  every(jump, june_5 + 180, 60, 3);
  every(step, june_5, 60, 3);
  // These three are at 23:00, 23:01 and 23:02 the day before. After 00:02 with a record each
  // minute, 00:03 was due, so the clock went back by 1h 3m. Since all later records follow the new
  // time, this is reported as one step and not as three records out of order.
  every(step, june_5 - 3600, 60, 3);  // the clock set back an hour
  // In the first two cases the odd record is the fourth, at 3 * 70 = 210. It counts among the 7
  // records, but the span shown must come from its neighbours, which are in order with each other.
  const struct {
    const char* what;
    Bytes bytes;
    std::string expected;  // after the log's name
  } cases[] = {
      {"a spike to 2100", spike.bytes,
       ": 7 records, 1992-06-05T00:00:00Z to 1992-06-05T00:05:00Z, current, 1 problem\n@:210: time "
       "2100-01-01T00:00:00Z is out of order: after 1992-06-05T00:02:00Z, before 1992-06-05T00:03:00Z\n"},
      {"one record jumping back", jump.bytes,
       ": 7 records, 1992-06-05T00:00:00Z to 1992-06-05T00:05:00Z, current, 1 problem\n@:210: time "
       "1992-05-14T00:00:00Z is out of order: after 1992-06-05T00:02:00Z, before 1992-06-05T00:03:00Z\n"},
      {"the clock set back", step.bytes,
       ": 6 records, 1992-06-05T00:00:00Z to 1992-06-04T23:02:00Z, current, 1 problem\n@:210: clock set back 1h 3m "
       "at 1992-06-05T00:03:00Z: 3 records share their hours with earlier ones, 1992-06-04T23:00:00Z after "
       "1992-06-05T00:02:00Z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(log, c.bytes);
    // Read as airtally reads: the recovery would pass over a record whose
    // time is days from those around it.
    const ProgramRun run = run_kxtool(dir, {"check", "--no-resync", log});
    EXPECT_EQ(run.status, 1);
    std::string expected = log + c.expected;
    // The "@" in each expected text stands for the log's path, which is not known when the table
    // is written. Only the first one is replaced, so each case may have a single second line, and
    // the path itself must contain no "@".
    expected.replace(expected.find('@'), 1, log);
    EXPECT_EQ(run.out, expected);
  }
}

TEST(KxtoolCheck, AnUnreadableLogHasItsLineOnStandardOutput) {
  TempDir dir;
  const std::string good = dir.file("good.kx"), folder = dir.file("folder.kx");
  testing::write_file(good, every(june_5, 60, 3));
  std::filesystem::create_directories(folder);
  const ProgramRun text = run_kxtool(dir, {"check", folder, good});
  // The status and the count of unreadable logs report the failure, while the log after it is
  // still checked. Standard output has its own line for the folder, so a saved report is complete
  // without standard error.
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.err, "kxtool: " + folder + ": Is a directory\n");
  EXPECT_EQ(text.out, folder + ": cannot open: Is a directory\n" + good +
                          ": 3 records, 1992-06-05T00:00:00Z to 1992-06-05T00:02:00Z, current, clean\n"
                          "totals: 2 logs, 3 records, 0 damaged, 1 unreadable, 0 gaps longer than 3 usual intervals\n");
  // With --quiet the line of an unreadable log is still printed; only logs with nothing to report
  // are left out.
  const ProgramRun quiet = run_kxtool(dir, {"check", "--quiet", folder});
  EXPECT_EQ(quiet.status, 3);
  EXPECT_EQ(quiet.out, folder + ": cannot open: Is a directory\n");

  KX_REQUIRE_COMMAND("jq");
  const std::string report = dir.file("report.ndjson");
  EXPECT_EQ(run_kxtool(dir, {"check", "--format", "ndjson", folder}, report).status, 3);
  // The name is passed to jq and compared there, which keeps the path out of the expected text.
  // Here `records` is null, not 0, which tells a log that could not be opened from an empty one.
  EXPECT_EQ(testing::shell_output("jq -c --arg f " + shell_quote(folder) +
                                  " '[.kind, .log == $f, .error, .fault, .clean, .records]' " + shell_quote(report)),
            "[\"log\",true,\"Is a directory\",\"cannot_open\",false,null]\n");
}

TEST(KxtoolCheck, NamesWithControlCharactersStayOnOneLine) {
  SKIP_ON_WINDOWS_KXTOOL("such file names are a POSIX set-up");
  TempDir dir;
  // A line end in a name would split a report line in two, and the escape character would start a
  // colour sequence in a terminal. Both must come out as visible backslash escapes, on both output
  // streams.
  const std::string odd = dir.file("two\nlines\tand \x1b[31m.kx");
  const std::string shown = dir.file("two\\nlines\\tand \\x1b[31m.kx");
  // One whole record and then a single byte, so the log ends at 70 inside the two bytes of a
  // length.
  testing::write_file(odd, LogBuilder{}.record(june_5).raw({68}).bytes);
  const ProgramRun run = run_kxtool(dir, {"check", odd, odd + ".missing"});
  // One log is damaged and the other cannot be opened; the status for the unreadable log, 3, wins
  // over the 1 for findings.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, shown + ": 1 record, 1992-06-05T00:00:00Z to 1992-06-05T00:00:00Z, current, 1 problem\n" + shown +
                         ":70: log ends inside a length field: 1 byte left over\n" + shown +
                         ".missing: cannot open: No such file or directory\n"
                         "totals: 2 logs, 1 record, 1 damaged, 1 unreadable, 0 gaps longer than 3 usual intervals\n");
  EXPECT_EQ(run.err, "kxtool: " + shown + ".missing: No such file or directory\n");
}

TEST(KxtoolCheck, ReportsWhatLiesBetweenTheLogsOfAnArchive) {
  TempDir dir;
  // Returns the full path of a log by its short name; the table below needs it in the arguments
  // and again in the expected texts.
  const auto p = [&dir](const char* name) { return dir.file(name); };
  testing::write_file(p("may14.kx"), every(705801600, 900, 96));                // 00:00 to 23:45
  testing::write_file(p("may15.kx"), every(705888000, 900, 96));                // the next day
  testing::write_file(p("may17.kx"), every(706060800, 900, 96));                // a day missing before it
  testing::write_file(p("copy.kx"), every(705801600, 900, 96));                 // may14's bytes again
  testing::write_file(p("evening.kx"), every(705801600 + 18 * 3600, 900, 24));  // 18:00 on May 14, to 23:45
  LogBuilder holed;
  // Forty records at quarter hours end at 09:45, and the next is at 12:00. The hole of 2h 15m is 9
  // intervals of 900 s, so about 8 records are lost, and the record after it starts at 40 * 70 =
  // 2800.
  every(holed, 705801600, 900, 40);              // to 09:45
  every(holed, 705801600 + 12 * 3600, 900, 48);  // from 12:00
  testing::write_file(p("holed.kx"), holed.bytes);
  const std::string totals_of_two = "totals: 2 logs, 192 records, 0 damaged, 0 unreadable, ";
  // The usual interval is 900 s, so without --gap a hole counts from more than 45 minutes;
  // midnight between two whole days is only 15. The logs of the missing day are given latest
  // first, so check must order them by time. A copy or a repeated name is reported, but its
  // records are counted once.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string expected;
  } cases[] = {
      {"two days back to back",
       {"check", "--quiet", p("may14.kx"), p("may15.kx")},
       0,
       totals_of_two + "0 gaps longer than 3 usual intervals\n"},
      {"a day missing",
       {"check", "--quiet", p("may17.kx"), p("may15.kx")},
       1,
       "gap: 1d 15m with no record, 1992-05-15T23:45:00Z to 1992-05-17T00:00:00Z: about 96 records, between " +
           p("may15.kx") + " and " + p("may17.kx") + "; no record on 1992-05-16\n" + totals_of_two +
           "1 gap longer than 3 usual intervals\n"},
      {"a hole within a log",
       {"check", p("holed.kx")},
       1,
       p("holed.kx") + ": 88 records, 1992-05-14T00:00:00Z to 1992-05-14T23:45:00Z, current, 1 problem\n" +
           p("holed.kx") +
           ":2800: 2h 15m with no record, 1992-05-14T09:45:00Z to 1992-05-14T12:00:00Z: about 8 records\n"},
      {"a gap length longer than the hole",
       {"check", "--gap", "3h", p("holed.kx")},
       0,
       p("holed.kx") + ": 88 records, 1992-05-14T00:00:00Z to 1992-05-14T23:45:00Z, current, clean\n"},
      {"a gap length that finds the missing day only",
       {"check", "-q", "--gap", "1d", p("may14.kx"), p("may17.kx")},
       1,
       "gap: 2d 15m with no record, 1992-05-14T23:45:00Z to 1992-05-17T00:00:00Z: about 192 records, between " +
           p("may14.kx") + " and " + p("may17.kx") + "; no record on 1992-05-15 to 1992-05-16, 2 days\n" +
           totals_of_two + "1 gap longer than 1d\n"},
      {"overlapping logs",
       {"check", "--quiet", p("may14.kx"), p("evening.kx")},
       1,
       "overlap: " + p("may14.kx") + " and " + p("evening.kx") +
           " both span 1992-05-14T18:00:00Z to 1992-05-14T23:45:00Z\n"
           "totals: 2 logs, 120 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"a copy under another name",
       {"check", "--quiet", p("may14.kx"), p("copy.kx")},
       1,
       "same content: " + p("copy.kx") + " is a copy of " + p("may14.kx") + ", the same 6720 bytes, counted once\n" +
           "totals: 2 logs, 96 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals, 1 copy left "
           "out\n"},
      {"a name given twice",
       {"check", p("may14.kx"), p("may15.kx"), p("may14.kx")},
       1,
       p("may14.kx") + ": 96 records, 1992-05-14T00:00:00Z to 1992-05-14T23:45:00Z, current, clean\n" + p("may15.kx") +
           ": 96 records, 1992-05-15T00:00:00Z to 1992-05-15T23:45:00Z, current, clean\n" + p("may14.kx") +
           ": 96 records, 1992-05-14T00:00:00Z to 1992-05-14T23:45:00Z, current, clean\n"
           "same name: " +
           p("may14.kx") + " given 2 times\n" + totals_of_two + "0 gaps longer than 3 usual intervals\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = run_kxtool(dir, c.args);
    // Status 1 covers the findings between logs too: a gap, an overlap, a copy and a repeated name
    // each give it even when every log is clean by itself.
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.expected);
  }
  const ProgramRun bad = run_kxtool(dir, {"check", "--gap", "soon", p("may14.kx")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("kxtool: --gap: bad duration 'soon'"), std::string::npos) << bad.err;

  KX_REQUIRE_COMMAND("jq");
  Fingerprint content;
  content.add(every(705801600, 900, 96));
  // Sixteen hexadecimal digits, padded with zeros, and the terminating null.
  char fingerprint[17];
  std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(content.hash()));
  const std::string report = dir.file("report.ndjson");
  ASSERT_EQ(run_kxtool(dir,
                       {"check", "--format", "ndjson", p("may14.kx"), p("evening.kx"), p("may17.kx"), p("copy.kx"),
                        p("may17.kx")},
                       report)
                .status,
            1);
  // The fields that hold paths are removed, as they differ from run to run; the two checks below
  // look at some of them. The 216 records are 96 + 24 + 96: the copy and the second may17.kx add
  // nothing. The gap of 173700 s is 193 intervals of 900 s, so 192 records are lost.
  EXPECT_EQ(
      testing::shell_output("jq -c 'select(.kind != \"log\") | del(.logs, .log, .before_log, .after_log)' " +
                            shell_quote(report)),
      "{\"kind\":\"gap\",\"from\":\"1992-05-14T23:45:00Z\",\"to\":\"1992-05-17T00:00:00Z\",\"seconds\":173700,"
      "\"within\":false,\"offset\":null,\"interval\":900,\"records_lost\":192}\n"
      "{\"kind\":\"overlap\",\"from\":\"1992-05-14T18:00:00Z\",\"to\":\"1992-05-14T23:45:00Z\",\"seconds\":20700}\n"
      "{\"kind\":\"same_content\",\"copy\":\"" +
          p("copy.kx") + "\",\"bytes\":6720,\"fingerprint\":\"" + std::string(fingerprint) +
          "\"}\n"
          "{\"kind\":\"same_name\",\"times\":2}\n"
          "{\"kind\":\"totals\",\"records\":216,\"damaged\":0,\"unreadable\":0,\"gaps\":1,\"gaps_not_listed\":0,"
          "\"gap_seconds\":null,\"gap_intervals\":3,\"copies_left_out\":1}\n");
  EXPECT_EQ(
      testing::shell_output("jq -r 'select(.kind == \"same_content\") | .logs | join(\" \")' " + shell_quote(report)),
      p("may14.kx") + " " + p("copy.kx") + "\n");
  // Four logs from five arguments: the repeated name counts once, while the copy, whose records
  // are left out, still counts as a log.
  EXPECT_EQ(testing::shell_output("jq -c 'select(.kind == \"totals\") | .logs' " + shell_quote(report)), "4\n");
}

// `--gap 1h` finds no record for longer than an hour: records exactly an
// hour apart are no gap, a second more is one, within a log and between two.
TEST(KxtoolCheck, AGapIsLongerThanTheGapOptionNotAsLong) {
  TempDir dir;
  const auto p = [&dir](const char* name) { return dir.file(name); };
  const LogTime may_14 = 705801600, last = may_14 + 7 * 900;  // eight quarter hours, to 01:45
  const std::string totals = "totals: 2 logs, 16 records, 0 damaged, 0 unreadable, ";
  const struct {
    const char* what;
    // Seconds from the last record before the hole to the first one after it, and so the very
    // length that is held against the 3600 of --gap.
    LogTime hole;
    // The same times are tested both ways, since a gap within a log is a problem of that log, with
    // an offset, and one between logs is a finding of its own that names both.
    bool split;  // the records after the hole in a log of their own
    int status;
    std::string expected;
  } cases[] = {
      {"a second less, within a log", 3599, false, 0, ""},
      {"exactly, within a log", 3600, false, 0, ""},
      {"a second more, within a log", 3601, false, 1,
       p("w.kx") + ": 16 records, 1992-05-14T00:00:00Z to 1992-05-14T04:30:01Z, current, 1 problem\n" + p("w.kx") +
           ":560: 1h 1s with no record, 1992-05-14T01:45:00Z to 1992-05-14T02:45:01Z: about 3 records\n"},
      {"a second less, between logs", 3599, true, 0, totals + "0 gaps longer than 1h\n"},
      {"exactly, between logs", 3600, true, 0, totals + "0 gaps longer than 1h\n"},
      {"a second more, between logs", 3601, true, 1,
       "gap: 1h 1s with no record, 1992-05-14T01:45:00Z to 1992-05-14T02:45:01Z: about 3 records, between " +
           p("a.kx") + " and " + p("b.kx") + "\n" + totals + "1 gap longer than 1h\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogBuilder before, after;
    every(before, may_14, 900, 8);
    // For one log the second run of eight goes into the same builder as the first, so the record
    // after the hole is at 8 * 70 = 560. For two logs it goes into a builder of its own, written
    // as b.kx.
    every(c.split ? after : before, last + c.hole, 900, 8);
    // With --quiet a single log without a finding prints nothing at all, hence the empty expected
    // texts; with two logs the line of totals remains.
    std::vector<std::string> args = {"check", "--quiet", "--gap", "1h"};
    if (c.split) {
      testing::write_file(p("a.kx"), before.bytes);
      testing::write_file(p("b.kx"), after.bytes);
      args.insert(args.end(), {p("a.kx"), p("b.kx")});
    } else {
      testing::write_file(p("w.kx"), before.bytes);
      args.push_back(p("w.kx"));
    }
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.expected);
  }
}

}  // namespace
}  // namespace airtally
