// Damaged logs, odd inputs and concurrent runs through the built program:
// every run ends promptly with its documented status and whole CSV lines.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>

#include "log_builder.h"
#include "program.h"
#include "render/csv_summary.h"

namespace airtally {
namespace {

using testing::count_lines;
using testing::LogBuilder;
using testing::read_file;
using testing::run_airtally;
using testing::TempDir;

std::string serial_date_text(LogTime time) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.4f", time / 86400.0 + 25569.0);
  return text;
}

// A summary line is whole: a ten-character date and fifteen integers.
bool is_whole_summary_line(const std::string& line) {
  std::stringstream fields(line);
  std::string field;
  int count = 0;
  while (std::getline(fields, field, ',')) {
    if (count == 0 ? field.size() != 10 : field.empty()) return false;
    if (count > 0 && field.find_first_not_of("-0123456789") != std::string::npos) return false;
    ++count;
  }
  return count == 16;
}

TEST(AirtallyDamagedLog, CutAtEveryByteOffset) {
  TempDir dir;
  const testing::MixedLog mixed = testing::mixed_log();
  const std::string log = dir.file("cut.kx");
  const std::string csv = dir.file("sums.csv");
  for (std::size_t size = 0; size <= mixed.log.bytes.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    testing::write_file(
        log, testing::Bytes(mixed.log.bytes.begin(), mixed.log.bytes.begin() + static_cast<std::ptrdiff_t>(size)));
    std::filesystem::remove(csv);
    const auto run = run_airtally(dir, {log, "-b", csv});
    const testing::CutExpectation want = testing::expect_cut(mixed.records, size);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count_lines(run.out), want.complete == 0 ? 0 : want.complete + 2);
    const std::string summary = testing::read_text(csv).substr(std::string(csv_header).size());
    // A run with no time read in full dates its summary at LogTime 0.
    const bool time_seen = want.complete + want.time_only > 0;
    EXPECT_TRUE(summary.starts_with(serial_date_text(time_seen ? want.last_time : 0) + ",")) << summary;
  }
}

TEST(AirtallyDamagedLog, OddRecordLengthsAloneAndBeforeAGoodRecord) {
  TempDir dir;
  // Table rows when followed by a good record of 705837600: lengths 0 to 3
  // and 1000 swallow it as body; 5 and 69 read a body out of it and leave a
  // cut record behind.
  const std::pair<std::uint16_t, int> cases[] = {{0, 0}, {1, 0},  {2, 0},    {3, 0},
                                                 {5, 1}, {69, 1}, {1000, 0}, {65535, 0}};
  for (const auto& [length, rows_followed] : cases) {
    for (bool followed : {false, true}) {
      SCOPED_TRACE("length " + std::to_string(length) + (followed ? " then a good record" : " alone"));
      LogBuilder b;
      b.raw_record(length, 705801600);
      if (followed) b.record(705837600);
      const std::string log = dir.file("odd.kx");
      const std::string csv = dir.file("odd.csv");
      testing::write_file(log, b.bytes);
      std::filesystem::remove(csv);
      const auto run = run_airtally(dir, {log, "-c", csv});
      ASSERT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const int rows = followed ? rows_followed : 0;
      EXPECT_EQ(count_lines(run.out), rows == 0 ? 0 : rows + 2);
      const std::string text = testing::read_text(csv);
      ASSERT_TRUE(text.starts_with(csv_header));
      const std::string summary = text.substr(std::string(csv_header).size());
      EXPECT_EQ(count_lines(summary), 1);
      EXPECT_TRUE(is_whole_summary_line(summary.substr(0, summary.size() - 1))) << summary;
    }
  }
}

TEST(AirtallyDamagedLog, DirectoryAndUnreadableLogs) {
  TempDir dir;
  const auto directory = run_airtally(dir, {dir.file(""), "-b"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "airtally - Error: input file does not exist.\n");
  if (testing::testing_windows_build()) return;  // /proc/self/mem is Linux's
  const auto mem = run_airtally(dir, {"/proc/self/mem"});
  EXPECT_EQ(mem.status, 2);
  EXPECT_EQ(mem.err, "airtally - Error: cannot read input file.\n");
}

TEST(AirtallyInput, LogFromAPipeReadsAsAFile) {
  SKIP_ON_WINDOWS_BUILD("/dev/stdin is a POSIX path");
  TempDir dir;
  LogBuilder b;
  for (LogTime i = 0; i < 3000; ++i) {  // several read chunks
    CounterBlock block;
    block[Counter::bytes_requested] = i * 1000;
    block[Counter::bytes_transmitted] = i * 990;
    b.record(705801600 + 60 * i, block);
  }
  b.raw({68, 0, 0x55});  // and a cut tail
  const std::string log = dir.file("day.kx");
  testing::write_file(log, b.bytes);
  const auto from_file = run_airtally(dir, {log, "-b", dir.file("file.csv")});
  const auto from_pipe = run_airtally(dir, {"/dev/stdin", "-b", dir.file("pipe.csv")},
                                      testing::stdin_from("cat " + testing::shell_quote(log)));
  ASSERT_EQ(from_file.status, 0);
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.err, "");
  EXPECT_EQ(count_lines(from_file.out), 3002);
  EXPECT_EQ(from_pipe.out, from_file.out);
  EXPECT_EQ(testing::read_text(dir.file("pipe.csv")), testing::read_text(dir.file("file.csv")));
}

// How the CSV path that the runs are given leads to the file they share.
enum class CsvPath { the_file, relative_link, absolute_link, chain_of_links };

// Makes the path that the runs name for `file` (which does not exist yet):
// the file itself, or links to it from another folder.
std::string csv_path_to(const TempDir& dir, const std::string& file, CsvPath how, const std::string& name) {
  namespace fs = std::filesystem;
  std::string link = dir.file("links/" + name);
  fs::create_directories(dir.file("links"));
  switch (how) {
    case CsvPath::the_file:
      return file;
    case CsvPath::relative_link:
      fs::create_symlink(fs::relative(file, dir.file("links")), link);
      return link;
    case CsvPath::absolute_link:
      fs::create_symlink(file, link);
      return link;
    case CsvPath::chain_of_links:
      fs::create_symlink(file, link + ".next");
      fs::create_symlink(name + ".next", link);
      return link;
  }
  return file;
}

TEST(AirtallyCsv, ThirtyTwoRunsAtOnceOnOneNewFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("disk"));
  constexpr int runs = 32;
  std::set<std::string> expected_dates;
  std::string logs;
  for (int i = 0; i < runs; ++i) {
    const LogTime time = 705837600 + static_cast<LogTime>(i) * 86400;
    const std::string log = dir.file("day" + std::to_string(i) + ".kx");
    LogBuilder b;
    for (int r = 0; r < 200; ++r) b.record(time - 60 * 199 + 60 * static_cast<LogTime>(r));
    testing::write_file(log, b.bytes);
    expected_dates.insert(serial_date_text(time));
    logs += " " + testing::shell_quote(log);
  }
  const struct {
    const char* what;
    CsvPath how;
    int rounds;
  } cases[] = {
      {"the file itself", CsvPath::the_file, 5},
      {"a relative link to a file not there yet", CsvPath::relative_link, 3},
      {"an absolute link to a file not there yet", CsvPath::absolute_link, 2},
      {"a chain of two links", CsvPath::chain_of_links, 2},
  };
  for (const auto& c : cases) {
    if (c.how != CsvPath::the_file && testing::testing_windows_build()) continue;
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      const std::string name =
          "shared" + std::to_string(static_cast<int>(c.how)) + "-" + std::to_string(round) + ".csv";
      const std::string csv = dir.file("disk/" + name);
      const std::string given = csv_path_to(dir, csv, c.how, name);
      // Each run's status, one line each, so that a run that failed is told
      // apart from a line that was lost.
      const std::string statuses = dir.file("statuses-" + name);
      const std::string command = "for log in" + logs + "; do (" + testing::airtally_command({}, "UTC") +
                                  " \"$log\" -b " + testing::shell_quote(given) + " > /dev/null; echo $? >> " +
                                  testing::shell_quote(statuses) + ") & done; wait";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::string every_run_done;
      for (int i = 0; i < runs; ++i) every_run_done += "0\n";
      EXPECT_EQ(testing::read_file(statuses), every_run_done) << "each run's status";
      std::stringstream text(testing::read_text(csv));
      std::string line;
      std::getline(text, line);
      EXPECT_EQ(line + "\n", csv_header);
      std::multiset<std::string> dates;
      while (std::getline(text, line)) {
        EXPECT_TRUE(is_whole_summary_line(line)) << line;
        dates.insert(line.substr(0, line.find(',')));
      }
      EXPECT_EQ(dates.size(), static_cast<std::size_t>(runs));
      EXPECT_EQ(std::set<std::string>(dates.begin(), dates.end()), expected_dates);
      // Nothing is left beside the file or the link.
      for (const char* folder : {"disk", "links"})
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder)))
          EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
    }
  }
}

TEST(AirtallyCsv, LinkedFileGetsAHeaderOnlyWhenTheRunCreatesIt) {
  SKIP_ON_WINDOWS_BUILD("symbolic links are a POSIX set-up");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, LogBuilder().record(705837600).bytes);
  std::filesystem::create_directories(dir.file("disk"));
  const std::string target = dir.file("disk/sums.csv");
  const std::string link = dir.file("sums.csv");
  std::filesystem::create_symlink("disk/sums.csv", link);

  ASSERT_EQ(run_airtally(dir, {log, "-b", link}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const std::string line = serial_date_text(705837600) + ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
  EXPECT_EQ(read_file(target), csv_header + line);

  // Now the file is there: the next run through the link only appends.
  ASSERT_EQ(run_airtally(dir, {log, "-b", link}).status, 0);
  EXPECT_EQ(read_file(target), csv_header + line + line);

  // A link into a folder that does not exist is a file that cannot be made.
  std::filesystem::create_symlink("nowhere/sums.csv", dir.file("lost.csv"));
  const testing::ProgramRun lost = run_airtally(dir, {log, "-b", dir.file("lost.csv")});
  EXPECT_EQ(lost.status, 255);
  EXPECT_EQ(lost.err, "airtally - Error: cannot write csv file.\n");

  // A link that points at itself is reported the same way.
  std::filesystem::create_symlink("loop.csv", dir.file("loop.csv"));
  EXPECT_EQ(run_airtally(dir, {log, "-b", dir.file("loop.csv")}).status, 255);
}

// Runs `command` through the shell with files limited to `limit` bytes and
// SIGXFSZ ignored, so that a write past the limit falls short (EFBIG) as it
// would on a full disk: the exit status.
int run_with_file_size_limit(const std::string& command, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit most{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &most);
    std::signal(SIGXFSZ, SIG_IGN);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An append that the disk cuts short leaves the file as it was, and a last
// line left without its line end (by a cut or by another program) is ended
// before the next line, so that no line is glued onto another.
TEST(AirtallyCsv, AnAppendCutShortLeavesTheFileAsItWasAndNoLineIsGluedOn) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, LogBuilder().record(705837600).bytes);
  const std::string line = serial_date_text(705837600) + ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
  const std::string eol = testing::testing_windows_build() ? "\r\n" : "\n";
  const std::string whole = std::string(csv_header) + "33738.9896,662,245,621,86,46,50,8,7,6,5,4,3,2,1,0\n";
  const std::string cut = std::string(csv_header) + "33738.9896,662,245,621,";
  const auto host = [&](const std::string& text) {  // with the host's line ends, as airtally writes them
    std::string lines;
    for (char c : text) lines += c == '\n' ? eol : std::string(1, c);
    return lines;
  };
  const struct {
    const char* what;
    std::string before;
    long room;  // bytes the disk has left past the file; -1: no limit
  } cases[] = {
      {"room for part of the line", whole, 10},
      {"no room at all", whole, 0},
      {"a cut line, room for its line end only", cut, 1},
      {"a cut line, room for part of the line", cut, 12},
      {"a cut line, room enough", cut, -1},
      {"a whole file, room enough", whole, -1},
      {"a line that is nothing but its cut start", "33738.98", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string csv = dir.file("sums.csv");
    testing::write_file(csv, host(c.before));
    if (c.room >= 0) {
      if (testing::testing_windows_build()) continue;  // no file size limit under wine
      const std::string command = testing::airtally_command({log, "-b", csv}, "UTC") + " > /dev/null 2> " +
                                  testing::shell_quote(dir.file("err.txt"));
      const rlim_t limit = static_cast<rlim_t>(host(c.before).size()) + static_cast<rlim_t>(c.room);
      EXPECT_EQ(run_with_file_size_limit(command, limit), 255);
      EXPECT_EQ(read_file(dir.file("err.txt")), "airtally - Error: cannot write csv file.\n");
      EXPECT_EQ(read_file(csv), host(c.before));
    }
    // The next run, with room, adds its line whole, on a line of its own.
    ASSERT_EQ(run_airtally(dir, {log, "-b", csv}).status, 0);
    const bool open_line = !c.before.ends_with('\n');
    EXPECT_EQ(testing::read_text(csv), c.before + (open_line ? "\n" : "") + line);
  }
}

// The CSV may have any name that the system takes, the longest too, and
// nothing is left beside it.
TEST(AirtallyCsv, NamesUpToTheLongestTheSystemTakes) {
  SKIP_ON_WINDOWS_BUILD("the longest name is the POSIX system's");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, LogBuilder().record(705837600).bytes);
  const std::string line = serial_date_text(705837600) + ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
  std::filesystem::create_directories(dir.file("disk"));
  const long longest = ::pathconf(dir.file("disk").c_str(), _PC_NAME_MAX);
  for (const long size : {240L, longest - 21, longest}) {
    SCOPED_TRACE(size);
    const std::string csv = dir.file("disk/" + std::string(static_cast<std::size_t>(size) - 4, 's') + ".csv");
    for (int run = 0; run < 2; ++run) {
      const testing::ProgramRun made = run_airtally(dir, {log, "-b", csv});
      EXPECT_EQ(made.status, 0);
      EXPECT_EQ(made.err, "");
    }
    std::string twice = csv_header;
    twice += line;
    twice += line;
    EXPECT_EQ(read_file(csv), twice);
    std::size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("disk"))) {
      EXPECT_EQ(entry.path(), csv);
      ++names;
    }
    EXPECT_EQ(names, 1u);
    std::filesystem::remove(csv);
  }
}

// The run that creates the CSV clears the scratch files that killed runs
// left beside it, and never one whose run still holds its lock.
TEST(AirtallyCsv, TheRunThatCreatesTheFileClearsWhatKilledRunsLeft) {
  SKIP_ON_WINDOWS_BUILD("the scratch files' locks are POSIX's");
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, LogBuilder().record(705837600).bytes);
  const std::string dead = dir.file(".sums.csv.0123456789abcdef.new");
  const std::string live = dir.file(".sums.csv.fedcba9876543210.new");
  const std::string other = dir.file(".sums.csv.0123456789abcdef.new.bak");
  for (const std::string& file : {dead, live, other}) testing::write_file(file, std::string(csv_header));
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(run_airtally(dir, {log, "-b", dir.file("sums.csv")}).status, 0);
  ::close(held);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace airtally
