// The records' own interval: the ladder width that most gaps fit, the
// finer on a tie, with steps back and gaps past a week left uncounted.
#include "analysis/record_interval.h"

#include <gtest/gtest.h>

#include <vector>

namespace airtally {
namespace {

TEST(IntervalHistogram, TheMostCommonGapAsALadderWidth) {
  constexpr LogTime may_14 = 705801600;
  const struct {
    const char* what;
    std::vector<LogTime> times;  // records in the order read
    std::uint32_t expected;
  } cases[] = {
      {"no record", {}, 0},
      {"one record", {may_14}, 0},
      {"a minute apart", {may_14, may_14 + 60, may_14 + 120}, 60},
      {"61 s is past a minute: five minutes", {may_14, may_14 + 61}, 300},
      {"a tie: the finer", {may_14, may_14 + 60, may_14 + 960}, 60},
      {"fifteen minutes, with one short gap", {may_14, may_14 + 900, may_14 + 1800, may_14 + 1830}, 900},
      {"steps back and repeats count nowhere", {may_14, may_14 - 3600, may_14 - 3600, may_14 - 7200}, 0},
      {"a week's gap is a week", {may_14, may_14 + 604800}, 604800},
      {"past a week counts nowhere", {may_14, may_14 + 604801}, 0},
      {"across the clock's end", {4294967295u - 60, 4294967295u}, 60},
  };
  for (const auto& c : cases) {
    IntervalHistogram histogram;
    for (std::size_t i = 1; i < c.times.size(); ++i) histogram.note(c.times[i - 1], c.times[i]);
    EXPECT_EQ(histogram.most_common(), c.expected) << c.what;
  }
}

// The usual interval to the second: the mean of the intervals in the most
// common width, so that records two minutes or 30 seconds apart are told as
// such and not as the width that holds them.
TEST(IntervalHistogram, TheUsualIntervalToTheSecond) {
  constexpr LogTime may_14 = 705801600;
  const struct {
    const char* what;
    std::vector<LogTime> times;
    std::uint32_t expected;
  } cases[] = {
      {"no record", {}, 0},
      {"two minutes apart, in the five-minute width", {may_14, may_14 + 120, may_14 + 240}, 120},
      {"30 s apart", {may_14, may_14 + 30, may_14 + 60, may_14 + 90}, 30},
      {"a rare long gap leaves the usual one", {may_14, may_14 + 60, may_14 + 120, may_14 + 7200}, 60},
      {"jitter is averaged, rounded", {may_14, may_14 + 59, may_14 + 119, may_14 + 180}, 60},
  };
  for (const auto& c : cases) {
    IntervalHistogram histogram;
    for (std::size_t i = 1; i < c.times.size(); ++i) histogram.note(c.times[i - 1], c.times[i]);
    EXPECT_EQ(histogram.usual(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace airtally
