// The chart's axes: time ticks after the span, round value ticks and
// short number labels.
#include "render/chart_axes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace airtally {
namespace {

constexpr std::int64_t may_14 = 705801600;  // 1992-05-14, a Thursday
constexpr std::int64_t hour = 3600, day = 86400;

// Drops the values, so cases compared through it hold the text and order of the ticks, not where
// they stand.
std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> out;
  out.reserve(ticks.size());
  for (const Tick& t : ticks) out.push_back(t.label);
  return out;
}

// A step is taken once the span divided by it, in whole numbers, is at most 8. For the full day
// 86400 / 7200 is 12 but 86400 / 10800 is 8, so it steps by three hours, and with a tick at both
// ends shows nine.
TEST(ChartAxes, TimeTicksFollowTheSpan) {
  using L = std::vector<std::string>;
  constexpr std::int64_t new_year_1993 = 725846400;
  // Forty days make 40 / 7 = 5 weeks, and the ticks begin at the first Monday inside the span. A
  // year gives 365 / 60 = 6, so steps of two months; 3650 days give 3650 / 720 = 5, so steps of
  // two years from 1994.
  const struct {
    const char* what;
    std::int64_t first, last;
    L labels;
  } cases[] = {
      {"a day: midnights as dates",
       may_14,
       may_14 + day,
       {"05-14", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00", "05-15"}},
      {"hours",
       may_14 + 600,
       may_14 + 4 * hour,
       {"00:30", "01:00", "01:30", "02:00", "02:30", "03:00", "03:30", "04:00"}},
      {"one record's minute: both ends", may_14 + 10 * hour, may_14 + 10 * hour + 60, {"10:00", "10:01"}},
      {"three records 15 minutes apart",
       may_14 + 10 * hour,
       may_14 + 10 * hour + 2700,
       {"10:00", "10:10", "10:20", "10:30", "10:40"}},
      {"days with their weekdays",
       may_14,
       may_14 + 5 * day,
       {"Thu 05-14", "Fri 05-15", "Sat 05-16", "Sun 05-17", "Mon 05-18", "Tue 05-19"}},
      {"a week across a new year: dates with years",
       new_year_1993 - 3 * day,
       new_year_1993 + 4 * day,
       {"Tue 1992-12-29", "Wed 1992-12-30", "Thu 1992-12-31", "Fri 1993-01-01", "Sat 1993-01-02", "Sun 1993-01-03",
        "Mon 1993-01-04", "Tue 1993-01-05"}},
      {"Mondays", may_14, may_14 + 40 * day, {"05-18", "05-25", "06-01", "06-08", "06-15", "06-22"}},
      {"Mondays across a new year",
       new_year_1993 - 20 * day,
       new_year_1993 + 20 * day,
       {"1992-12-14", "1992-12-21", "1992-12-28", "1993-01-04", "1993-01-11", "1993-01-18"}},
      {"months", may_14, may_14 + 365 * day, {"1992-07", "1992-09", "1992-11", "1993-01", "1993-03", "1993-05"}},
      {"years", may_14, may_14 + 3650 * day, {"1994", "1996", "1998", "2000", "2002"}},
  };
  const TimeZone utc;
  // A null zone leaves times unchanged while a UTC zone is asked to convert them; both paths must
  // give the same labels.
  for (const auto& c : cases) {
    EXPECT_EQ(labels(time_ticks(c.first, c.last)), c.labels) << c.what;
    EXPECT_EQ(labels(time_ticks(c.first, c.last, &utc)), c.labels) << c.what << ", in the UTC zone";
  }
}

// In a zone the ticks are steps of its clock, labelled as it reads, at the
// first moment it reads them: the hour that summer time skips has no tick
// of its own, the repeated one in autumn one tick, and days and months
// start at local midnights.
TEST(ChartAxes, TimeTicksInAZoneFollowItsClock) {
  constexpr std::int64_t spring = 1711846800;  // 2024-03-31T01:00:00Z: 02:00 becomes 03:00 in Berlin
  constexpr std::int64_t autumn = 1729990800;  // 2024-10-27T01:00:00Z: 03:00 becomes 02:00
  // Each span is a start and the offset in seconds that holds from it. Written out here, they need
  // no zone rules in the build.
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {spring, 7200}, {autumn, 3600}});
  const auto utc = [](int month, int d, int h) { return utc_seconds(2024, month, d, h, 0, 0); };
  // In spring the steps 02:00 and 03:00 both land on 01:00Z: the tick reads 03:00, and the second
  // is dropped because its moment is no later. In autumn the clock reads 02:00 at 00:00Z and again
  // at 01:00Z; only the first gets a tick, so the next stands two hours on.
  const struct {
    const char* what;
    std::int64_t first, last;
    std::vector<std::pair<std::int64_t, std::string>> ticks;
  } cases[] = {
      {"hours over the spring change",
       utc(3, 30, 23),
       utc(3, 31, 4),
       {{utc(3, 30, 23), "03-31"},
        {utc(3, 31, 0), "01:00"},
        {utc(3, 31, 1), "03:00"},
        {utc(3, 31, 2), "04:00"},
        {utc(3, 31, 3), "05:00"},
        {utc(3, 31, 4), "06:00"}}},
      {"hours over the autumn change",
       utc(10, 26, 22),
       utc(10, 27, 4),
       {{utc(10, 26, 22), "10-27"},
        {utc(10, 26, 23), "01:00"},
        {utc(10, 27, 0), "02:00"},
        {utc(10, 27, 2), "03:00"},
        {utc(10, 27, 3), "04:00"},
        {utc(10, 27, 4), "05:00"}}},
      {"days over the spring change",
       utc(3, 28, 23),
       utc(4, 2, 22),
       {{utc(3, 28, 23), "Fri 03-29"},
        {utc(3, 29, 23), "Sat 03-30"},
        {utc(3, 30, 23), "Sun 03-31"},
        {utc(3, 31, 22), "Mon 04-01"},
        {utc(4, 1, 22), "Tue 04-02"},
        {utc(4, 2, 22), "Wed 04-03"}}},
      {"months from local firsts",
       utc(1, 1, 0) - hour,
       utc(12, 31, 12),
       {{utc(2, 29, 23), "2024-03"},
        {utc(4, 30, 22), "2024-05"},
        {utc(6, 30, 22), "2024-07"},
        {utc(8, 31, 22), "2024-09"},
        {utc(10, 31, 23), "2024-11"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::int64_t, std::string>> ticks;
    // Positions count here as well as labels; whole seconds of this size are exact in a double, so
    // the cast back loses nothing.
    for (const Tick& t : time_ticks(c.first, c.last, &berlin))
      ticks.emplace_back(static_cast<std::int64_t>(t.value), t.label);
    EXPECT_EQ(ticks, c.ticks) << c.what;
  }
}

TEST(ChartAxes, RoundValueTicksAndShortNumbers) {
  // The magnitude is 100000, and even 500000 would need seven steps, so the step is 1000000.
  const ValueAxis bytes = value_axis(3120000);
  EXPECT_EQ(bytes.top, 4000000);
  EXPECT_EQ(labels(bytes.ticks), (std::vector<std::string>{"0", "1M", "2M", "3M", "4M"}));
  EXPECT_EQ(labels(value_axis(7).ticks), (std::vector<std::string>{"0", "2", "4", "6", "8"}));
  // At a magnitude of 1, steps of 2 would need six and 2.5 is passed over, so 5 is taken. For 120
  // the magnitude is 10, which allows 25: five steps, to 125.
  EXPECT_EQ(labels(value_axis(11.6).ticks), (std::vector<std::string>{"0", "5", "10", "15"}));  // no 2.5 for counts
  EXPECT_EQ(labels(value_axis(120).ticks), (std::vector<std::string>{"0", "25", "50", "75", "100", "125"}));
  // A maximum of 0 is raised to 1, since a zero range has no usable logarithm.
  EXPECT_EQ(labels(value_axis(0).ticks).back(), "1");
  // A difference below zero: the axis goes down to a round step under it.
  const ValueAxis both = value_axis(-5000, 80000);
  // Steps of 10000 would need nine, one below zero and eight above; 20000 needs one and four.
  EXPECT_EQ(both.bottom, -20000);
  EXPECT_EQ(labels(both.ticks), (std::vector<std::string>{"-20k", "0", "20k", "40k", "60k", "80k"}));
  EXPECT_EQ(labels(value_axis(-12, 3).ticks), (std::vector<std::string>{"-15", "-10", "-5", "0", "5"}));
  // 999999 divides once to 999.999, which three digits would print as 1e+03; being at least 999.5,
  // it is divided again and reads 1M.
  const std::pair<double, const char*> numbers[] = {{0, "0"},         {950, "950"},        {1500, "1.5k"},
                                                    {250000, "250k"}, {12345678, "12.3M"}, {4.3e9, "4.3G"},
                                                    {999999, "1M"},   {2.5e13, "25T"},     {2.5, "2.5"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(short_number(value), text) << value;
}

}  // namespace
}  // namespace airtally
