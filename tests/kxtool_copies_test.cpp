// A log given twice under two names, or an earlier copy of a log that has
// grown since, counted once by sum, plot and report and told in one line;
// --keep-copies counts it again; dump and check read every log and name
// the copies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// `count` records a minute apart from `start`, their counters from `seed`.
Bytes minutes(LogTime start, int count, std::uint32_t seed) {
  LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::size_t k = 0; k < counter_count; ++k)
      c.values[k] = seed * 1000 + static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(k);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// A day's log, a copy of it, the copy of its first 300 records made before
// it grew, a cut copy (not at a record's end: counted), and the next day.
struct Archive {
  TempDir dir;
  std::string a = dir.file("a.kx"), b = dir.file("b.kx"), old = dir.file("old.kx"), cut = dir.file("cut.kx"),
              next = dir.file("next.kx");
  Archive() {
    const Bytes day = minutes(705801600, 1440, 1);
    testing::write_file(a, day);
    testing::write_file(b, day);
    testing::write_file(old, Bytes(day.begin(), day.begin() + 300 * 70));
    testing::write_file(cut, Bytes(day.begin(), day.begin() + 300 * 70 + 33));
    testing::write_file(next, minutes(705888000, 1440, 2));
    // One time for all: of equal logs, the first given is the original.
    const auto time = std::filesystem::last_write_time(a);
    for (const std::string& log : {b, old, cut, next}) std::filesystem::last_write_time(log, time);
  }
  std::string copy_line(const std::string& copy, const std::string& holder, const char* done = "counted once") const {
    return "kxtool: " + copy + ": a copy of " + holder + ", " + done + "\n";
  }
  std::string beginning_line(const std::string& copy, const std::string& holder,
                             const char* done = "counted once") const {
    return "kxtool: " + copy + ": the beginning of " + holder + ", " + done + "\n";
  }
};

TEST(KxtoolCopies, SumCountsACopyAndAnEarlyCopyOnce) {
  const Archive x;
  const ProgramRun alone = run_kxtool(x.dir, {"sum", "--by", "hour", x.a, x.next});
  ASSERT_EQ(alone.status, 0);
  // The copies read before and after the log that holds them.
  const ProgramRun copies = run_kxtool(x.dir, {"sum", "--by", "hour", x.old, x.a, x.b, x.next});
  EXPECT_EQ(copies.status, 0);
  EXPECT_EQ(copies.out, alone.out);
  EXPECT_EQ(copies.err, x.beginning_line(x.old, x.a) + x.copy_line(x.b, x.a));
  // The first given of two equal logs is counted; a log is held by the
  // longest, whichever came first.
  const ProgramRun later = run_kxtool(x.dir, {"sum", "--by", "log", x.b, x.old, x.a});
  EXPECT_EQ(later.err, x.beginning_line(x.old, x.b) + x.copy_line(x.a, x.b));
  EXPECT_EQ(testing::count_lines(later.out), 2) << later.out;
  // --keep-copies counts every log again, and says nothing.
  const ProgramRun kept = run_kxtool(x.dir, {"sum", "--keep-copies", x.old, x.a, x.b});
  EXPECT_EQ(kept.err, "");
  EXPECT_NE(kept.out.find(",3180,"), std::string::npos) << kept.out;
  // A copy cut inside a record is no beginning: it is counted.
  const ProgramRun cut = run_kxtool(x.dir, {"sum", x.a, x.cut});
  EXPECT_NE(cut.out.find(",1740,"), std::string::npos) << cut.out;
  EXPECT_EQ(cut.err.find("counted once"), std::string::npos) << cut.err;
}

TEST(KxtoolCopies, PlotAndReportLeaveCopiesOut) {
  const Archive x;
  const std::string plain = x.dir.file("plain.svg"), copied = x.dir.file("copied.svg"), kept = x.dir.file("kept.svg");
  ASSERT_EQ(run_kxtool(x.dir, {"plot", "-o", plain, x.a, x.next}).status, 0);
  const ProgramRun plot = run_kxtool(x.dir, {"plot", "-o", copied, x.a, x.b, x.old, x.next});
  EXPECT_EQ(plot.status, 0);
  EXPECT_EQ(plot.err, x.copy_line(x.b, x.a) + x.beginning_line(x.old, x.a));
  EXPECT_EQ(testing::read_file(copied), testing::read_file(plain));
  ASSERT_EQ(run_kxtool(x.dir, {"plot", "--keep-copies", "-o", kept, x.a, x.b, x.next}).status, 0);
  EXPECT_NE(testing::read_file(kept), testing::read_file(plain));

  const std::string one = x.dir.file("one"), two = x.dir.file("two");
  ASSERT_EQ(run_kxtool(x.dir, {"report", "-o", one, x.a, x.next}).status, 0);
  const ProgramRun report = run_kxtool(x.dir, {"report", "-o", two, x.old, x.a, x.next, x.b});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.err, x.beginning_line(x.old, x.a) + x.copy_line(x.b, x.a));
  // The same site, file for file, but for the index's findings, which name
  // the copies as check does.
  const std::string index = testing::read_file(two + "/index.html");
  EXPECT_NE(index.find("same content"), std::string::npos);
  EXPECT_NE(index.find("same beginning"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(one)) {
    if (entry.path().filename() == "index.html") continue;
    EXPECT_EQ(testing::read_file((std::filesystem::path(two) / entry.path().filename()).string()),
              testing::read_file(entry.path().string()))
        << entry.path().filename();
  }
  const std::string three = x.dir.file("three");
  const ProgramRun keeping = run_kxtool(x.dir, {"report", "--keep-copies", "-o", three, x.a, x.next, x.b});
  EXPECT_EQ(keeping.err, "");
  EXPECT_NE(testing::read_file(three + "/index.html"), testing::read_file(one + "/index.html"));
}

TEST(KxtoolCopies, DumpAndCheckReadEveryLogAndNameTheCopies) {
  const Archive x;
  const ProgramRun dump = run_kxtool(x.dir, {"dump", x.a, x.b, x.old});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(testing::count_lines(dump.out), 1 + 1440 + 1440 + 300);
  EXPECT_EQ(dump.err, x.copy_line(x.b, x.a, "dumped as well") + x.beginning_line(x.old, x.a, "dumped as well"));

  const ProgramRun check = run_kxtool(x.dir, {"check", "-q", x.old, x.a, x.b});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("same content: " + x.b + " is a copy of " + x.a + ", the same 100800 bytes, counted once\n"),
            std::string::npos)
      << check.out;
  // Each record counted once: the copy and the early copy left out.
  EXPECT_NE(
      check.out.find("totals: 3 logs, 1,440 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals, "
                     "2 copies left out\n"),
      std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("same beginning: " + x.old + " holds the first 21000 bytes of " + x.a +
                           ", up to a record's end\n"),
            std::string::npos)
      << check.out;
  const ProgramRun ndjson = run_kxtool(x.dir, {"check", "-q", "--format", "ndjson", x.old, x.a});
  EXPECT_NE(
      ndjson.out.find("{\"kind\":\"same_beginning\",\"logs\":[\"" + x.a + "\",\"" + x.old + "\"],\"bytes\":21000}\n"),
      std::string::npos)
      << ndjson.out;
}

// `cp day.kx "day (copy).kx"`, the copy given first as a glob gives it:
// every command names the copy, the one modified later, as the copy, and
// check's totals count its records once.
TEST(KxtoolCopies, TheLogModifiedLaterIsTheCopyWhicheverComesFirst) {
  TempDir dir;
  const std::string day = dir.file("day.kx"), copy = dir.file("day (copy).kx");
  testing::write_file(day, minutes(705801600, 1440, 1));
  testing::write_file(copy, minutes(705801600, 1440, 1));
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(day) + std::chrono::seconds(60));
  const std::string named = copy + ": a copy of " + day;
  const struct {
    std::vector<std::string> args;
    std::string out;  // found in standard output; empty: none looked for
    std::string err;
  } cases[] = {
      {{"sum", copy, day}, "", "kxtool: " + named + ", counted once\n"},
      {{"sum", day, copy}, "", "kxtool: " + named + ", counted once\n"},
      {{"dump", copy, day}, "", "kxtool: " + named + ", dumped as well\n"},
      {{"check", "-q", copy, day},
       "same content: " + copy + " is a copy of " + day +
           ", the same 100800 bytes, counted once\n"
           "totals: 2 logs, 1,440 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals, 1 copy left "
           "out\n",
       ""},
      {{"check", "-q", "--format", "ndjson", copy, day},
       "{\"kind\":\"same_content\",\"logs\":[\"" + day + "\",\"" + copy + "\"],\"copy\":\"" + copy + "\",",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProgramRun run = run_kxtool(dir, c.args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  }
  // report's findings name the copy as check does, never as a beginning.
  const std::string site = dir.file("site");
  const ProgramRun report = run_kxtool(dir, {"report", "-o", site, copy, day});
  EXPECT_EQ(report.err, "kxtool: " + named + ", counted once\n");
  const std::string index = testing::read_file(site + "/index.html");
  EXPECT_NE(index.find(" is a copy of "), std::string::npos);
  EXPECT_EQ(index.find("same beginning"), std::string::npos);
  // The original's records are the ones counted: its name on sum's row.
  const ProgramRun by_log = run_kxtool(dir, {"sum", "--by", "log", copy, day});
  EXPECT_EQ(testing::count_lines(by_log.out), 2) << by_log.out;
  EXPECT_NE(by_log.out.find(day + ","), std::string::npos) << by_log.out;
}

}  // namespace
}  // namespace airtally
