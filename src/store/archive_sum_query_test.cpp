#include "store/archive_sum_query.h"

#include <gtest/gtest.h>

namespace airtally::store {
namespace {

// Whether a zone's periods are whole UTC hours over a range: only then
// may the archive's hourly sums go whole into them.
TEST(ArchiveSumQuery, HoursGoWholeOnlyWhereEveryOffsetAndChangeIsOnTheHour) {
  constexpr std::int64_t h = 3600, change = 1711846800;  // 2024-03-31T01:00:00Z
  const TimeZone berlin("Berlin", {{0, h}, {change, 2 * h}});
  const TimeZone kolkata("Kolkata", {{0, 5 * h + 1800}});
  const TimeZone later_half("Later half", {{0, h}, {change, h + 1800}});
  const TimeZone off_the_hour("Off the hour", {{0, h}, {change + 1800, 2 * h}});
  const struct {
    const char* what;
    const TimeZone& zone;
    std::uint64_t from, to;
    bool whole;
  } cases[] = {
      {"UTC", utc_zone(), 0, std::uint64_t{1} << 32, true},
      {"a change on the hour", berlin, 0, std::uint64_t{1} << 32, true},
      {"half an hour off UTC", kolkata, change, change + h, false},
      {"a half-hour offset after the range", later_half, change - 2 * h, change, true},
      {"a half-hour offset from the range's end", later_half, change - 2 * h, change + 1, false},
      {"a change between hours", off_the_hour, change, change + 2 * h, false},
      {"a change between hours before the range", off_the_hour, change + h, change + 2 * h, true},
      // The hour a bound cuts is added at its start, before the change.
      {"a change within the hour the range starts in", off_the_hour, change + 2000, change + 2 * h, false},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_hours_in(c.zone, c.from, c.to), c.whole) << c.what;
}

}  // namespace
}  // namespace airtally::store
