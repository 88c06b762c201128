// kxtool dump --follow end to end: rows of the records appended to a log
// as they arrive, a record cut at the end written once its bytes are
// there, a log truncated or replaced read again from its start, and the
// end on SIGTERM or SIGINT. Each case runs through inotify and through the
// look every half second.
#include <gtest/gtest.h>

#include <filesystem>

#include "follow_run.h"
#include "log_builder.h"

namespace airtally {
namespace {

using namespace std::chrono_literals;
using testing::append_bytes;
using testing::Bytes;
using testing::FollowRun;
using testing::lines_of;
using testing::run_kxtool;
using testing::slice;
using testing::TempDir;
using testing::within;

constexpr std::size_t whole = whole_record_size;

Bytes minute_log(int count, LogTime start = 705801600) {
  testing::LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::size_t k = 0; k < c.values.size(); ++k)
      c.values[k] = static_cast<std::uint32_t>(i * 7) + static_cast<std::uint32_t>(k);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// The lines dump writes of `log` as it is, without --follow.
std::vector<std::string> dumped(const TempDir& dir, const std::string& log, const std::string& format = "csv") {
  const testing::ProgramRun run = run_kxtool(dir, {"dump", "--format", format, log});
  EXPECT_EQ(run.status, 0) << run.err;
  return lines_of(run.out);
}

class DumpFollow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe follows no log";
  }
  bool poll() const { return GetParam(); }
};

TEST_P(DumpFollow, RowsOfAppendedRecordsAsTheyArrive) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  const Bytes bytes = minute_log(8);
  append_bytes(log, slice(bytes, 0, 2 * whole));
  for (const char* format : {"csv", "ndjson"}) {
    SCOPED_TRACE(format);
    std::filesystem::resize_file(log, 2 * whole);
    FollowRun run(dir, {"dump", "--follow", "--format", format, log}, poll());
    const std::size_t header = std::string(format) == "csv" ? 1 : 0;
    ASSERT_TRUE(within(3s, [&] { return lines_of(run.out()).size() == header + 2; })) << run.err();
    // A record cut at the end is waited for, not written or told as damage.
    append_bytes(log, slice(bytes, 2 * whole, 3 * whole + 25));
    EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == header + 3; })) << run.out();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(lines_of(run.out()).size(), header + 3);
    append_bytes(log, slice(bytes, 3 * whole + 25, 8 * whole));
    EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == header + 8; })) << run.out();
    EXPECT_EQ(run.stop(SIGTERM), 0);
    EXPECT_EQ(run.err(), "kxtool: stopped following on SIGTERM\n");
    EXPECT_EQ(lines_of(run.out()), dumped(dir, log, format));
  }
}

TEST_P(DumpFollow, TruncatedOrReplacedLogIsReadAgainFromItsStart) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  const Bytes before = minute_log(4), after = minute_log(3, 705888000);
  append_bytes(log, before);
  FollowRun run(dir, {"dump", "--follow", log}, poll());
  ASSERT_TRUE(within(3s, [&] { return lines_of(run.out()).size() == 5; })) << run.err();
  // Truncated, then written again.
  std::filesystem::resize_file(log, 0);
  std::this_thread::sleep_for(poll() ? 700ms : 200ms);
  append_bytes(log, slice(after, 0, whole));
  EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == 6; })) << run.out() << run.err();
  // Replaced by another file under its name.
  const std::string next = dir.file("next.kx");
  append_bytes(next, after);
  std::filesystem::rename(next, log);
  EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == 9; })) << run.out() << run.err();
  EXPECT_EQ(run.stop(SIGINT), 0);
  // The rows of the first log, of the record written after the truncation,
  // and of the log that replaced it, each as dump gives it.
  std::vector<std::string> want = dumped(dir, log);
  const std::vector<std::string> replaced = want;
  std::filesystem::remove(log);
  append_bytes(log, before);
  const std::vector<std::string> first = dumped(dir, log);
  want.insert(want.begin() + 1, replaced[1]);
  want.insert(want.begin() + 1, first.begin() + 1, first.end());
  EXPECT_EQ(lines_of(run.out()), want);
  EXPECT_EQ(run.err(), "kxtool: " + log + " was truncated: read again from its start\nkxtool: " + log +
                           " was replaced by another file: read again from its start\nkxtool: stopped following "
                           "on SIGINT\n");
}

// Truncated to fewer bytes than were read, but not to none: read again
// from its start, so that a record written after the cut is shown.
TEST_P(DumpFollow, LogTruncatedBelowWhatWasReadIsReadAgain) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  const Bytes bytes = minute_log(20), next = minute_log(1, 705888000);
  append_bytes(log, bytes);
  FollowRun run(dir, {"dump", "--follow", log}, poll());
  ASSERT_TRUE(within(3s, [&] { return lines_of(run.out()).size() == 21; })) << run.err();
  std::filesystem::resize_file(log, 10 * whole);
  std::this_thread::sleep_for(poll() ? 700ms : 200ms);
  append_bytes(log, next);
  EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == 32; })) << run.out() << run.err();
  EXPECT_EQ(run.stop(SIGTERM), 0);
  EXPECT_EQ(run.err(),
            "kxtool: " + log + " was truncated: read again from its start\nkxtool: stopped following on SIGTERM\n");
  const std::vector<std::string> now = dumped(dir, log), shown = lines_of(run.out());
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 21, shown.end()),
            std::vector<std::string>(now.begin() + 1, now.end()));
}

// A log renamed away (rotated) while followed is still the file read: a
// record appended to it under its new name is shown, and nothing is said
// of a replacement while no other file has its old name.
TEST_P(DumpFollow, LogRenamedAwayIsStillFollowed) {
  TempDir dir;
  const std::string log = dir.file("day.kx"), rotated = dir.file("day.kx.1");
  const Bytes bytes = minute_log(3);
  append_bytes(log, slice(bytes, 0, 2 * whole));
  FollowRun run(dir, {"dump", "--follow", log}, poll());
  ASSERT_TRUE(within(3s, [&] { return lines_of(run.out()).size() == 3; })) << run.err();
  std::filesystem::rename(log, rotated);
  std::this_thread::sleep_for(poll() ? 700ms : 200ms);
  append_bytes(rotated, slice(bytes, 2 * whole, 3 * whole));
  EXPECT_TRUE(within(2s, [&] { return lines_of(run.out()).size() == 4; })) << run.out() << run.err();
  EXPECT_EQ(run.stop(SIGTERM), 0);
  EXPECT_EQ(run.err(), "kxtool: stopped following on SIGTERM\n");
  // The rows name the log as it was given.
  std::vector<std::string> want = dumped(dir, rotated);
  for (std::string& line : want)
    if (line.starts_with(rotated + ",")) line.replace(0, rotated.size(), log);
  EXPECT_EQ(lines_of(run.out()), want);
}

// A cut tail still there when the follow ends is told as dump tells it.
TEST_P(DumpFollow, CutTailAtTheEndIsToldAsDumpTellsIt) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  append_bytes(log, slice(minute_log(3), 0, 2 * whole + 10));
  FollowRun run(dir, {"dump", "--follow", log}, poll());
  ASSERT_TRUE(within(3s, [&] { return lines_of(run.out()).size() == 3; })) << run.err();
  EXPECT_EQ(run.stop(SIGTERM), 0);
  const testing::ProgramRun plain = run_kxtool(dir, {"dump", log});
  EXPECT_EQ(run.out(), plain.out);
  EXPECT_EQ(run.err(), "kxtool: stopped following on SIGTERM\n" + plain.err);
}

INSTANTIATE_TEST_SUITE_P(Ways, DumpFollow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "Polling" : "Inotify"; });

// --follow follows one log that is a file; kxtool.exe follows none.
TEST(DumpFollowUsage, OneLogThatIsAFile) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  append_bytes(log, minute_log(1));
  std::vector<std::vector<std::string>> refused = {{"dump", "--follow", log, log}, {"dump", "--follow", "-"}};
  if (testing::kxtool_exe() != nullptr) refused.push_back({"dump", "--follow", log});
  for (const std::vector<std::string>& args : refused) {
    const testing::ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // refused before the header
    EXPECT_NE(run.err.find("--follow"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace airtally
