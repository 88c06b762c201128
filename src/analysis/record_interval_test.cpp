// The records' own interval: the ladder width that most gaps fit, the
// finer on a tie, with steps back and gaps past a week left uncounted.
#include "analysis/record_interval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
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

// The histogram, which counts a run of equal intervals as it ends, against
// the plain count of every interval on its own, over times with runs,
// steps back, repeats and gaps past a week; and its figures, which the
// archive keeps, the same counts.
TEST(IntervalHistogram, CountsAsThePlainCountOfEachInterval) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<LogTime> times = {705801600};
    const std::uint32_t steps[] = {0, 30, 60, 61, 120, 900, 3600, 86400, 700000};
    while (times.size() < 300) {
      const std::uint32_t step = steps[random() % std::size(steps)];
      const std::size_t run = 1 + random() % 20;
      for (std::size_t i = 0; i < run; ++i)
        times.push_back(random() % 25 == 0 ? times.back() - 100 : times.back() + step);
    }
    IntervalHistogram histogram;
    std::array<std::uint64_t, bucket_ladder.size()> counts{}, sums{};
    for (std::size_t i = 1; i < times.size(); ++i) {
      histogram.note(times[i - 1], times[i]);
      if (times[i] <= times[i - 1]) continue;
      const std::uint32_t interval = times[i] - times[i - 1];
      for (std::size_t w = 0; w < bucket_ladder.size(); ++w)
        if (interval <= bucket_ladder[w]) {
          ++counts[w];
          sums[w] += interval;
          break;
        }
    }
    const auto most = static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    SCOPED_TRACE(trial);
    EXPECT_EQ(histogram.most_common(), counts[most] == 0 ? 0 : bucket_ladder[most]);
    EXPECT_EQ(histogram.usual(), counts[most] == 0 ? 0 : (sums[most] + counts[most] / 2) / counts[most]);
    // Its figures are those counts, and a histogram given them (as the
    // archive keeps them) says the same.
    const IntervalHistogram::Figures figures = histogram.figures();
    EXPECT_EQ(figures.counts, counts);
    EXPECT_EQ(figures.seconds, sums);
    IntervalHistogram kept;
    for (std::size_t w = 0; w < bucket_ladder.size(); ++w) kept.add_figures(w, figures.counts[w], figures.seconds[w]);
    EXPECT_EQ(kept.usual(), histogram.usual());
    EXPECT_EQ(kept.most_common(), histogram.most_common());
  }
}

}  // namespace
}  // namespace airtally
