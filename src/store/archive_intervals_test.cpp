// The intervals between the archive's records as the figures it keeps per
// log add them up, held to the plain count over every record: on random
// logs (some of one record, some damaged, stepping back or standing still)
// added, grown in several steps, replaced, given twice and given as early
// copies, with early copies counted once or kept; and after an archive
// made before the figures is brought up to date. The figures alone give
// the run's interval, and a crafted width is refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "store/archive_sums.h"
#include "store/log_importer.h"
#include "temp_dir.h"

namespace airtally::store {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::TempDir;

// `count` records from `start`, in runs of one interval (now and then none,
// a step back or a gap past a week), with a burst of damage here and there.
Bytes random_records(std::mt19937& random, LogTime start, int count) {
  static constexpr LogTime steps[] = {0, 1, 30, 37, 60, 61, 120, 300, 900, 3600, 86400, 700000};
  LogBuilder b;
  LogTime t = start;
  for (int i = 0; i < count;) {
    const LogTime step = steps[random() % std::size(steps)];
    for (int run = 1 + static_cast<int>(random() % 30); run > 0 && i < count; --run, ++i) {
      CounterBlock c;
      c.values[0] = static_cast<std::uint32_t>(random());
      b.record(t, c);
      t = random() % 40 == 0 ? t - static_cast<LogTime>(random() % 5000) : t + step;
      if (random() % 400 == 0) b.raw(Bytes(1 + random() % 90, static_cast<std::uint8_t>(random())));
    }
  }
  return b.bytes;
}

// The figures of the records' intervals, both ways, with and without the
// early copies counted as logs of their own; the plain count as the reason
// of a failure.
void expect_figures_of_records(const std::string& path, const std::string& step) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(step + (keep ? ", early copies kept" : ""));
    ArchiveSums archive;
    ASSERT_FALSE(archive.open(path, keep).failed());
    IntervalHistogram kept, plain;
    ASSERT_FALSE(archive.run_intervals(kept).failed());
    ASSERT_FALSE(archive.run_intervals_from_records(plain).failed());
    EXPECT_EQ(kept.figures().counts, plain.figures().counts);
    EXPECT_EQ(kept.figures().seconds, plain.figures().seconds);
    std::uint32_t usual = 0;
    ASSERT_FALSE(archive.run_interval(usual).failed());
    EXPECT_EQ(usual, plain.usual());
  }
}

// The number that `sql` gives (or runs it), on a connection of its own.
std::string ask(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

TEST(ArchiveIntervals, TheFiguresKeptAddUpToTheIntervalsOfEveryRecord) {
  std::uint64_t held = 0, copies = 0, grown = 0, replaced = 0, single = 0;
  for (unsigned trial = 1; trial <= 12; ++trial) {
    SCOPED_TRACE(trial);
    std::mt19937 random(trial);
    TempDir dir;
    const std::string path = dir.file("archive.db");
    std::vector<std::string> logs;  // the files made, each as it is now
    std::vector<Bytes> bytes;
    {
      ArchiveDb db;
      ASSERT_FALSE(db.open(path).failed());
      LogImporter importer(db, true, false);
      for (int step = 0; step < 16; ++step) {
        const auto what = static_cast<unsigned>(logs.empty() ? 0 : random() % 6);
        std::size_t log = logs.empty() ? 0 : random() % logs.size();
        const auto start = static_cast<LogTime>(705801600 + random() % 1000000);
        if (what == 0 || what == 1) {  // a new log, now and then of one record
          const bool one = random() % 4 == 0;
          logs.push_back(dir.file("log" + std::to_string(logs.size()) + ".kx"));
          bytes.push_back(random_records(random, start, one ? 1 : 1 + static_cast<int>(random() % 400)));
          log = logs.size() - 1;
          single += one;
        } else if (what == 2) {  // grown
          const Bytes more = random_records(random, start, 1 + static_cast<int>(random() % 200));
          bytes[log].insert(bytes[log].end(), more.begin(), more.end());
          ++grown;
        } else if (what == 3) {  // replaced by other records
          bytes[log] = random_records(random, start, 1 + static_cast<int>(random() % 300));
          ++replaced;
        } else if (what == 4) {  // a copy of it or its early copy (its first whole records), given after it
          const std::size_t records = bytes[log].size() / whole_record_size;
          const std::size_t size =
              random() % 3 != 0 && records > 1 ? (1 + random() % (records - 1)) * whole_record_size : bytes[log].size();
          logs.push_back(dir.file((random() % 2 == 0 ? "a" : "z") + std::to_string(logs.size()) + ".kx"));
          bytes.push_back(Bytes(bytes[log].begin(), bytes[log].begin() + static_cast<long>(size)));
          log = logs.size() - 1;
          ++copies;
        } else {  // a new log given after its early copy, which it holds from then on
          const Bytes all = random_records(random, start, 2 + static_cast<int>(random() % 300));
          const std::size_t size = (1 + random() % (all.size() / whole_record_size - 1)) * whole_record_size;
          const std::string early = dir.file("early" + std::to_string(logs.size()) + ".kx");
          testing::write_file(early, Bytes(all.begin(), all.begin() + static_cast<long>(size)));
          LogCheck check;
          ASSERT_FALSE(importer.import(early, check).error.failed());
          logs.push_back(dir.file("log" + std::to_string(logs.size()) + ".kx"));
          bytes.push_back(all);
          log = logs.size() - 1;
        }
        testing::write_file(logs[log], bytes[log]);
        LogCheck check;
        const LogImport done = importer.import(logs[log], check);
        ASSERT_FALSE(done.error.failed()) << done.error.reason;
        expect_figures_of_records(path, "step " + std::to_string(step));
      }
    }
    held += std::stoull(ask(path, "SELECT count(*) FROM logs WHERE held_by IS NOT NULL"));

    // As a kxtool made before the figures left it: read from the records
    // alone, then given the figures once it is opened to be written.
    for (const char* column : {"order_first", "order_last", "first_interval", "last_interval", "set_back"})
      ASSERT_EQ(ask(path, std::string("ALTER TABLE logs DROP COLUMN ") + column), "");
    for (const char* column : {"detailed", "length", "body_size", "left_over", "to_end", "record_time", "previous_time",
                               "shared", "next_time", "has_previous", "interval"})
      ASSERT_EQ(ask(path, std::string("ALTER TABLE problems DROP COLUMN ") + column), "");
    ASSERT_EQ(ask(path, "DROP TABLE log_quarters"), "");
    ASSERT_EQ(ask(path, "DROP TABLE left_out"), "");
    ASSERT_EQ(ask(path, "DROP TABLE log_intervals"), "");
    ASSERT_EQ(ask(path, "ALTER TABLE log_hours DROP COLUMN covered"), "");
    ASSERT_EQ(ask(path, "PRAGMA user_version = 5"), "");
    expect_figures_of_records(path, "before the figures");
    {
      ArchiveDb db;
      const ArchiveError opened = db.open(path);
      ASSERT_FALSE(opened.failed()) << opened.reason;
    }
    EXPECT_EQ(ask(path, "PRAGMA user_version"), "9");
    expect_figures_of_records(path, "brought up to date");
  }
  // What the logs were made to show came about.
  EXPECT_GT(held, 0u);
  EXPECT_GT(copies, 0u);
  EXPECT_GT(grown, 0u);
  EXPECT_GT(replaced, 0u);
  EXPECT_GT(single, 0u);
}

// The run's interval is the figures' alone, the records not read: it
// stands with the rows gone; and a crafted archive's figures at a width
// that is none of the ladder's are refused, not counted somewhere.
TEST(ArchiveIntervals, TheRunsIntervalIsReadFromTheFiguresAlone) {
  const struct {
    const char* change;
    std::uint32_t usual;
    const char* reason;
  } cases[] = {
      {"DELETE FROM records", 60, ""},
      {"UPDATE log_intervals SET width = 61", 0, "is damaged: a log's intervals are counted at a width of no bucket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir dir;
    const std::string path = dir.file("archive.db"), log = dir.file("a.kx");
    testing::write_file(log, LogBuilder().record(705801600).record(705801660).record(705801720).bytes);
    {
      ArchiveDb db;
      ASSERT_FALSE(db.open(path).failed());
      LogImporter importer(db, false, false);
      LogCheck check;
      ASSERT_FALSE(importer.import(log, check).error.failed());
    }
    ASSERT_EQ(ask(path, "SELECT width || ' ' || intervals || ' ' || seconds FROM log_intervals"), "60 2 120");
    ASSERT_EQ(ask(path, c.change), "");
    ArchiveSums archive;
    ASSERT_FALSE(archive.open(path, false).failed());
    std::uint32_t usual = 0;
    EXPECT_EQ(archive.run_interval(usual).reason, c.reason);
    EXPECT_EQ(usual, c.usual);
  }
}

}  // namespace
}  // namespace airtally::store
