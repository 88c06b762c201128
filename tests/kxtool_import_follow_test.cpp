// kxtool import --follow end to end, the archive read with the sqlite3
// program while kxtool runs: records appended to a log reach the archive
// within 2 s, a record still being written waits for its bytes, a new log
// in a followed folder is imported, SIGTERM ends it cleanly, and a kill
// -9 loses nothing committed. Each case runs through inotify and through
// the look every half second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "archive_queries.h"
#include "follow_run.h"
#include "log_builder.h"

namespace airtally {
namespace {

using namespace std::chrono_literals;
using testing::append_bytes;
using testing::Bytes;
using testing::FollowRun;
using testing::query;
using testing::run_kxtool;
using testing::slice;
using testing::TempDir;
using testing::within;

// `count` records a minute apart from `start`, their counters from `seed`.
Bytes minute_log(int count, unsigned seed, LogTime start = 705801600) {
  std::mt19937 rng(seed);
  testing::LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::uint32_t& value : c.values) value = static_cast<std::uint32_t>(rng() % 5000);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

constexpr std::size_t whole = whole_record_size;

// What the archive holds of the log `name`: "records|problems|size", or
// nothing while it holds no such log.
std::string stored(const std::string& db, const std::string& name) {
  return query(db, "SELECT records || '|' || problems || '|' || size FROM logs WHERE name = '" + name + "'");
}

// Every row of the archive's dump view, and its logs' counts, for
// comparing an archive that was followed with one imported at the end.
std::string archive_text(const std::string& db) {
  return query(db, "SELECT * FROM dump ORDER BY log, offset") +
         query(db, "SELECT name, records, problems, size, fingerprint FROM logs ORDER BY name") +
         query(db, "SELECT l.name, p.* FROM problems p JOIN logs l USING (log_id) ORDER BY l.name, p.offset");
}

// The archive that the import without --follow makes of `logs` as they are.
std::string imported_once(const TempDir& dir, const std::vector<std::string>& logs) {
  const std::string db = dir.file("once.db");
  std::filesystem::remove(db);
  std::vector<std::string> args = {"import", db};
  args.insert(args.end(), logs.begin(), logs.end());
  EXPECT_EQ(run_kxtool(dir, args).status, 0);
  return archive_text(db);
}

class ImportFollow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_IMPORT();
    KX_REQUIRE_COMMAND("sqlite3");
  }
  bool poll() const { return GetParam(); }
};

TEST_P(ImportFollow, AppendedRecordsReachTheArchiveWithinTwoSeconds) {
  TempDir dir;
  const std::string log = dir.file("day.kx"), db = dir.file("a.db");
  const Bytes bytes = minute_log(12, 1);
  append_bytes(log, slice(bytes, 0, 3 * whole));
  FollowRun run(dir, {"import", "--follow", db, log}, poll());
  ASSERT_TRUE(within(3s, [&] { return stored(db, log) == "3|0|210\n"; })) << run.err();
  // One record, then several in one write, then one a record at a time.
  for (const auto& [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{{3, 4}, {4, 9}, {9, 10}, {10, 12}}) {
    append_bytes(log, slice(bytes, from * whole, to * whole));
    const std::string want = std::to_string(to) + "|0|" + std::to_string(to * whole) + "\n";
    EXPECT_TRUE(within(2s, [&] { return stored(db, log) == want; })) << "records to " << to << ": " << stored(db, log);
  }
  EXPECT_EQ(run.stop(SIGTERM), 0);
  EXPECT_NE(run.err().find("kxtool: stopped following on SIGTERM"), std::string::npos) << run.err();
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(archive_text(db), imported_once(dir, {log}));
  // Each batch told as the import tells a log that grew.
  EXPECT_NE(run.out().find(log + ": added 5 records, 9 in all\n"), std::string::npos) << run.out();
}

TEST_P(ImportFollow, RecordCutAtTheEndWaitsForItsBytes) {
  TempDir dir;
  const std::string log = dir.file("day.kx"), db = dir.file("a.db");
  const Bytes bytes = minute_log(4, 2);
  append_bytes(log, slice(bytes, 0, 2 * whole + 30));
  FollowRun run(dir, {"import", "--follow", db, log}, poll());
  // Imported as far as the cut record, which is not taken for damage.
  ASSERT_TRUE(within(3s, [&] { return stored(db, log) == "2|0|140\n"; })) << run.err() << stored(db, log);
  std::this_thread::sleep_for(1200ms);  // more than a look's period: still waiting
  EXPECT_EQ(stored(db, log), "2|0|140\n");
  EXPECT_EQ(query(db, "SELECT count(*) FROM problems"), "0\n");
  append_bytes(log, slice(bytes, 2 * whole + 30, 3 * whole + 20));
  EXPECT_TRUE(within(2s, [&] { return stored(db, log) == "3|0|210\n"; })) << stored(db, log);
  // At the end of the follow, a cut tail is what the import without
  // --follow makes of it.
  EXPECT_EQ(run.stop(SIGINT), 0);
  EXPECT_NE(run.err().find("stopped following on SIGINT"), std::string::npos) << run.err();
  EXPECT_EQ(stored(db, log), "3|1|230\n");
  EXPECT_EQ(archive_text(db), imported_once(dir, {log}));
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
}

TEST_P(ImportFollow, NewRegularLogsInAFolderAreImported) {
  TempDir dir;
  const std::string folder = dir.file("logs"), db = dir.file("a.db");
  std::filesystem::create_directories(folder + "/inner");
  const Bytes first = minute_log(3, 3), second = minute_log(5, 4);
  append_bytes(folder + "/day1.kx", first);
  append_bytes(folder + "/notes.txt", Bytes{'a', ' ', 'n', 'o', 't', 'e', '\n'});
  append_bytes(dir.file("outside.kx"), minute_log(4, 8));
  FollowRun run(dir, {"import", "--follow", db, folder}, poll());
  ASSERT_TRUE(within(3s, [&] { return stored(db, folder + "/day1.kx") == "3|0|210\n"; })) << run.err();
  // The next day's log, a log under a name that a terminal would act on,
  // and what is not a regular file directly in the folder: a link out of
  // it, a log in a folder inside it.
  append_bytes(folder + "/day2.kx", second);
  const std::string odd = folder + "/odd\n\x1b[31mname.kx";
  append_bytes(odd, minute_log(2, 9));
  std::filesystem::create_symlink(dir.file("outside.kx"), folder + "/link.kx");
  append_bytes(folder + "/inner/deep.kx", minute_log(4, 10));
  EXPECT_TRUE(within(2s, [&] {
    return stored(db, folder + "/day2.kx") == "5|0|350\n" && query(db, "SELECT count(*) FROM logs") == "3\n";
  })) << query(db, "SELECT name FROM logs");
  EXPECT_EQ(run.stop(SIGTERM), 0);
  EXPECT_EQ(query(db,
                  "SELECT count(*) FROM logs WHERE name GLOB '*link*' OR name GLOB '*deep*' OR name GLOB "
                  "'*notes*'"),
            "0\n");
  EXPECT_EQ(archive_text(db), imported_once(dir, {folder + "/day1.kx", folder + "/day2.kx", odd}));
  // The name is told escaped, on one line.
  EXPECT_EQ(run.out().find('\x1b'), std::string::npos);
  EXPECT_NE(run.out().find("odd\\n"), std::string::npos) << run.out();
  EXPECT_EQ(run.err().find("not a KX log"), std::string::npos) << run.err();
}

// A followed folder's log rotated while the follower runs: the old day is
// first seen under its new name while the archive still holds it under
// the old one (a copy, not added), and then the old name is given a new
// day. The copy is judged again once its holder is replaced, so the
// archive ends as an import of the final files makes it.
TEST_P(ImportFollow, RotatedLogKeepsItsDay) {
  enum class Rotation { rename_and_create, copy_and_truncate };
  for (const Rotation rotation : {Rotation::rename_and_create, Rotation::copy_and_truncate}) {
    SCOPED_TRACE(rotation == Rotation::rename_and_create ? "rename and create" : "copy and truncate");
    TempDir dir;
    const std::string folder = dir.file("logs"), db = dir.file("a.db");
    const std::string current = folder + "/current.kx", rotated = folder + "/current.kx.1";
    std::filesystem::create_directories(folder);
    const Bytes day = minute_log(20, 21), next_day = minute_log(5, 22, 705801600 + 86400);
    append_bytes(current, day);
    FollowRun run(dir, {"import", "--follow", db, folder}, poll());
    ASSERT_TRUE(within(3s, [&] { return stored(db, current) == "20|0|1400\n"; })) << run.err();
    if (rotation == Rotation::rename_and_create)
      std::filesystem::rename(current, rotated);
    else
      append_bytes(rotated, day);
    std::string judged = rotated;
    judged += ": a copy of " + current + ", not added\n";
    ASSERT_TRUE(within(3s, [&] { return run.out().find(judged) != std::string::npos; })) << run.out();
    if (rotation == Rotation::copy_and_truncate) std::filesystem::resize_file(current, 0);
    append_bytes(current, next_day);
    EXPECT_TRUE(within(3s, [&] { return stored(db, current) == "5|0|350\n" && stored(db, rotated) == "20|0|1400\n"; }))
        << run.out() << query(db, "SELECT name, records FROM logs");
    EXPECT_EQ(run.stop(SIGTERM), 0);
    EXPECT_EQ(archive_text(db), imported_once(dir, {current, rotated}));
  }
}

// A name in the followed folder switched by rename, as fast as it goes,
// between a log and a link to a FIFO that no one writes: a look at the
// name and the open after it may see different files, and the open must
// not wait for a writer that never comes while another log grows.
TEST_P(ImportFollow, AFifoSwappedInDelaysNothing) {
  TempDir dir;
  const std::string folder = dir.file("logs"), db = dir.file("a.db");
  const std::string day = folder + "/day.kx", swapped = folder + "/swap.kx", fifo = dir.file("fifo");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  append_bytes(dir.file("log"), minute_log(3, 30));
  std::filesystem::create_symlink(fifo, dir.file("link"));
  const Bytes bytes = minute_log(60, 31);
  append_bytes(day, slice(bytes, 0, whole));
  FollowRun run(dir, {"import", "--follow", db, folder}, poll());
  ASSERT_TRUE(within(3s, [&] { return stored(db, day) == "1|0|70\n"; })) << run.err();
  std::atomic<bool> swapping = true;
  std::thread swapper([&] {
    for (int i = 0; swapping; ++i) {
      // A hard link keeps "log" in place for the next round.
      if (i % 2 == 0) {
        std::filesystem::create_hard_link(dir.file("log"), dir.file("log-next"));
        std::filesystem::rename(dir.file("log-next"), swapped);
      } else {
        std::filesystem::copy_symlink(dir.file("link"), dir.file("link-next"));
        std::filesystem::rename(dir.file("link-next"), swapped);
      }
    }
  });
  for (std::size_t i = 1; i < 60; ++i) {
    append_bytes(day, slice(bytes, i * whole, (i + 1) * whole));
    std::this_thread::sleep_for(30ms);
  }
  const bool all = within(3s, [&] { return stored(db, day) == "60|0|4200\n"; });
  swapping = false;
  swapper.join();
  // A writer lets an open that waits on the FIFO go, so that the run ends.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(all) << stored(db, day);
  EXPECT_EQ(run.stop(SIGTERM), 0) << run.err();
  EXPECT_EQ(run.err().find("cannot be opened"), std::string::npos) << run.err();
}

// Killed at a moment chosen at random while records go on arriving: every
// batch committed before is there, whole, and an import afterwards brings
// the archive to what an import of the whole log makes.
TEST_P(ImportFollow, KillNineLosesNothingCommitted) {
  TempDir dir;
  const std::string log = dir.file("day.kx"), db = dir.file("a.db");
  const Bytes bytes = minute_log(400, 5);
  std::mt19937 rng(poll() ? 11 : 12);
  append_bytes(log, slice(bytes, 0, whole));
  FollowRun run(dir, {"import", "--follow", db, log}, poll());
  ASSERT_TRUE(within(3s, [&] { return stored(db, log) == "1|0|70\n"; })) << run.err();
  std::size_t written = 1, committed = 1;
  for (int round = 0; round < 3; ++round) {
    const std::size_t more = written + 1 + rng() % 40;
    append_bytes(log, slice(bytes, written * whole, more * whole));
    written = more;
    ASSERT_TRUE(within(2s, [&] { return stored(db, log).starts_with(std::to_string(written) + "|"); }));
    committed = written;
  }
  // The kill lands somewhere in the next batches.
  for (int i = 0; i < 20 && written < 400; ++i) {
    const std::size_t more = std::min<std::size_t>(400, written + 1 + rng() % 30);
    append_bytes(log, slice(bytes, written * whole, more * whole));
    written = more;
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
  }
  EXPECT_EQ(run.stop(SIGKILL), 128 + SIGKILL);
  EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok\n");
  const std::string counts = query(db,
                                   "SELECT records, (SELECT count(*) FROM records), (SELECT max(offset) FROM "
                                   "records), (SELECT count(*) FROM problems) FROM logs");
  const std::size_t kept = std::stoul(counts);
  EXPECT_GE(kept, committed);
  EXPECT_EQ(counts,
            std::to_string(kept) + "|" + std::to_string(kept) + "|" + std::to_string((kept - 1) * whole) + "|0\n");
  ASSERT_EQ(run_kxtool(dir, {"import", db, log}).status, 0);
  EXPECT_EQ(archive_text(db), imported_once(dir, {log}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ImportFollow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "Polling" : "Inotify"; });

}  // namespace
}  // namespace airtally
