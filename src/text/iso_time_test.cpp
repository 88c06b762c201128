// ISO times and the other date and time texts against their plain twin,
// gmtime with snprintf or strftime, on walks across days and over the top
// of the clock's range; the zoned writer against iso_text in a zone, on
// every change of offset of real zones.
#include "text/iso_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "log/zone_database.h"

namespace airtally {
namespace {

std::string plain_iso(LogTime time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

TEST(IsoTime, MatchesGmtimeOnWalksAcrossDaysAndTheTopOfTheRange) {
  std::vector<LogTime> times = {705837959,   0,         4294967295u, 4294967238u, 3542,        4294944000u,
                                4294943999u, 951782400, 951868799,   951868800,   2085892095u, 2085892096u};
  std::mt19937 rng(11);
  LogTime t = 705837959;
  for (int i = 0; i < 100000; ++i) {
    switch (rng() % 6) {
      case 0:
        t = static_cast<LogTime>(rng());
        break;
      case 1:
        t -= static_cast<LogTime>(rng() % 100000);
        break;
      case 2:
        t = static_cast<LogTime>(4294944000u + rng() % 46592 - 23296);
        break;
      default:
        t += static_cast<LogTime>(rng() % 1000);
        break;
    }
    times.push_back(t);
  }
  IsoTimeWriter writer;
  for (LogTime time : times) {
    char text[iso_time_size];
    ASSERT_EQ(std::string(text, writer.put(text, time)), plain_iso(time)) << time;
    ASSERT_EQ(iso_text(time), plain_iso(time)) << time;
  }
}

// `seconds` through gmtime and strftime's `format`.
std::string plain_strftime(std::int64_t seconds, const char* format) {
  const std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[128];
  return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

TEST(TimeTexts, EachMatchesStrftimeOnTheDaysThePagesAndChartsShow) {
  const struct {
    const char* format;
    std::string (*text)(std::int64_t);
  } texts[] = {
      {"%Y-%m-%dT%H:%M:%SZ", iso_text}, {"%Y-%m-%d", iso_date}, {"%Y-%m", iso_month}, {"%Y", year_text},
      {"%m-%d", month_day_text},        {"%H:%M", clock_text},  {"%a", weekday_text}, {"%Y-%m-%d %H:%M", date_and_time},
  };
  // The Monday before 1970 that weekly buckets start on, a leap day, the
  // turn of 2038 and the log's last second, and random seconds between.
  std::vector<std::int64_t> times = {-3 * 86400, -1,         0,          951782400,  951868799,
                                     2147483647, 2147483648, 4294967295, 4294967296, 4294944000};
  std::mt19937_64 rng(13);
  for (int i = 0; i < 20000; ++i) times.push_back(static_cast<std::int64_t>(rng() % 4400000000ULL) - 86400);
  for (std::int64_t t : times)
    for (const auto& [format, text] : texts) ASSERT_EQ(text(t), plain_strftime(t, format)) << format << " " << t;
}

TEST(TimeTexts, AnHourSpanNamesItsDateAndBothHours) {
  const struct {
    std::int64_t start;
    const char* expected;
  } cases[] = {
      {705801600 + 10 * 3600, "1992-05-14 10:00 to 11:00 UTC"},
      {705801600 + 23 * 3600, "1992-05-14 23:00 to 00:00 UTC"},  // the last hour ends the next day
      {0, "1970-01-01 00:00 to 01:00 UTC"},
      {4294965600, "2106-02-07 06:00 to 07:00 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(hour_span_text(c.start, c.start + 3600), c.expected) << c.start;
}

// Times in a zone carry the offset in effect there, either side of a change.
TEST(TimeTexts, AZonedTimeCarriesItsOffset) {
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}});
  const TimeZone kathmandu("Asia/Kathmandu", {{0, 19800}, {504901800, 20700}});
  const struct {
    const TimeZone* zone;
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {&berlin, 1711846799, "2024-03-31T01:59:59+01:00"},
      {&berlin, 1711846800, "2024-03-31T03:00:00+02:00"},
      {&kathmandu, 504901800, "1986-01-01T00:15:00+05:45"},
      {nullptr, 1711846800, "2024-03-31T01:00:00Z"},
  };
  const TimeZone utc;
  for (const auto& c : cases) EXPECT_EQ(iso_text(c.seconds, c.zone ? *c.zone : utc), c.expected) << c.expected;
  EXPECT_EQ(offset_text(-18000), "-05:00");
  EXPECT_EQ(offset_text(0), "+00:00");
  EXPECT_EQ(offset_text(3208), "+00:53:28");  // Berlin's offset before 1893
}

// Times for a zoned writer: a few seconds either side of each change of
// offset within the log's range, in order as a log's records run across
// them, then a walk of jumps, steps back and steps on, which leaves and
// re-enters the writer's day and span.
std::vector<LogTime> times_around_changes(const TimeZone& zone, std::uint32_t seed) {
  std::vector<LogTime> times = {0, 1, 86399, 86400, 4294967295u, 4294944000u, 4294943999u};
  for (const OffsetSpan& span : zone.spans())
    if (span.start >= 0 && span.start <= 4294967295)  // the first span starts at the dawn of time
      for (std::int64_t t = span.start - 3; t <= span.start + 3; ++t)
        if (t >= 0 && t <= 4294967295) times.push_back(static_cast<LogTime>(t));
  std::mt19937 rng(seed);
  LogTime t = 1711846800;
  for (int i = 0; i < 50000; ++i) {
    switch (rng() % 5) {
      case 0:
        t = static_cast<LogTime>(rng());
        break;
      case 1:
        t -= static_cast<LogTime>(rng() % 200000);
        break;
      default:
        t += static_cast<LogTime>(rng() % 2000);
        break;
    }
    times.push_back(t);
  }
  return times;
}

void expect_writer_matches_iso_text(const TimeZone& zone, std::uint32_t seed) {
  ZonedIsoTimeWriter writer(zone);
  for (LogTime time : times_around_changes(zone, seed)) {
    char text[zoned_iso_time_room];
    ASSERT_EQ(std::string(text, writer.put(text, time)), iso_text(time, zone)) << zone.name() << " " << time;
  }
}

// Zones made by hand: an offset with seconds, a date before 1970 on a
// negative offset, a far east one past the top of the 32-bit range, and
// changes that cross local midnight both ways.
TEST(ZonedIsoTime, MatchesIsoTextInZonesMadeByHand) {
  const TimeZone zones[] = {
      {"Old/Berlin", {{0, 3208}, {86400 * 3 + 7, 3600}, {1711846800, 7200}, {1729990800, 3600}}},
      {"West/Far", {{0, -36000}, {500000000, -39600}}},
      {"East/Far", {{0, 50400}, {4294900000, 46800}}},
      {"Midnight/Skips", {{0, 0}, {705801600 - 1800, 3600}, {705888000 - 3600, -1800}, {705974400, 0}}},
  };
  std::uint32_t seed = 31;
  for (const TimeZone& zone : zones) expect_writer_matches_iso_text(zone, seed++);
}

TEST(ZonedIsoTime, MatchesIsoTextAtEveryChangeOfRealZones) {
  if (!zone_rules_available()) GTEST_SKIP() << "built without zone rules";
  std::uint32_t seed = 41;
  for (const char* name :
       {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Asia/Kathmandu", "Pacific/Apia"}) {
    const ZoneLookup found = load_zone(name);
    ASSERT_EQ(found.fault, ZoneFault::none) << name;
    expect_writer_matches_iso_text(found.zone, seed++);
  }
}

TEST(ZonedIsoTime, WritesTheOffsetOfEachSideOfAChange) {
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}});
  ZonedIsoTimeWriter writer(berlin);
  const struct {
    LogTime time;
    const char* expected;
  } cases[] = {
      {1711846799, "2024-03-31T01:59:59+01:00"},
      {1711846800, "2024-03-31T03:00:00+02:00"},
      {1711836000, "2024-03-30T23:00:00+01:00"},  // back across midnight
      {1711839600, "2024-03-31T00:00:00+01:00"},
  };
  for (const auto& c : cases) {
    char text[zoned_iso_time_room];
    EXPECT_EQ(std::string(text, writer.put(text, c.time)), c.expected);
  }
}

}  // namespace
}  // namespace airtally
