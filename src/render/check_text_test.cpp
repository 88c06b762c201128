// check's report of one log, as text and as NDJSON, for damaged logs built
// here byte by byte.
#include "render/check_text.h"

#include <gtest/gtest.h>

#include "log/resync_walk.h"
#include "log_builder.h"
#include "log_check_fixture.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::check_of;
using testing::counting_body;
using testing::LogBuilder;

TEST(CheckText, ReportsLeftOverBytesAndTimes) {
  LogBuilder b;
  // A whole record takes 70 bytes: 2 of length, 4 of time and 64 of body. The third time is 660
  // seconds before the second, hence 11m at offset 2 * 70 = 140. The last record starts at 280 and
  // declares 68, which is 4 of time and 64 of body, but has 30 body bytes: 2 + 4 + 30 = 36 left
  // over.
  b.record(705837600).record(705837660).record(705837000).record(705837060).raw_record(68, 705837700,
                                                                                       counting_body(30));
  const auto check = check_of(b.bytes);
  EXPECT_EQ(check_text("d.kx", *check, LogGeneration::current),
            "d.kx: 4 records, 1992-05-14T10:00:00Z to 1992-05-14T09:51:00Z, current, 2 problems\n"
            "d.kx:140: clock set back 11m at 1992-05-14T10:01:00Z: 1992-05-14T09:50:00Z after 1992-05-14T10:01:00Z\n"
            "d.kx:280: log ends inside a body (30 of 64 bytes): 36 bytes left over\n");
  LogBuilder spike;
  // The time after the spike carries on from the one before it, so the middle record alone is out
  // of order and no set back clock is reported.
  spike.record(707702400).record(4102444800).record(707702460);
  // The line break in the name must come out escaped, or it would split the report's lines.
  EXPECT_EQ(check_text("s\n.kx", *check_of(spike.bytes), LogGeneration::current),
            "s\\n.kx: 3 records, 1992-06-05T00:00:00Z to 1992-06-05T00:01:00Z, current, 1 problem\n"
            "s\\n.kx:70: time 2100-01-01T00:00:00Z is out of order: after 1992-06-05T00:00:00Z, before "
            "1992-06-05T00:01:00Z\n");
  // With no record there is neither a span nor a generation, and both pieces drop out of the
  // summary.
  EXPECT_EQ(check_text("e.kx", *check_of({}), std::nullopt), "e.kx: 0 records, clean\n");
}

TEST(CheckText, ListsProblemsInOffsetOrderWhenAVerdictComesLate) {
  // The first record's verdict waits for the third; the second's odd length
  // is found before it.
  LogBuilder b;
  // The length 28 matches its 4 bytes of time and 24 of body, so the walk can step over this
  // record and still read the third.
  b.record(4102444800).raw_record(28, 707702400, counting_body(24)).record(707702460);
  const auto check = check_of(b.bytes);
  // Stops the test here on a wrong count, since the lines below index both problems.
  ASSERT_EQ(check->listed, 2u);
  EXPECT_EQ(check->problems[0].kind, ProblemKind::time_out_of_order);
  EXPECT_EQ(check->problems[0].offset, 0u);
  EXPECT_EQ(check->problems[1].kind, ProblemKind::odd_length);
  EXPECT_EQ(check->problems[1].offset, 70u);
  // The first record has nothing before it, so `previous_time` is null and the message says only
  // "before". The next time is that of the odd-length record, which still counts as a neighbour.
  const std::string json = check_ndjson("f.kx", *check, LogGeneration::current);
  EXPECT_NE(json.find("\"kind\":\"time_out_of_order\",\"time\":\"2100-01-01T00:00:00Z\",\"previous_time\":null,"
                      "\"next_time\":\"1992-06-05T00:00:00Z\",\"message\":\"time 2100-01-01T00:00:00Z is out of "
                      "order: before 1992-06-05T00:00:00Z\""),
            std::string::npos)
      << json;
}

TEST(CheckText, KeepsTheFirstProblemsAndCountsTheRest) {
  LogBuilder b;
  // 3000 records make 2999 steps between neighbours. With 1000 problems listed, 1999 remain for
  // the closing line.
  for (LogTime t = 0; t < 3000; ++t) b.record(1000000 - t);  // every step goes back
  const auto check = check_of(b.bytes);
  EXPECT_EQ(check->problem_count, 2999u);
  EXPECT_EQ(check->listed, LogCheck::listed_problems);
  const std::string text = check_text("b.kx", *check, LogGeneration::early);
  EXPECT_NE(text.find("b.kx: 1999 more problems not listed\n"), std::string::npos);
  const std::string json = check_ndjson("b.kx", *check, LogGeneration::early);
  // The comma here and the brace below end each number, so a longer number cannot match; the brace
  // also pins the last key of the object.
  EXPECT_NE(json.find("\"problem_count\":2999,"), std::string::npos);
  EXPECT_NE(json.find("\"problems_not_listed\":1999}"), std::string::npos);
}

}  // namespace
}  // namespace airtally

namespace airtally {
namespace {

// A day of minute records from 2024-01-01T00:00:00Z, with what `change`
// does to the record times (and to the bytes afterwards).
constexpr LogTime jan_1 = 1704067200;

// The check as check, report and import run it: read with recovery,
// intervals counted, holes weighed by the log's rhythm.
std::unique_ptr<LogCheck> counted_check_of(const testing::Bytes& log) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  ResyncWalk walk(*stream, time_base);
  auto check = std::make_unique<LogCheck>();
  // Set before the first step is added, so that the intervals of the whole log are counted.
  check->counts_intervals = true;
  WalkStep step;
  while (walk.next(step)) check->add(step);
  // Some verdicts wait for later records, so the check is closed after the last step and before
  // anyone reads it.
  check->finish();
  return check;
}

// Times come from the index before records are dropped, so a dropped record leaves a gap instead
// of moving the later ones up. The parameters are plain function pointers, so the lambdas passed
// in must capture nothing.
testing::Bytes minute_log(int count, LogTime (*time_of)(int), bool (*kept)(int)) {
  testing::LogBuilder b;
  for (int i = 0; i < count; ++i)
    if (kept(i)) b.record(time_of(i));
  return b.bytes;
}

// Loss told in time: a hole of whole records, a clock set back, bytes cut
// out across records, and an interval that changes, each in check's text
// and in its NDJSON.
TEST(CheckText, TellsLossByTheClockAndTheLogsOwnRhythm) {
  const auto every_minute = [](int i) { return jan_1 + 60 * static_cast<LogTime>(i); };
  const auto all = [](int) { return true; };
  testing::Bytes cut = minute_log(1440, every_minute, all);
  // The cut starts 30 bytes into record 427 and takes 100 records and 3 bytes, ending 33 bytes
  // into record 527. What is left of the two is 30 + 37 = 67 bytes, starting at 427 * 70 = 29890.
  // Records 427 to 527 are gone, 101 of 1440, which leaves 1339.
  cut.erase(cut.begin() + 427 * 70 + 30, cut.begin() + 427 * 70 + 30 + 7003);
  // Offsets are the count of records before the problem times 70: 603 * 70 = 42210 for the first
  // hole, 960 * 70 = 67200 for the clock set back. A hole's loss is the intervals it spans less
  // one, as its end has a record: 41 minutes at 60 seconds lose 40, two days at one day lose 1.
  const struct {
    const char* what;
    testing::Bytes log;
    std::string text;
    std::vector<std::string> json;  // parts the NDJSON line holds
  } cases[] = {
      {"40 records cut out",
       minute_log(1440, every_minute, [](int i) { return i < 603 || i >= 643; }),
       "h.kx: 1400 records, 2024-01-01T00:00:00Z to 2024-01-01T23:59:00Z, current, 1 problem\n"
       "h.kx:42210: 41m with no record, 2024-01-01T10:02:00Z to 2024-01-01T10:43:00Z: about 40 records\n",
       {"\"kind\":\"hole\"", "\"seconds\":2460", "\"interval\":60", "\"records_lost\":40", "\"clean\":false"}},
      {"the clock set back an hour at 16:00",
       minute_log(
           1440, [](int i) { return jan_1 + 60 * static_cast<LogTime>(i) - (i >= 960 ? 3600 : 0); }, all),
       "h.kx: 1440 records, 2024-01-01T00:00:00Z to 2024-01-01T22:59:00Z, current, 1 problem\n"
       "h.kx:67200: clock set back 1h at 2024-01-01T16:00:00Z: 60 records share their hours with earlier ones, "
       "2024-01-01T15:00:00Z after 2024-01-01T15:59:00Z\n",
       {"\"kind\":\"time_backwards\"", "\"set_back_seconds\":3600", "\"records_shared\":60", "\"records_lost\":0"}},
      {"7,003 bytes cut out",
       cut,
       "h.kx: 1339 records, 2024-01-01T00:00:00Z to 2024-01-01T23:59:00Z, current, 1 problem\n"
       "h.kx:29890: 67 bytes skipped between 2024-01-01T07:06:00Z and 2024-01-01T08:48:00Z: about 101 records, "
       "records resume at 29957\n",
       {"\"kind\":\"skipped\"", "\"skipped\":67", "\"records_lost\":101"}},
      {"60 s, then 1 s from 16:00: no hole where it changes",
       minute_log(
           4560,
           [](int i) {
             // Record 959 stands at 15:59 and record 960 at 16:00, so the last long step is a
             // whole minute and the one-second steps begin right after it.
             return jan_1 + (i < 960 ? 60 * static_cast<LogTime>(i) : 57600 + static_cast<LogTime>(i - 960));
           },
           all),
       "h.kx: 4560 records, 2024-01-01T00:00:00Z to 2024-01-01T16:59:59Z, current, clean\n",
       {"\"clean\":true", "\"problems\":[]"}},
      {"1 s, then 60 s: the first minute apart is no hole",
       minute_log(
           120,
           [](int i) { return jan_1 + (i < 60 ? static_cast<LogTime>(i) : 59 + 60 * static_cast<LogTime>(i - 59)); },
           all),
       "h.kx: 120 records, 2024-01-01T00:00:00Z to 2024-01-01T01:00:59Z, current, clean\n",
       {"\"clean\":true"}},
      {"60 s, then 1 s, then a minute with no record",
       minute_log(
           4560,
           [](int i) {
             // Records 2000 to 2059 are dropped, so the neighbours are 1039 and 1100 seconds past
             // 16:00. The 61 seconds between them are weighed by the one-second rhythm around
             // them, giving 60 lost; by the earlier minutes it would pass for about one step.
             return jan_1 + (i < 960 ? 60 * static_cast<LogTime>(i) : 57600 + static_cast<LogTime>(i - 960));
           },
           [](int i) { return i < 2000 || i >= 2060; }),
       "h.kx: 4500 records, 2024-01-01T00:00:00Z to 2024-01-01T16:59:59Z, current, 1 problem\n"
       "h.kx:140000: 1m 1s with no record, 2024-01-01T16:17:19Z to 2024-01-01T16:18:20Z: about 60 records\n",
       {"\"kind\":\"hole\"", "\"interval\":1", "\"records_lost\":60"}},
      {"a daily log missing a day: fewer than 3 of its intervals, still a hole",
       minute_log(
           10, [](int i) { return jan_1 + 86400 * static_cast<LogTime>(i); }, [](int i) { return i != 4; }),
       "h.kx: 9 records, 2024-01-01T00:00:00Z to 2024-01-10T00:00:00Z, current, 1 problem\n"
       "h.kx:280: 2d with no record, 2024-01-04T00:00:00Z to 2024-01-06T00:00:00Z: about 1 record; no record on "
       "2024-01-05\n",
       {"\"kind\":\"hole\"", "\"interval\":86400", "\"records_lost\":1"}},
      {"two scattered records, then minutes a day later: only the stretch next to the minutes is weighed by them",
       minute_log(
           12,
           [](int i) {
             // The gap from 284 to 86400 is 86116 seconds, 1435 whole minutes, so 1434 records are
             // lost. The 284 seconds between the first two records are longer than a minute too,
             // but must not be reported.
             return i == 0 ? jan_1 : i == 1 ? jan_1 + 284 : jan_1 + 86400 + 60 * static_cast<LogTime>(i - 2);
           },
           all),
       "h.kx: 12 records, 2024-01-01T00:00:00Z to 2024-01-02T00:09:00Z, current, 1 problem\n"
       "h.kx:140: 23h 55m 16s with no record, 2024-01-01T00:04:44Z to 2024-01-02T00:00:00Z: about 1434 records\n",
       {"\"kind\":\"hole\"", "\"interval\":60", "\"records_lost\":1434"}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as the checks below are shared by all cases.
    SCOPED_TRACE(c.what);
    const auto check = counted_check_of(c.log);
    EXPECT_EQ(check_text("h.kx", *check, LogGeneration::current), c.text);
    const std::string json = check_ndjson("h.kx", *check, LogGeneration::current);
    // Looks for parts only, so keys that a case does not care about can change without breaking
    // it.
    for (const std::string& part : c.json) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
}

}  // namespace
}  // namespace airtally
