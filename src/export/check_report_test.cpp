// The problems that check finds in damaged logs built here byte by byte.
#include "export/check_report.h"

#include <gtest/gtest.h>

#include <memory>

#include "log_builder.h"
#include "log/log_walk.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::counting_body;
using testing::LogBuilder;

// Runs the real walk over bytes in memory. LogCheck keeps room for 1000 problems inside itself,
// tens of kilobytes, so it lives on the heap. The check copies what it needs from each step and
// can outlive the source, stream and walk.
std::unique_ptr<LogCheck> check_of(const Bytes& log) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  LogWalk walk(*stream, time_base);
  auto check = std::make_unique<LogCheck>();
  WalkStep step;
  while (walk.next(step)) check->add(step);
  return check;
}

TEST(LogCheck, FindsEachKindOfProblemAtItsOffset) {
  // A whole record takes 70 bytes: 2 of length, 4 of time and 64 of body. The second one therefore
  // starts at 70, and whatever with() appends starts at 140.
  const Bytes two = LogBuilder{}.record(705837600).record(705837660).bytes;
  struct Case {
    const char* what;
    Bytes log;
    std::uint64_t complete;
    std::vector<std::pair<ProblemKind, std::uint64_t>> problems;  // kind and offset
  };
  auto with = [&two](std::initializer_list<std::uint8_t> tail) {
    Bytes b = two;
    b.insert(b.end(), tail);
    return b;
  };
  // `complete` counts whole records, odd lengths included: length 28 with its 24 bytes of body
  // counts, a cut body does not. In the tails, 68 and 0 are the two bytes of a little-endian
  // length. Length 0 wraps to a body of 65532 bytes, which takes in the record after it and runs
  // past the log's end, hence two problems at one offset.
  const Case cases[] = {
      {"empty", {}, 0, {}},
      {"clean", two, 2, {}},
      {"one byte of a length", with({68}), 2, {{ProblemKind::cut_length, 140}}},
      {"a cut time", with({68, 0, 1, 2}), 2, {{ProblemKind::cut_time, 140}}},
      {"a cut body", LogBuilder{}.record(705837600).raw_record(68, 705837660, counting_body(9)).bytes, 1,
       {{ProblemKind::cut_body, 70}}},
      {"an odd length, complete", LogBuilder{}.raw_record(28, 705837600, counting_body(24)).record(705837660).bytes,
       2, {{ProblemKind::odd_length, 0}}},
      {"an odd length, cut",
       LogBuilder{}.record(705837600).raw_record(100, 705837660, counting_body(50)).bytes, 1,
       {{ProblemKind::odd_length, 70}, {ProblemKind::cut_body, 70}}},
      {"length 0 swallows the rest", LogBuilder{}.record(705837600).raw_record(0, 705837660).record(705837720).bytes,
       1, {{ProblemKind::odd_length, 70}, {ProblemKind::cut_body, 70}}},
      {"time going backwards", LogBuilder{}.record(705837600).record(705837000).record(705837700).bytes, 3,
       {{ProblemKind::time_backwards, 70}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check = check_of(c.log);
    EXPECT_EQ(check->complete, c.complete);
    // A differing count ends the test here, before the loop compares slots that were never filled.
    ASSERT_EQ(check->problem_count, c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(check->problems[i].kind, c.problems[i].first);
      EXPECT_EQ(check->problems[i].offset, c.problems[i].second);
    }
  }
}

TEST(LogCheck, ReportsLeftOverBytesAndTimes) {
  LogBuilder b;
  // The last record holds 2 + 4 + 30 = 36 bytes of the 70 it needs.
  b.record(705837600).record(705837000).raw_record(68, 705837700, counting_body(30));
  const auto check = check_of(b.bytes);
  EXPECT_EQ(check_text("d.kx", *check, LogGeneration::current),
            "d.kx: 2 records, 1992-05-14T10:00:00Z to 1992-05-14T09:50:00Z, current, 2 problems\n"
            "d.kx:70: time 1992-05-14T09:50:00Z is earlier than the one before it, 1992-05-14T10:00:00Z\n"
            "d.kx:140: log ends inside a body (30 of 64 bytes): 36 bytes left over\n");
  // Without a record there is no span and no generation, so the summary drops both parts.
  EXPECT_EQ(check_text("e.kx", *check_of({}), std::nullopt), "e.kx: 0 records, clean\n");
}

TEST(LogCheck, KeepsTheFirstProblemsAndCountsTheRest) {
  LogBuilder b;
  // Times falling by one second per record give far more problems than the list has room for.
  for (LogTime t = 0; t < 3000; ++t) b.record(1000000 - t);  // every step goes back
  const auto check = check_of(b.bytes);
  EXPECT_EQ(check->problem_count, 2999u);
  EXPECT_EQ(check->listed, LogCheck::listed_problems);
  const std::string text = check_text("b.kx", *check, LogGeneration::early);
  EXPECT_NE(text.find("b.kx: 1999 more problems not listed\n"), std::string::npos);
  const std::string json = check_ndjson("b.kx", *check, LogGeneration::early);
  EXPECT_NE(json.find("\"problem_count\":2999,"), std::string::npos);
  // The brace in the searched text also checks that this key closes the object.
  EXPECT_NE(json.find("\"problems_not_listed\":1999}"), std::string::npos);
}

}  // namespace
}  // namespace airtally
