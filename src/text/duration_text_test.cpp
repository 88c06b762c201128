// Durations: DURATION's text read, with its limit in every unit and numbers
// past any integer; and both wordings, a gap's length and a chart point's
// width.
#include "text/duration_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace airtally {
namespace {

// Defined again because the reader's own unit constants are local to its source file.
constexpr std::uint32_t week = 604800;

// A refused text must give 0 seconds as well as its fault. The first over-limit rows sit one unit
// above the largest accepted count, so an off-by-one shows in whichever unit it occurs.
// 18446744073709551616 is 2 to the 64th, which would wrap to 0 and be reported as zero instead of
// over_limit. The last row hides a letter behind digits already past the limit, so it fails if
// reading stops once the count is too large.
TEST(Duration, ReadWithItsLimitInEveryUnit) {
  using enum DurationFault;
  const struct {
    const char* text;
    std::uint32_t seconds;
    DurationFault fault;
  } parsed[] = {{"15m", 900, none},
                {"1h", 3600, none},
                {"1d", 86400, none},
                {"1w", 604800, none},
                {"90m", 5400, none},
                {"015m", 900, none},
                // The limit, 52 weeks, in every unit; a minute over it in each.
                {"52w", 52 * week, none},
                {"364d", 52 * week, none},
                {"8736h", 52 * week, none},
                {"524160m", 52 * week, none},
                {"524161m", 0, over_limit},
                {"8737h", 0, over_limit},
                {"365d", 0, over_limit},
                {"53w", 0, over_limit},
                // Numbers past any integer: over the limit, not wrapped round to a small one.
                {"99999999999999999999m", 0, over_limit},
                {"18446744073709551616w", 0, over_limit},
                {"00000000000000000000000001h", 3600, none},
                {"0m", 0, zero},
                {"000w", 0, zero},
                {"1", 0, malformed},
                {"m", 0, malformed},
                {"1s", 0, malformed},
                {"-1h", 0, malformed},
                {"1.5h", 0, malformed},
                {"", 0, malformed},
                {"1 h", 0, malformed},
                {"1H", 0, malformed},
                {"99999999999999999999x", 0, malformed},
                {"9999999999999999999a9m", 0, malformed}};
  for (const auto& c : parsed) {
    const DurationText read = read_duration(c.text);
    EXPECT_EQ(read.fault, c.fault) << c.text;
    EXPECT_EQ(read.seconds, c.seconds) << c.text;
  }
  // Ties the header's constant to the 31449600 seconds that the limit rows expect.
  EXPECT_EQ(max_duration, 52 * week);
}

// The zero parts left out are leading ones in 90 and a middle one in 87300. The largest case is
// the top 32-bit value: 49710 days leave 23295 seconds, which are 6 hours, 28 minutes and 15
// seconds.
TEST(Duration, GapLengthsAreWrittenAsTheGapOption) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0s"},
                                                         {90, "1m 30s"},
                                                         {3600, "1h"},
                                                         {86400 + 900, "1d 15m"},
                                                         {1209600, "14d"},
                                                         {86400 + 3600 + 60 + 1, "1d 1h 1m 1s"},
                                                         {4294967295u, "49710d 6h 28m 15s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(gap_length_text(seconds), text) << seconds;
}

// 5400 is no whole number of hours and 90 no whole number of minutes, so each falls to the next
// smaller unit. The count is dropped from the per wording only when the width is exactly one unit.
TEST(Duration, PointWidthsAreNamedInTheirLargestWholeUnit) {
  const struct {
    std::uint32_t width;
    const char* name;
    const char* per;
  } cases[] = {
      {60, "1 min", "per minute"},  {900, "15 min", "per 15 min"},        {3600, "1 h", "per hour"},
      {10800, "3 h", "per 3 h"},    {86400, "1 day", "per day"},          {2 * 86400, "2 days", "per 2 days"},
      {week, "1 week", "per week"}, {2 * week, "2 weeks", "per 2 weeks"}, {4 * week, "4 weeks", "per 4 weeks"},
      {90, "90 s", "per 90 s"},     {5400, "90 min", "per 90 min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(point_width_text(c.width), c.name) << c.width;
    EXPECT_EQ(per_point_text(c.width), c.per) << c.width;
  }
}

}  // namespace
}  // namespace airtally
