// The chart's axes: time ticks after the span, round value ticks and
// short number labels.
#include "export/chart_axes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace airtally {
namespace {

// 705801600 is 8169 whole days of 86400 seconds, so it is midnight UTC and the offsets added below
// land on whole hours and dates.
constexpr std::int64_t may_14 = 705801600;  // 1992-05-14, a Thursday
constexpr std::int64_t hour = 3600, day = 86400;

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> out;
  for (const Tick& t : ticks) out.push_back(t.label);
  return out;
}

TEST(ChartAxes, TimeTicksFollowTheSpan) {
  using L = std::vector<std::string>;
  // Both ends of the span get a tick when they fall on a step, so a day in steps of three hours
  // gives nine labels, the last being the next midnight.
  EXPECT_EQ(labels(time_ticks(may_14, may_14 + day)),
            (L{"00:00", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00", "00:00"}));
  // The span starts at 00:10, so the first tick moves up to the next whole hour, while the one at
  // the very end stays.
  EXPECT_EQ(labels(time_ticks(may_14 + 600, may_14 + 4 * hour)), (L{"01:00", "02:00", "03:00", "04:00"}));
  EXPECT_EQ(labels(time_ticks(may_14, may_14 + 5 * day)), (L{"05-14", "05-15", "05-16", "05-17", "05-18", "05-19"}));
  EXPECT_EQ(labels(time_ticks(may_14, may_14 + 40 * day)),
            (L{"05-18", "05-25", "06-01", "06-08", "06-15", "06-22"}));  // Mondays
  // Ticks sit on the first of a month: 1992-05-01 lies before the span, which makes July the first
  // label in steps of two months.
  EXPECT_EQ(labels(time_ticks(may_14, may_14 + 365 * day)),
            (L{"1992-07", "1992-09", "1992-11", "1993-01", "1993-03", "1993-05"}));
  EXPECT_EQ(labels(time_ticks(may_14, may_14 + 3650 * day)),
            (L{"1994", "1996", "1998", "2000", "2002"}));
}

TEST(ChartAxes, RoundValueTicksAndShortNumbers) {
  const ValueAxis bytes = value_axis(3120000);
  // The top is the first whole step at or above the maximum: steps of 1M take 3.12M up to 4M.
  EXPECT_EQ(bytes.top, 4000000);
  EXPECT_EQ(labels(bytes.ticks), (std::vector<std::string>{"0", "1M", "2M", "3M", "4M"}));
  EXPECT_EQ(labels(value_axis(7).ticks), (std::vector<std::string>{"0", "2", "4", "6", "8"}));
  EXPECT_EQ(labels(value_axis(11.6).ticks), (std::vector<std::string>{"0", "5", "10", "15"}));  // no 2.5 for counts
  EXPECT_EQ(labels(value_axis(120).ticks), (std::vector<std::string>{"0", "25", "50", "75", "100", "125"}));
  // A maximum of zero still gets an axis with some height.
  EXPECT_EQ(labels(value_axis(0).ticks).back(), "1");
  // 999999 checks that rounding carries into the next unit, giving "1M" and not "1000k".
  const std::pair<double, const char*> numbers[] = {{0, "0"},       {950, "950"},     {1500, "1.5k"},
                                                    {250000, "250k"}, {12345678, "12.3M"}, {4.3e9, "4.3G"},
                                                    {999999, "1M"},  {2.5e13, "25T"}, {2.5, "2.5"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(short_number(value), text) << value;
}

}  // namespace
}  // namespace airtally
