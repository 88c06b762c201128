// The archive's quarter-hour sums held to its records: on random logs
// added, grown, replaced and given as early copies, the quarters read from
// log_quarters equal those SQLite sums from the records, and every sum in
// a zone a part of an hour off UTC (India, Nepal, Newfoundland with its
// changes) equals the sum of every record, over ranges whose bounds cut
// quarter hours; an archive made before the quarters is summed from its
// records until an import brings it up to date.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "log_builder.h"
#include "store/archive_sum_query.h"
#include "store/archive_sums.h"
#include "store/log_importer.h"
#include "temp_dir.h"

namespace airtally::store {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::TempDir;

constexpr std::int64_t h = 3600;
constexpr LogTime first_time = 1710000000;  // 2024-03-09T16:00:00Z

// `count` records from `start`, in runs of one interval (now and then a
// step back or a gap), every counter random, with damage here and there.
Bytes random_records(std::mt19937& random, LogTime start, int count) {
  static constexpr LogTime steps[] = {1, 37, 60, 61, 300, 899, 900, 901, 3600, 5400};
  LogBuilder b;
  LogTime t = start;
  for (int i = 0; i < count;) {
    const LogTime step = steps[random() % std::size(steps)];
    for (int run = 1 + static_cast<int>(random() % 40); run > 0 && i < count; --run, ++i) {
      CounterBlock c;
      for (std::uint32_t& value : c.values) value = static_cast<std::uint32_t>(random() % 100000);
      b.record(t, c);
      t = random() % 50 == 0 ? t - static_cast<LogTime>(random() % 2000) : t + step;
      if (random() % 500 == 0) b.raw(Bytes(1 + random() % 90, static_cast<std::uint8_t>(random())));
    }
  }
  return b.bytes;
}

// Runs `sql` on a connection of its own; the first column of its first row.
std::string ask(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

// The zones whose periods cut UTC hours: a constant half hour, a change
// from half to three quarters of an hour, and summer time changes at
// half past the UTC hour.
const std::vector<TimeZone>& cutting_zones() {
  static const std::vector<TimeZone> zones = {
      TimeZone("Asia/Kolkata", {{0, 5 * h + 1800}}),
      TimeZone("Asia/Kathmandu", {{0, 5 * h + 1800}, {first_time + 3 * 86400 + 900, 5 * h + 2700}}),
      TimeZone("America/St_Johns",
               {{0, -3 * h - 1800}, {1710048600, -2 * h - 1800}, {first_time + 9 * 86400 + 1800, -3 * h - 1800}}),
  };
  return zones;
}

// A quarter hour's (or hour's) sums in a form two sources are compared in.
using Stretches = std::map<std::pair<std::size_t, std::int64_t>, std::vector<std::uint64_t>>;
HourSink into(Stretches& found) {
  return [&found](std::size_t log, std::int64_t start, const HourSums& sums) {
    std::vector<std::uint64_t>& at = found[{log, start}];
    at.resize(4 + counter_count);
    at[0] += sums.records;
    at[1] = at[1] == 0 ? sums.first : std::min<std::uint64_t>(at[1], sums.first);
    at[2] = std::max<std::uint64_t>(at[2], sums.last);
    at[3] += sums.covered.value_or(0);
    for (std::size_t i = 0; i < counter_count; ++i) at[4 + i] += sums.counters[i];
  };
}

// The rows of a sum, one line each, every figure in it.
std::string lines(const ArchiveSumRows& rows) {
  std::ostringstream out;
  const auto sums = [&](const CounterSums& s) {
    out << s.records;
    for (std::uint64_t c : s.counters) out << ' ' << c;
  };
  for (const PeriodRow& r : rows.periods) {
    out << r.bounds.start << '-' << r.bounds.end << ": ";
    sums(r.sums);
    out << " covered " << r.covered << " claimed " << r.claimed << '\n';
  }
  for (const ProfileRow& r : rows.slots) {
    out << "slot " << r.slot << " days " << r.days << ": ";
    sums(r.sums);
    out << " covered " << r.covered << " claimed " << r.claimed << '\n';
  }
  return out.str();
}

// A bound inside a quarter hour, at a random second of the logs' span.
std::uint64_t cutting_bound(std::mt19937& random) {
  std::uint64_t t = first_time - 3 * h + random() % (14 * 86400);
  if (t % 900 == 0) t += 1 + random() % 899;
  return t;
}

// Every zone's sums from the quarters equal those of every record, and the
// quarters read equal those summed from the records.
void expect_quarters_of_records(const std::string& path, std::mt19937& random, const std::string& step) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(step + (keep ? ", early copies kept" : ""));
    ArchiveSums archive;
    ASSERT_FALSE(archive.open(path, keep).failed());
    ASSERT_TRUE(archive.has_quarters());
    std::uint64_t from = cutting_bound(random), to = cutting_bound(random);
    if (to < from) std::swap(from, to);
    for (const bool covered : {false, true}) {
      archive.want_covered(covered);
      Stretches kept, plain;
      ASSERT_FALSE(archive.quarters(from, to, into(kept)).failed());
      ASSERT_FALSE(archive.quarters_from_records(from, to, into(plain)).failed());
      EXPECT_EQ(kept, plain) << "quarters of " << from << " to " << to;
    }
    // And a range from the archive's last record, whose quarter hour a
    // bound cuts, with none after it.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> held;
    ASSERT_FALSE(archive.record_span(held).failed());
    ASSERT_TRUE(held);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {0, std::uint64_t{1} << 32}, {from, to}, {from, from + 1800}, {held->second, held->second + 7200}};
    const std::vector<SumBy> bys = {Period::hour,  Period::day,          Period::week,
                                    Period::month, Profile::hour_of_day, Profile::weekday};
    for (const TimeZone& zone : cutting_zones())
      for (const SumBy& by : bys)
        for (const auto& [range_from, range_to] : ranges)
          for (const bool covered : {false, true}) {
            ArchiveSumQuery query;
            query.by = by;
            query.zone = &zone;
            query.from = range_from;
            query.to = range_to;
            query.covered = covered;
            query.keep_copies = keep;
            ArchiveSumRows quarters, records, chosen;
            ASSERT_FALSE(sum_archive_from(archive, query, SumSource::quarters, quarters).failed());
            ASSERT_FALSE(sum_archive_from(archive, query, SumSource::records, records).failed());
            ASSERT_FALSE(sum_archive(archive, query, chosen).failed());
            const std::string plain = lines(records);
            EXPECT_EQ(lines(quarters), plain)
                << zone.name() << " from " << range_from << " to " << range_to << (covered ? " covered" : "");
            EXPECT_EQ(lines(chosen), plain);
          }
  }
}

TEST(ArchiveQuarters, EveryZonesSumsFromTheQuartersAreThoseOfEveryRecord) {
  for (unsigned trial = 1; trial <= 4; ++trial) {
    SCOPED_TRACE(trial);
    std::mt19937 random(trial);
    TempDir dir;
    const std::string path = dir.file("archive.db");
    std::vector<std::string> logs;
    std::vector<Bytes> bytes;
    {
      ArchiveDb db;
      ASSERT_FALSE(db.open(path).failed());
      LogImporter importer(db, true, false);
      for (int step = 0; step < 8; ++step) {
        const auto what = static_cast<unsigned>(logs.empty() ? 0 : random() % 4);
        std::size_t log = logs.empty() ? 0 : random() % logs.size();
        const auto start = static_cast<LogTime>(first_time + random() % (10 * 86400));
        if (what == 0) {  // a new log
          logs.push_back(dir.file("log" + std::to_string(logs.size()) + ".kx"));
          bytes.push_back(random_records(random, start, 1 + static_cast<int>(random() % 600)));
          log = logs.size() - 1;
        } else if (what == 1) {  // grown, its records going on from its last
          const Bytes more = random_records(random, start, 1 + static_cast<int>(random() % 300));
          bytes[log].insert(bytes[log].end(), more.begin(), more.end());
        } else if (what == 2) {  // replaced by other records
          bytes[log] = random_records(random, start, 1 + static_cast<int>(random() % 400));
        } else {  // its early copy (its first whole records), given after it
          const std::size_t records = bytes[log].size() / whole_record_size;
          const std::size_t size = records > 1 ? (1 + random() % (records - 1)) * whole_record_size : bytes[log].size();
          logs.push_back(dir.file("early" + std::to_string(logs.size()) + ".kx"));
          bytes.push_back(Bytes(bytes[log].begin(), bytes[log].begin() + static_cast<long>(size)));
          log = logs.size() - 1;
        }
        testing::write_file(logs[log], bytes[log]);
        LogCheck check;
        const LogImport done = importer.import(logs[log], check);
        ASSERT_FALSE(done.error.failed()) << done.error.reason;
        expect_quarters_of_records(path, random, "step " + std::to_string(step));
      }
    }

    // As a kxtool made before the quarters left it: summed from the
    // records, then given the quarters once it is opened to be written.
    const std::string quarters = ask(path, "SELECT count(*) || ' ' || sum(records) FROM log_quarters");
    ASSERT_EQ(ask(path, "DROP TABLE log_quarters"), "");
    ASSERT_EQ(ask(path, "PRAGMA user_version = 8"), "");
    {
      ArchiveSums archive;
      ASSERT_FALSE(archive.open(path, false).failed());
      EXPECT_FALSE(archive.has_quarters());
      ArchiveSumQuery query;
      query.by = Period::day;
      query.zone = &cutting_zones()[0];
      query.covered = true;
      ArchiveSumRows old, records;
      ASSERT_FALSE(sum_archive(archive, query, old).failed());
      ASSERT_FALSE(sum_archive_from(archive, query, SumSource::records, records).failed());
      EXPECT_EQ(lines(old), lines(records));
    }
    {
      ArchiveDb db;
      const ArchiveError opened = db.open(path);
      ASSERT_FALSE(opened.failed()) << opened.reason;
    }
    EXPECT_EQ(ask(path, "PRAGMA user_version"), std::to_string(archive_schema_version));
    EXPECT_EQ(ask(path, "SELECT count(*) || ' ' || sum(records) FROM log_quarters"), quarters);
    expect_quarters_of_records(path, random, "brought up to date");
  }
}

// A crafted archive's quarter hours are refused, never summed: a view in
// the place of the table (which may be made never to end) and a quarter's
// times out of range.
TEST(ArchiveQuarters, ACraftedArchivesQuartersAreRefused) {
  const struct {
    const char* what;
    const char* sql;
    const char* opened;  // what opening the archive says; empty where it opens
    const char* summed;  // what the sum in Kolkata says
  } cases[] = {
      {"a recursive view of quarters",
       "DROP TABLE log_quarters; CREATE VIEW log_quarters AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
       "FROM n) SELECT 1 AS log_id, i * 900 AS quarter_start FROM n",
       "are not tables", ""},
      {"a quarter's times past any time", "UPDATE log_quarters SET first_time = 9e18, last_time = -5", "",
       "an hour's sums hold a time out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("archive.db"), log = dir.file("a.kx");
    std::mt19937 random(7);
    testing::write_file(log, random_records(random, first_time, 300));
    {
      ArchiveDb db;
      ASSERT_FALSE(db.open(path).failed());
      LogImporter importer(db, true, false);
      LogCheck check;
      ASSERT_FALSE(importer.import(log, check).error.failed());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ArchiveSums archive;
    const ArchiveError opened = archive.open(path, false);
    if (*c.opened != '\0') {
      EXPECT_NE(opened.reason.find(c.opened), std::string::npos) << opened.reason;
      continue;
    }
    ASSERT_FALSE(opened.failed()) << opened.reason;
    ArchiveSumQuery query;
    query.zone = &cutting_zones()[0];
    ArchiveSumRows rows;
    const ArchiveError summed = sum_archive(archive, query, rows);
    EXPECT_NE(summed.reason.find(c.summed), std::string::npos) << summed.reason;
  }
}

// Which zones the quarter hours serve: those whose every offset and change
// over the range lies on a quarter hour.
TEST(ArchiveQuarters, QuartersGoWholeOnlyWhereEveryOffsetAndChangeIsOnAQuarterHour) {
  constexpr std::int64_t change = 1711846800;  // 2024-03-31T01:00:00Z
  const TimeZone kathmandu("Kathmandu", {{0, 5 * h + 2700}});
  const TimeZone monrovia("Monrovia", {{0, -2670}});
  const TimeZone off_the_quarter("Off the quarter", {{0, h}, {change + 600, 2 * h}});
  const struct {
    const char* what;
    const TimeZone& zone;
    std::uint64_t from, to;
    bool whole;
  } cases[] = {
      {"three quarters of an hour off UTC", kathmandu, 0, std::uint64_t{1} << 32, true},
      {"44 min 30 s off UTC", monrovia, change, change + h, false},
      {"a change between quarter hours", off_the_quarter, change, change + h, false},
      {"a change between quarter hours after the range", off_the_quarter, change - h, change, true},
      // The quarter a bound cuts is added at its start, before the change.
      {"a change within the quarter the range starts in", off_the_quarter, change + 700, change + h, false},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_stretches_in(c.zone, c.from, c.to, 900), c.whole) << c.what;
}

}  // namespace
}  // namespace airtally::store
