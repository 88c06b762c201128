// The import driver on an archive of its own: a log added, grown, replaced
// and left unchanged; a record cut at the end of a followed log waited for;
// copies and early copies held and released; and a copy judged again once
// its holder is replaced.
#include "store/log_importer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "log_builder.h"
#include "temp_dir.h"

namespace airtally::store {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::TempDir;

// `count` records a minute apart from `start`, their counters from `seed`.
Bytes minutes(LogTime start, int count, std::uint32_t seed) {
  LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    for (std::size_t k = 0; k < counter_count; ++k)
      c.values[k] = seed * 10000 + static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(k);
    b.record(start + 60 * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

Bytes first_bytes(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// An archive in a folder of its own, with the importer that writes it and
// the logs beside it.
struct Archive {
  TempDir dir;
  std::string path = dir.file("archive.db");
  ArchiveDb db;
  std::unique_ptr<LogImporter> importer;

  Archive() {
    EXPECT_FALSE(db.open(path).failed());
    importer = std::make_unique<LogImporter>(db, true, false);
  }

  std::string log(const std::string& name, const Bytes& bytes) const {
    std::string file = dir.file(name);
    testing::write_file(file, bytes);
    return file;
  }

  LogImport import(const std::string& name, bool wait_for_tail = false) {
    LogCheck check;
    LogImport done = importer->import(name, check, wait_for_tail);
    EXPECT_FALSE(done.error.failed()) << done.error.reason;
    return done;
  }

  // The number that `sql` gives, read on a connection of its own.
  std::int64_t number(const std::string& sql) const {
    sqlite3* reader = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
      sqlite3_finalize(statement);
    }
    sqlite3_close(reader);
    return value;
  }
  std::int64_t rows() const { return number("SELECT count(*) FROM records"); }
};

TEST(LogImporter, AddsGrowsReplacesAndLeavesUnchanged) {
  Archive archive;
  const Bytes day = minutes(705801600, 8, 1);
  const std::string log = archive.log("day.kx", first_bytes(day, 5 * whole_record_size));
  struct Step {
    Bytes bytes;
    LogChange change;
    std::uint64_t before, records;
  };
  const Step steps[] = {
      {first_bytes(day, 5 * whole_record_size), LogChange::added, 0, 5},
      {day, LogChange::grown, 5, 8},
      {day, LogChange::unchanged, 8, 8},
      {minutes(705888000, 3, 2), LogChange::replaced, 8, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.records);
    testing::write_file(log, step.bytes);
    const LogImport done = archive.import(log);
    EXPECT_EQ(done.change, step.change);
    EXPECT_EQ(done.before, step.before);
    EXPECT_EQ(done.records, step.records);
    EXPECT_EQ(archive.rows(), static_cast<std::int64_t>(step.records));
  }
}

TEST(LogImporter, ARecordCutAtTheEndOfAFollowedLogIsWaitedFor) {
  Archive archive;
  const Bytes day = minutes(705801600, 3, 1);
  const std::string log = archive.log("day.kx", first_bytes(day, 2 * whole_record_size + 30));
  const LogImport waiting = archive.import(log, true);
  EXPECT_EQ(waiting.cut_at, std::optional<std::uint64_t>(2 * whole_record_size));
  EXPECT_EQ(waiting.records, 2u);
  EXPECT_EQ(archive.number("SELECT problems FROM logs"), 0);
  // Its bytes come: the record is added and nothing was damage.
  testing::write_file(log, day);
  const LogImport whole = archive.import(log, true);
  EXPECT_FALSE(whole.cut_at);
  EXPECT_EQ(whole.change, LogChange::grown);
  EXPECT_EQ(archive.rows(), 3);
  // Without waiting, a cut tail is damage, as a log read once has it.
  testing::write_file(log, first_bytes(day, 2 * whole_record_size + 30));
  const LogImport cut = archive.import(log);
  EXPECT_FALSE(cut.cut_at);
  EXPECT_EQ(archive.number("SELECT problems FROM logs"), 1);
  EXPECT_EQ(archive.rows(), 2);
}

TEST(LogImporter, EarlyCopiesAreHeldAndReleasedWithNoRecordLost) {
  Archive archive;
  const Bytes day = minutes(705801600, 20, 1);
  const std::string old = archive.log("old.kx", first_bytes(day, 12 * whole_record_size));
  const std::string full = archive.log("a.kx", day);
  EXPECT_EQ(archive.import(old).change, LogChange::added);
  const LogImport holder = archive.import(full);
  EXPECT_EQ(holder.held, std::vector<std::string>{old});
  EXPECT_EQ(archive.rows(), 20);
  // Given again, the early copy is still the beginning of its holder.
  const LogImport again = archive.import(old);
  EXPECT_EQ(again.change, LogChange::beginning);
  EXPECT_EQ(again.holder, full);
  // Its holder now holds another day: the early copy's records are back.
  testing::write_file(full, minutes(705888000, 20, 2));
  const LogImport replaced = archive.import(full);
  EXPECT_EQ(replaced.change, LogChange::replaced);
  EXPECT_EQ(replaced.released, std::vector<std::string>{old});
  EXPECT_EQ(archive.rows(), 32);
}

TEST(LogImporter, ACopyIsJudgedAgainOnceItsHolderIsReplaced) {
  Archive archive;
  const Bytes day = minutes(705801600, 10, 1);
  const std::string current = archive.log("current.kx", day), rotated = archive.log("current.kx.1", day);
  EXPECT_EQ(archive.import(current).change, LogChange::added);
  const LogImport copy = archive.import(rotated);
  EXPECT_EQ(copy.change, LogChange::copy);
  EXPECT_EQ(copy.holder, current);
  // The holder only grows: the copy is still its beginning.
  testing::write_file(current, minutes(705801600, 12, 1));
  EXPECT_EQ(archive.import(current).change, LogChange::grown);
  EXPECT_TRUE(archive.importer->take_judged_again().empty());
  // Replaced by the next day: the copy is given back, once.
  testing::write_file(current, minutes(705888000, 4, 2));
  EXPECT_EQ(archive.import(current).change, LogChange::replaced);
  EXPECT_EQ(archive.importer->take_judged_again(), std::vector<std::string>{rotated});
  EXPECT_TRUE(archive.importer->take_judged_again().empty());
  EXPECT_EQ(archive.import(rotated).change, LogChange::added);
  EXPECT_EQ(archive.rows(), 14);
}

}  // namespace
}  // namespace airtally::store
