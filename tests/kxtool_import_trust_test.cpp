// An archive a user can trust, as one who holds daily logs meets it: a day
// missing, three logs damaged (a bad length field, 100 bytes cut out, junk
// at the end), one gzip-compressed, one copied under a second name, an
// early copy of another (its first half, as a log that has grown since
// leaves it), and a SQLite file given among the logs. sum, report and
// import give each day's recoverable records once, held to the records
// this test made, not to another reading of kxtool's; no output holds a
// 1970 time; check names the missing day and each loss by its times, and
// finds no overlap between distinct days.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"
#include "log_gen/synthetic_log.h"
#include "site_reading.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::ProgramRun;
using testing::query;
using testing::read_file;
using testing::run_kxtool;
using testing::TempDir;

constexpr LogTime first_day = 1704067200;  // 2024-01-01T00:00:00Z
constexpr LogTime interval = 600;
constexpr std::size_t day_records = 86400 / interval;
constexpr std::size_t days = 12;
constexpr std::size_t missing_day = 4;  // 2024-01-05: no log

// What one day's records sum to: the record count and each counter.
struct DaySums {
  std::uint64_t records = 0;
  std::array<std::uint64_t, counter_count> counters{};
};

// The day's date as written, "2024-01-03".
std::string date_of(std::size_t day) {
  return "2024-01-" + std::string(day + 1 < 10 ? "0" : "") + std::to_string(day + 1);
}

using testing::lines_of;

class ArchiveTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    // kxtool.exe has neither import nor zlib for the gzip-compressed day.
    if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without import and gzip";
    for (std::size_t day = 0; day < days; ++day) {
      if (day == missing_day) continue;
      log_gen::SyntheticLog made(
          {.start = first_day + static_cast<LogTime>(day) * 86400, .interval = interval, .seed = day + 1});
      std::vector<CounterBlock> records;
      Bytes bytes;
      for (std::size_t r = 0; r < day_records; ++r) {
        const log_gen::SyntheticRecord record = made.next();
        Bytes one;
        log_gen::append_record(one, record.time, record.counters);
        bytes.insert(bytes.end(), one.begin(), one.end());
        records.push_back(record.counters);
      }
      // The records that damage takes; the rest are whole and come back.
      std::set<std::size_t> lost;
      std::string name = dir_.file("day-" + date_of(day) + ".kx");
      if (day == 2) {
        bytes[50 * whole_record_size] = 0x16;  // a bad length field: record 50 is gone
        lost = {50};
      } else if (day == 7) {
        // 100 bytes cut out from inside record 80: it and record 81 are cut.
        const auto from = bytes.begin() + 80 * whole_record_size + 20;
        bytes.erase(from, from + 100);
        lost = {80, 81};
      } else if (day == 10) {
        // Junk at the end: the last record before it is in doubt (junk put
        // into it would read the same), passed over and named with it.
        for (unsigned i = 0; i < 100; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
        lost = {day_records - 1};
      }
      DaySums& sums = expected_[date_of(day)];
      for (std::size_t r = 0; r < records.size(); ++r) {
        if (lost.count(r) != 0) continue;
        ++sums.records;
        for (std::size_t c = 0; c < counter_count; ++c) sums.counters[c] += records[r].values[c];
      }
      testing::write_file(name, bytes);
      if (day == 11) {
        // Compressed as log rotation leaves it, under a name that says .kx.
        const std::string plain = name + ".plain";
        std::filesystem::rename(name, plain);
        ASSERT_EQ(
            std::system(("gzip -n -c " + testing::shell_quote(plain) + " > " + testing::shell_quote(name)).c_str()), 0);
        std::filesystem::remove(plain);
      }
      logs_.push_back(name);
      if (day == 8) {
        copy_ = dir_.file("copy-of-" + date_of(day) + ".kx");
        testing::write_file(copy_, bytes);
      }
      if (day == 6) {
        early_ = dir_.file("early-" + date_of(day) + ".kx");
        testing::write_file(early_, Bytes(bytes.begin(), bytes.begin() + (day_records / 2) * whole_record_size));
      }
    }
    // The early copy first, as a directory listing may give it; the copy
    // last.
    logs_.insert(logs_.begin(), early_);
    logs_.push_back(copy_);
  }

  // The logs and, among them, a SQLite file that is no log.
  std::vector<std::string> with_logs(std::vector<std::string> args, bool with_database = true) const {
    args.insert(args.end(), logs_.begin(), logs_.end());
    if (with_database) args.push_back(database_);
    return args;
  }

  void make_database() {
    // Any SQLite file will do; sqlite3 makes one.
    ASSERT_EQ(query(database_, "CREATE TABLE notes(text); INSERT INTO notes VALUES ('not a log');"), "");
  }

  // One row per day with records, its date, records and the sixteen
  // counters, as `rows` give them from column `from` on.
  void expect_days(const std::map<std::string, std::vector<std::string>>& rows, const std::string& what) const {
    EXPECT_EQ(rows.size(), expected_.size()) << what;
    for (const auto& [date, sums] : expected_) {
      SCOPED_TRACE(what);
      SCOPED_TRACE(date);
      const auto row = rows.find(date);
      ASSERT_NE(row, rows.end());
      ASSERT_EQ(row->second.size(), 1 + counter_count);
      EXPECT_EQ(row->second[0], std::to_string(sums.records));
      for (std::size_t c = 0; c < counter_count; ++c)
        EXPECT_EQ(row->second[1 + c], std::to_string(sums.counters[c])) << counter_table[c].name;
    }
  }

  TempDir dir_;
  std::vector<std::string> logs_;
  std::string copy_, early_;
  std::string database_ = dir_.file("notes.db");
  std::map<std::string, DaySums> expected_;  // by date
};

TEST_F(ArchiveTrust, SumGivesEachDaysRecoverableRecordsOnce) {
  KX_REQUIRE_COMMAND("sqlite3");
  KX_REQUIRE_COMMAND("gzip");
  make_database();
  const ProgramRun sum = run_kxtool(dir_, with_logs({"sum", "--by", "day"}));
  EXPECT_EQ(sum.status, 3) << sum.err;
  EXPECT_NE(sum.err.find("kxtool: " + database_ + ": not a KX log: a SQLite database\n"), std::string::npos) << sum.err;
  EXPECT_NE(sum.err.find(copy_ + ": a copy of "), std::string::npos) << sum.err;
  EXPECT_NE(sum.err.find(early_ + ": the beginning of "), std::string::npos) << sum.err;
  EXPECT_EQ(sum.out.find("1970"), std::string::npos) << sum.out;
  EXPECT_EQ(sum.err.find("1970"), std::string::npos) << sum.err;
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::vector<std::string>& row : testing::csv_rows(sum.out))
    if (row.size() == 3 + counter_count && row[0] != "start")
      rows[row[0].substr(0, 10)] = std::vector<std::string>(row.begin() + 2, row.end());
  expect_days(rows, "sum");
}

TEST_F(ArchiveTrust, ImportHoldsEachDaysRecoverableRecordsOnce) {
  KX_REQUIRE_COMMAND("sqlite3");
  KX_REQUIRE_COMMAND("gzip");
  const std::string db = dir_.file("archive.db");
  // The archive itself given among the logs, as a slip of the shell can.
  std::vector<std::string> args = with_logs({"import", db}, false);
  args.push_back(db);
  const ProgramRun imported = run_kxtool(dir_, args);
  EXPECT_EQ(imported.status, 3) << imported.err;
  EXPECT_NE(imported.err.find("kxtool: " + db + ": not a KX log: a SQLite database\n"), std::string::npos)
      << imported.err;
  std::string sql = "SELECT substr(time, 1, 10), count(*)";
  for (std::size_t c = 0; c < counter_count; ++c) sql += ", sum(" + std::string(counter_table[c].name) + ")";
  sql += " FROM dump GROUP BY 1 ORDER BY 1";
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::vector<std::string>& row : testing::parse_csv(query(db, sql, "-csv")))
    rows[row.at(0)] = std::vector<std::string>(row.begin() + 1, row.end());
  expect_days(rows, "import");
  EXPECT_EQ(query(db, "SELECT count(*) FROM dump WHERE time LIKE '1970%'"), "0\n");

  // Read again as airtally reads: the clean logs stay as they are.
  const ProgramRun again = run_kxtool(dir_, with_logs({"import", "--no-resync", db}, false));
  for (const std::string& line : lines_of(again.out)) {
    const bool damaged = line.find(date_of(2)) != std::string::npos || line.find(date_of(7)) != std::string::npos ||
                         line.find(date_of(10)) != std::string::npos;
    if (line.find("copy") != std::string::npos || line.find("early") != std::string::npos) continue;
    if (!damaged) {
      EXPECT_NE(line.find(": unchanged"), std::string::npos) << line;
    }
  }
}

TEST_F(ArchiveTrust, ReportGivesEachDaysRecoverableRecordsOnce) {
  KX_REQUIRE_COMMAND("sqlite3");
  KX_REQUIRE_COMMAND("gzip");
  make_database();
  const std::string site = dir_.file("site");
  const ProgramRun report = run_kxtool(dir_, with_logs({"report", "-o", site}));
  EXPECT_EQ(report.status, 3) << report.err;
  EXPECT_NE(report.err.find("kxtool: " + database_ + ": not a KX log: a SQLite database\n"), std::string::npos)
      << report.err;
  for (const std::string& file : testing::site_files(site))
    EXPECT_EQ(read_file((std::filesystem::path(site) / file).string()).find("1970"), std::string::npos) << file;
  // The month page's day rows: records, then start, fill and end commands,
  // bytes requested and transmitted, and at 8 and 9 the directories'.
  const std::pair<std::size_t, Counter> cells[] = {
      {1, Counter::start_cmds},           {2, Counter::fill_cmds},         {3, Counter::end_cmds},
      {4, Counter::bytes_requested},      {5, Counter::bytes_transmitted}, {8, Counter::dir_requests},
      {9, Counter::dir_bytes_transmitted}};
  std::map<std::string, testing::SiteRow> page_days;
  for (const testing::SiteRow& row : testing::table_rows(read_file(site + "/month-2024-01.html")))
    page_days[row.id] = row;
  for (const auto& [date, sums] : expected_) {
    SCOPED_TRACE(date);
    const auto row = page_days.find("d-" + date);
    ASSERT_NE(row, page_days.end());
    ASSERT_GT(row->second.cells.size(), 10u);
    EXPECT_EQ(testing::digits_of(row->second.exact[1]), std::to_string(sums.records));
    for (const auto& [cell, counter] : cells)
      EXPECT_EQ(testing::digits_of(row->second.exact[1 + cell]), std::to_string(sums.counters[position(counter)]))
          << "cell " << cell;
  }
}

TEST_F(ArchiveTrust, CheckNamesTheMissingDayAndEachLossByItsTimes) {
  KX_REQUIRE_COMMAND("gzip");
  const ProgramRun check = run_kxtool(dir_, with_logs({"check"}, false));
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.find("1970"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("no record on " + date_of(missing_day)), std::string::npos) << check.out;
  for (std::size_t day : {std::size_t{2}, std::size_t{7}, std::size_t{10}}) {
    const std::string log = dir_.file("day-" + date_of(day) + ".kx");
    std::size_t found = 0;
    for (const std::string& line : lines_of(check.out))
      if (line.rfind(log + ":", 0) == 0 && line.find("bytes skipped") != std::string::npos) {
        ++found;
        EXPECT_NE(line.find(date_of(day) + "T"), std::string::npos) << line;
      }
    EXPECT_EQ(found, 1u) << log;
  }
  // Distinct days never overlap; the copies are named as copies.
  for (const std::string& line : lines_of(check.out))
    if (line.rfind("overlap:", 0) == 0) {
      EXPECT_TRUE(line.find(copy_) != std::string::npos || line.find(early_) != std::string::npos) << line;
    }
  EXPECT_NE(check.out.find(copy_), std::string::npos);
}

}  // namespace
}  // namespace airtally
