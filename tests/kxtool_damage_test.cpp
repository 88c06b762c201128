// kxtool over damaged logs made here from a synthetic day: every command
// names the damage on standard error; by default (--resync), dump, check and
// plot give back exactly the records left whole, at their offsets in the
// damaged log, and with --no-resync they read the log as airtally does.
#include <gtest/gtest.h>

#include <algorithm>

#include "kxtool_program.h"
#include "log_builder.h"
#include "log_gen/random.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

constexpr std::size_t record_size = 70;
constexpr std::size_t day_records = 300;

Bytes random_bytes(std::size_t size, std::uint64_t seed) {
  log_gen::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random.next());
  return bytes;
}

// A damaged copy of the day: the records no longer whole, and check's line
// for the bytes that --resync passes over.
struct Damage {
  const char* name;
  Bytes log;
  std::vector<std::size_t> lost;
  std::string skipped;  // check --resync's problem line after "NAME:"
};

std::vector<Damage> damages(const Bytes& day) {
  const auto at = [](std::size_t index) { return static_cast<long>(index * record_size); };
  std::vector<Damage> cases;
  Bytes bad_length = day;
  bad_length[100 * record_size] = 16;
  cases.push_back({"bad-length.kx",
                   bad_length,
                   {100},
                   "7000: 70 bytes skipped between 1992-05-14T01:39:00Z and 1992-05-14T01:41:00Z: about 1 record, "
                   "records resume at 7070"});
  Bytes inserted = day;
  const Bytes junk = random_bytes(333, 3);
  inserted.insert(inserted.begin() + at(150), junk.begin(), junk.end());
  // The record before bytes put in is in doubt: bytes put into it, or cut
  // across its end, would look the same.
  cases.push_back({"inserted.kx",
                   inserted,
                   {149},
                   "10430: 403 bytes skipped between 1992-05-14T02:28:00Z and 1992-05-14T02:30:00Z: about 1 record, "
                   "records resume at 10833"});
  Bytes cut = day;
  cut.erase(cut.begin() + at(40) + 10, cut.begin() + at(40) + 60);
  cases.push_back({"cut-record.kx",
                   cut,
                   {40},
                   "2800: 20 bytes skipped between 1992-05-14T00:39:00Z and 1992-05-14T00:41:00Z: about 1 record, "
                   "records resume at 2820"});
  Bytes zeros = day;
  zeros.insert(zeros.begin() + at(200), 1000, 0);
  cases.push_back({"zeros.kx",
                   zeros,
                   {199},
                   "13930: 1070 bytes skipped between 1992-05-14T03:18:00Z and 1992-05-14T03:20:00Z: about 1 record, "
                   "records resume at 15000"});
  return cases;
}

using testing::lines_of;

// A dump row without its log name and offset.
std::string without_name_and_offset(const std::string& row) {
  const std::size_t second_comma = row.find(',', row.find(',') + 1);
  return row.substr(second_comma + 1);
}

std::uint64_t offset_of(const std::string& row) {
  const std::size_t first_comma = row.find(',');
  return std::stoull(row.substr(first_comma + 1, row.find(',', first_comma + 1) - first_comma - 1));
}

// The line dump and plot write for a damaged log, from check's own count.
std::string damage_line(const std::string& log, const std::string& check_summary, const std::string& first_problem,
                        bool resync) {
  const std::size_t count_at = check_summary.rfind(", ") + 2;
  const std::string count = check_summary.substr(count_at, check_summary.find(' ', count_at) - count_at);
  const std::string offset =
      first_problem.substr(log.size() + 1, first_problem.find(':', log.size() + 1) - log.size() - 1);
  const bool one = count == "1";
  return "kxtool: " + log + ": " + count + (one ? " problem" : " problems") + ", the first at offset " + offset +
         "; 'kxtool check" + (resync ? " " : " --no-resync ") + log + "' lists " + (one ? "it" : "them") + "\n";
}

TEST(KxtoolDamage, ResyncGivesBackEveryWholeRecordAndNoOtherRow) {
  TempDir dir;
  const Bytes day = log_gen::synthetic_log(day_records);
  const std::string clean = dir.file("clean.kx");
  testing::write_file(clean, day);
  const std::vector<std::string> clean_rows = lines_of(run_kxtool(dir, {"dump", clean}).out);
  ASSERT_EQ(clean_rows.size(), day_records + 1);

  for (const Damage& damage : damages(day)) {
    SCOPED_TRACE(damage.name);
    const std::string log = dir.file(damage.name);
    testing::write_file(log, damage.log);

    // The default reading.
    const ProgramRun dumped = run_kxtool(dir, {"dump", log});
    EXPECT_EQ(dumped.status, 0);
    const std::vector<std::string> rows = lines_of(dumped.out);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < day_records; ++i)
      if (std::find(damage.lost.begin(), damage.lost.end(), i) == damage.lost.end())
        expected.push_back(without_name_and_offset(clean_rows[i + 1]));
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0], clean_rows[0]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(without_name_and_offset(rows[i + 1]), expected[i]) << "row " << i;
      // Each row's offset holds a whole record in the damaged log.
      const std::uint64_t offset = offset_of(rows[i + 1]);
      ASSERT_LE(offset + record_size, damage.log.size());
      EXPECT_EQ(damage.log[offset], 68);
    }

    const ProgramRun checked = run_kxtool(dir, {"check", "--resync", log});
    EXPECT_EQ(checked.status, 1);
    const std::vector<std::string> report = lines_of(checked.out);
    ASSERT_EQ(report.size(), 2u) << checked.out;
    EXPECT_NE(report[0].find(std::to_string(expected.size()) + " records"), std::string::npos) << report[0];
    EXPECT_EQ(report[1], log + ":" + damage.skipped);
    EXPECT_EQ(dumped.err, damage_line(log, report[0], report[1], true));
  }
}

// Damage that once made --resync drop the records after it or give rows
// for damaged bytes: a burst of 0xFF from a record's time on, a bad length
// field before the clock is set back, bytes cut out of a record with a
// bad length field three records on, and erased bytes inside one body.
// Every record left whole comes back, and check names each stretch passed
// over.
TEST(KxtoolDamage, ResyncGivesBackTheRecordsAfterBurstsClockStepsAndCuts) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes log;
    std::vector<std::size_t> lost;  // records of the undamaged log not given back
    Bytes truth;                    // the undamaged log
    std::vector<std::string> problems;
  };
  std::vector<Case> cases;
  {
    // samples/day.kx's records: 96, a quarter of an hour apart.
    const Bytes day = log_gen::synthetic_log(96, {.interval = 900});
    Bytes burst = day;
    std::fill(burst.begin() + 40 * record_size + 2, burst.begin() + 41 * record_size + 2, 0xFF);
    cases.push_back({"burst.kx",
                     burst,
                     {40, 41},
                     day,
                     {"2800: 140 bytes skipped between 1992-05-14T09:45:00Z and 1992-05-14T10:30:00Z: about 2 records, "
                      "records resume at 2940"}});
  }
  const Bytes day = log_gen::synthetic_log(day_records);
  {
    Bytes stepped = day;
    for (std::size_t i = 120; i < day_records; ++i) {
      const std::size_t at = i * record_size + 2;
      const std::uint32_t time = std::uint32_t{stepped[at]} | std::uint32_t{stepped[at + 1]} << 8 |
                                 std::uint32_t{stepped[at + 2]} << 16 | std::uint32_t{stepped[at + 3]} << 24;
      const std::uint32_t back = time - 7200;
      for (std::size_t b = 0; b < 4; ++b) stepped[at + b] = static_cast<std::uint8_t>(back >> (8 * b));
    }
    Bytes damaged = stepped;
    damaged[117 * record_size] = 0x45;
    cases.push_back({"clock-back.kx",
                     damaged,
                     {117},
                     stepped,
                     {"8190: 70 bytes skipped between 1992-05-14T01:56:00Z and 1992-05-14T01:58:00Z: about 1 record, "
                      "records resume at 8260",
                      "8400: clock set back 2h at 1992-05-14T02:00:00Z: "}});
  }
  {
    Bytes cut = day;
    cut[63 * record_size] = 0x16;
    cut.erase(cut.begin() + 60 * record_size + 30, cut.begin() + 60 * record_size + 33);
    cases.push_back({"cut-then-bad.kx",
                     cut,
                     {60, 63},
                     day,
                     {"4200: 67 bytes skipped between 1992-05-14T00:59:00Z and 1992-05-14T01:01:00Z: about 1 record, "
                      "records resume at 4267",
                      "4407: 70 bytes skipped between 1992-05-14T01:02:00Z and 1992-05-14T01:04:00Z: about 1 record, "
                      "records resume at 4477"}});
  }
  {
    // Erased bytes inside one body, its length field and time whole.
    Bytes erased = day;
    std::fill(erased.begin() + 30 * record_size + 20, erased.begin() + 30 * record_size + 32, 0xFF);
    cases.push_back({"erased.kx",
                     erased,
                     {30},
                     day,
                     {"2100: 70 bytes skipped between 1992-05-14T00:29:00Z and 1992-05-14T00:31:00Z: about 1 record, "
                      "records resume at 2170"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.file(c.name);
    const std::string whole = dir.file(std::string("whole-") + c.name);
    testing::write_file(log, c.log);
    Bytes kept;
    for (std::size_t i = 0; i * record_size < c.truth.size(); ++i)
      if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end())
        kept.insert(kept.end(), c.truth.begin() + static_cast<long>(i * record_size),
                    c.truth.begin() + static_cast<long>((i + 1) * record_size));
    testing::write_file(whole, kept);
    const std::vector<std::string> rows = lines_of(run_kxtool(dir, {"dump", "--resync", log}).out);
    const std::vector<std::string> expected = lines_of(run_kxtool(dir, {"dump", whole}).out);
    EXPECT_EQ(rows.size(), expected.size());
    for (std::size_t i = 1; i < std::min(rows.size(), expected.size()); ++i) {
      EXPECT_EQ(without_name_and_offset(rows[i]), without_name_and_offset(expected[i])) << "row " << i;
      const std::uint64_t offset = offset_of(rows[i]);
      ASSERT_LE(offset + record_size, c.log.size());
      EXPECT_TRUE(std::equal(c.log.begin() + static_cast<long>(offset),
                             c.log.begin() + static_cast<long>(offset + record_size),
                             kept.begin() + static_cast<long>((i - 1) * record_size)))
          << "row " << i << " is the log's bytes at its offset";
    }
    const std::vector<std::string> report = lines_of(run_kxtool(dir, {"check", "--resync", log}).out);
    EXPECT_EQ(report.size(), c.problems.size() + 1);
    if (report.empty()) continue;
    EXPECT_NE(report[0].find(std::to_string(expected.size() - 1) + " records"), std::string::npos) << report[0];
    for (std::size_t p = 0; p < std::min(c.problems.size(), report.size() - 1); ++p)
      EXPECT_EQ(report[p + 1].substr(0, log.size() + 1 + c.problems[p].size()), log + ":" + c.problems[p]);
  }
}

TEST(KxtoolDamage, WithoutResyncTheReadingStaysAndTheDamageIsNamed) {
  TempDir dir;
  const Bytes day = log_gen::synthetic_log(day_records);
  for (const Damage& damage : damages(day)) {
    SCOPED_TRACE(damage.name);
    const std::string log = dir.file(damage.name);
    testing::write_file(log, damage.log);
    const ProgramRun checked = run_kxtool(dir, {"check", "--no-resync", log});
    const std::vector<std::string> report = lines_of(checked.out);
    ASSERT_GE(report.size(), 2u);
    const std::string line = damage_line(log, report[0], report[1], false);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "--no-resync", log},
                                                 {"dump", "--no-resync", "--format", "ndjson", log},
                                                 {"plot", "--no-resync", log}}) {
      const ProgramRun run = run_kxtool(dir, args);
      EXPECT_EQ(run.status, 0) << args[0];
      EXPECT_EQ(run.err, line) << args[0];
    }
    // The rows are the plain reading's: as many as check counts records.
    const std::size_t records = std::stoul(report[0].substr(log.size() + 2));
    EXPECT_EQ(lines_of(run_kxtool(dir, {"dump", "--no-resync", log}).out).size(), records + 1);
  }
}

// Bytes skipped before the first record and to the end of the log are
// told by the one record beside them, as text and as NDJSON. The last
// record before the junk at the end is in doubt (junk put into it would
// look the same), so it is passed over with the junk.
TEST(KxtoolDamage, ASkipAtEitherEndSaysThereIsNoRecordBeyondIt) {
  TempDir dir;
  const std::string log = dir.file("ends.kx");
  Bytes bytes = random_bytes(100, 11);
  const Bytes day = log_gen::synthetic_log(10);
  bytes.insert(bytes.end(), day.begin(), day.end());
  const Bytes junk = random_bytes(150, 12);
  bytes.insert(bytes.end(), junk.begin(), junk.end());
  testing::write_file(log, bytes);
  const ProgramRun checked = run_kxtool(dir, {"check", "--resync", log});
  EXPECT_EQ(checked.out,
            log + ": 9 records, 1992-05-14T00:00:00Z to 1992-05-14T00:08:00Z, current, 2 problems\n" + log +
                ":0: 100 bytes skipped before the first record (1992-05-14T00:00:00Z): about 1 record, records resume "
                "at 100\n" +
                log +
                ":730: 220 bytes skipped after the last record (1992-05-14T00:08:00Z), to the end of the log: about 3 "
                "records\n");
  const ProgramRun json = run_kxtool(dir, {"check", "--resync", "--format", "ndjson", log});
  EXPECT_NE(json.out.find("\"skipped\":100,\"resume_offset\":100,\"before_time\":null,\"after_time\":\"1992-05-"
                          "14T00:00:00Z\",\"records_lost\":1,"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"skipped\":220,\"resume_offset\":null,\"before_time\":\"1992-05-14T00:08:00Z\","
                          "\"after_time\":null,\"records_lost\":3,"),
            std::string::npos)
      << json.out;
}

TEST(KxtoolDamage, PureRandomBytesGiveNoRowAndNoChart) {
  TempDir dir;
  const std::string log = dir.file("random.kx");
  const Bytes bytes = random_bytes(300000, 7);
  testing::write_file(log, bytes);
  const ProgramRun dumped = run_kxtool(dir, {"dump", "--resync", log});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(lines_of(dumped.out).size(), 1u) << "the header alone";
  EXPECT_EQ(dumped.err, "kxtool: " + log + ": 1 problem, the first at offset 0; 'kxtool check " + log + "' lists it\n");
  const ProgramRun checked = run_kxtool(dir, {"check", "--resync", log});
  EXPECT_EQ(checked.out,
            log + ": 0 records, 1 problem\n" + log +
                ":0: 300000 bytes skipped to the end of the log, in a log with no record: about 4286 records\n");
  const ProgramRun plotted = run_kxtool(dir, {"plot", "--resync", log});
  EXPECT_EQ(plotted.status, 1);
  EXPECT_TRUE(plotted.out.empty());
  // With --no-resync the bytes are still read as records, and the damage named.
  const ProgramRun plain = run_kxtool(dir, {"dump", "--no-resync", log});
  EXPECT_NE(plain.err.find("kxtool: " + log + ": "), std::string::npos);
}

TEST(KxtoolDamage, ResyncChartIsTheChartOfTheWholeRecords) {
  TempDir dir;
  const Bytes day = log_gen::synthetic_log(day_records);
  for (const Damage& damage : damages(day)) {
    SCOPED_TRACE(damage.name);
    Bytes whole;
    for (std::size_t i = 0; i < day_records; ++i)
      if (std::find(damage.lost.begin(), damage.lost.end(), i) == damage.lost.end())
        whole.insert(whole.end(), day.begin() + static_cast<long>(i * record_size),
                     day.begin() + static_cast<long>((i + 1) * record_size));
    const std::string damaged_log = dir.file(std::string("damaged-") + damage.name);
    const std::string whole_log = dir.file(std::string("whole-") + damage.name);
    testing::write_file(damaged_log, damage.log);
    testing::write_file(whole_log, whole);
    for (const char* group : {"-b", "-c", "-d"}) {
      std::string damaged_svg = run_kxtool(dir, {"plot", group, damaged_log}).out;
      const std::string whole_svg = run_kxtool(dir, {"plot", group, whole_log}).out;
      ASSERT_FALSE(whole_svg.empty());
      // The subtitle names the log: the charts agree once the names do.
      for (std::size_t at; (at = damaged_svg.find(damaged_log)) != std::string::npos;)
        damaged_svg.replace(at, damaged_log.size(), whole_log);
      EXPECT_EQ(damaged_svg, whole_svg) << group;
    }
  }
}

// Records whose body is cut (length 4: a time and no body) take part in the
// log's order but not in its span: a log whose whole records the cut ones
// around them leave all out of order still has the span of its records,
// in check's line and NDJSON and in import's archive.
TEST(KxtoolDamage, ALogWithWholeRecordsAlwaysHasASpan) {
  TempDir dir;
  constexpr LogTime t = 800000000;  // 1995-05-09T06:13:20Z
  const struct {
    const char* name;
    log_gen::LogBuilder log;
    const char* span;  // check's line after "NAME: N records, "
  } cases[] = {
      {"lone.kx", log_gen::LogBuilder{}.raw_record(4, t).record(t + 600).raw_record(4, t + 60),
       "1 record, 1995-05-09T06:23:20Z to 1995-05-09T06:23:20Z"},
      {"two.kx",
       log_gen::LogBuilder{}
           .raw_record(4, t)
           .record(t + 1000)
           .raw_record(4, t + 100)
           .record(t + 2000)
           .raw_record(4, t + 200),
       "2 records, 1995-05-09T06:30:00Z to 1995-05-09T06:46:40Z"},
      // A whole record in order keeps the span it had: its own.
      {"in-order.kx", log_gen::LogBuilder{}.raw_record(4, t).record(t + 60).record(t + 600).record(t + 120),
       "3 records, 1995-05-09T06:14:20Z to 1995-05-09T06:15:20Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.file(c.name);
    testing::write_file(log, c.log.bytes);
    const ProgramRun checked = run_kxtool(dir, {"check", "--no-resync", log});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(lines_of(checked.out).at(0).substr(0, log.size() + 2 + std::string(c.span).size()), log + ": " + c.span);
    const std::string ndjson = run_kxtool(dir, {"check", "--no-resync", "--format", "ndjson", log}).out;
    EXPECT_EQ(ndjson.find("\"first_time\":null"), std::string::npos) << ndjson;
    EXPECT_EQ(ndjson.find("\"last_time\":null"), std::string::npos) << ndjson;
  }
}

}  // namespace
}  // namespace airtally
