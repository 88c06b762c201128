// check's report of one log, as text and as NDJSON, for damaged logs built
// here byte by byte.
#include "render/check_text.h"

#include <gtest/gtest.h>

#include "log_builder.h"
#include "log_check_fixture.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::check_of;
using testing::counting_body;
using testing::LogBuilder;

// Records take 70 bytes here, so the third starts at 140 and is the one earlier than its
// predecessor; the fourth follows it by a minute and counts as in order. The summary gives the
// times of the first and last records, not the lowest and highest, so its range runs backwards.
TEST(CheckText, ReportsLeftOverBytesAndTimes) {
  LogBuilder b;
  // The last record announces 68 bytes, 4 of time and 64 of body, but brings 30 of the body: with
  // its 2 length bytes that leaves 2 + 4 + 30 = 36 over.
  b.record(705837600).record(705837660).record(705837000).record(705837060).raw_record(68, 705837700,
                                                                                       counting_body(30));
  const auto check = check_of(b.bytes);
  EXPECT_EQ(check_text("d.kx", *check, LogGeneration::current),
            "d.kx: 4 records, 1992-05-14T10:00:00Z to 1992-05-14T09:51:00Z, current, 2 problems\n"
            "d.kx:140: time 1992-05-14T09:50:00Z is earlier than the one before it, 1992-05-14T10:01:00Z\n"
            "d.kx:280: log ends inside a body (30 of 64 bytes): 36 bytes left over\n");
  LogBuilder spike;
  // A far time between two that agree is the odd one out: it makes one problem, and the step back
  // after it makes none.
  spike.record(707702400).record(4102444800).record(707702460);
  EXPECT_EQ(check_text("s\n.kx", *check_of(spike.bytes), LogGeneration::current),
            "s\\n.kx: 3 records, 1992-06-05T00:00:00Z to 1992-06-05T00:01:00Z, current, 1 problem\n"
            "s\\n.kx:70: time 2100-01-01T00:00:00Z is out of order: after 1992-06-05T00:00:00Z, before "
            "1992-06-05T00:01:00Z\n");
  // With no record there are neither times nor a generation to print.
  EXPECT_EQ(check_text("e.kx", *check_of({}), std::nullopt), "e.kx: 0 records, clean\n");
}

TEST(CheckText, ListsProblemsInOffsetOrderWhenAVerdictComesLate) {
  // The first record's verdict waits for the third; the second's odd length
  // is found before it.
  LogBuilder b;
  b.record(4102444800).raw_record(28, 707702400, counting_body(24)).record(707702460);
  const auto check = check_of(b.bytes);
  ASSERT_EQ(check->listed, 2u);
  EXPECT_EQ(check->problems[0].kind, ProblemKind::time_out_of_order);
  EXPECT_EQ(check->problems[0].offset, 0u);
  EXPECT_EQ(check->problems[1].kind, ProblemKind::odd_length);
  EXPECT_EQ(check->problems[1].offset, 70u);
  // The first record has no predecessor to be held against, so previous_time is null and the
  // message names the later neighbour alone.
  const std::string json = check_ndjson("f.kx", *check, LogGeneration::current);
  EXPECT_NE(json.find("\"kind\":\"time_out_of_order\",\"time\":\"2100-01-01T00:00:00Z\",\"previous_time\":null,"
                      "\"next_time\":\"1992-06-05T00:00:00Z\",\"message\":\"time 2100-01-01T00:00:00Z is out of "
                      "order: before 1992-06-05T00:00:00Z\""),
            std::string::npos)
      << json;
}

TEST(CheckText, KeepsTheFirstProblemsAndCountsTheRest) {
  LogBuilder b;
  for (LogTime t = 0; t < 3000; ++t) b.record(1000000 - t);  // every step goes back
  const auto check = check_of(b.bytes);
  // The first of the 3000 records has none before it, which leaves 2999 steps back. Counting goes
  // on after the list is full at 1000, so both formats give 2999 - 1000 = 1999 as not listed.
  EXPECT_EQ(check->problem_count, 2999u);
  EXPECT_EQ(check->listed, LogCheck::listed_problems);
  const std::string text = check_text("b.kx", *check, LogGeneration::early);
  EXPECT_NE(text.find("b.kx: 1999 more problems not listed\n"), std::string::npos);
  const std::string json = check_ndjson("b.kx", *check, LogGeneration::early);
  EXPECT_NE(json.find("\"problem_count\":2999,"), std::string::npos);
  EXPECT_NE(json.find("\"problems_not_listed\":1999}"), std::string::npos);
}

}  // namespace
}  // namespace airtally
