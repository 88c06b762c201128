// A page's charts: plot's buckets merged to fewer points, the sums kept.
#include "render/group_chart.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace airtally {
namespace {

constexpr std::int64_t may_14 = 705801600;

// `count` buckets of `width` from `start`, each holding one record whose
// requested bytes are its index.
ChartSpan buckets(std::int64_t start, std::uint32_t width, std::size_t count) {
  ChartSpan span;
  span.width = width;
  for (std::size_t i = 0; i < count; ++i) {
    BucketSums b;
    b.start = start + static_cast<std::int64_t>(i) * width;
    b.records = 1;
    b.counters[position(Counter::bytes_requested)] = i;
    span.buckets.push_back(b);
  }
  return span;
}

TEST(GroupChart, CoarserSpansKeepTheSumsInFewerPoints) {
  struct Case {
    std::uint32_t width;
    std::size_t count;
    std::uint32_t merged;  // the width expected
  } cases[] = {
      {60, 1440, 300},         // a day of minutes: 5 minutes
      {3600, 24 * 31, 10800},  // a month of hours: 3 hours
      {3600, 24 * 90, 86400},  // more than 60 days: a day at least, as plot draws it
      {60, 400, 60},           // few enough already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const ChartSpan merged = coarser_span(buckets(may_14, c.width, c.count), 400);
    EXPECT_EQ(merged.width, c.merged);
    EXPECT_LE(merged.buckets.size(), 400u);
    std::uint64_t records = 0, bytes = 0;
    for (const BucketSums& b : merged.buckets) {
      EXPECT_EQ(b.start % c.merged, 0);
      records += b.records;
      bytes += b.counters[position(Counter::bytes_requested)];
    }
    EXPECT_EQ(records, c.count);
    EXPECT_EQ(bytes, c.count * (c.count - 1) / 2);
  }
}

TEST(GroupChart, TheTitleAndSubtitleSayWhatIsDrawn) {
  const ChartSpan span = buckets(may_14, 900, 96);
  const ChartSpec spec = group_chart(CounterGroup::bytes, true, span, "day.kx", 96);
  EXPECT_EQ(spec.title, "Bytes, 1992-05-14 00:00 to 1992-05-15 00:00 UTC");
  EXPECT_EQ(spec.subtitle, "day.kx: 96 records, 15 min per point");
  ASSERT_EQ(spec.panels.size(), 2u);
  // The bytes not sent: requested less transmitted, then the reasons,
  // overwritten and too old only with a current log.
  EXPECT_EQ(spec.panels[1].series.size(), 6u);
  EXPECT_EQ(chart_spec(CounterGroup::bytes, false).panels[1].series.size(), 4u);
  EXPECT_EQ(group_chart(CounterGroup::bytes, true, span, "day.kx", 1).subtitle, "day.kx: 1 record, 15 min per point");
}

}  // namespace
}  // namespace airtally
