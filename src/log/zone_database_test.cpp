// Zones loaded by name from the system's rules give the rules' own offsets
// (held to cctz's lookup of each time) and the 2024 changes of Berlin and
// New York; names that are no zone's, or would reach outside the rules'
// folder, are refused before any file is opened.
#include "log/zone_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#if __has_include(<cctz/time_zone.h>)
#include <cctz/time_zone.h>
#define ZONE_RULES_HERE 1
#endif

namespace airtally {
namespace {

TEST(ZoneDatabase, NamesThatAreNoZonesNamesAreRefusedAsSuch) {
  for (const char* name : {"", "/etc/passwd", "../etc/passwd", "Europe/../../etc/passwd", "Europe//Berlin",
                           "Europe/Berlin/", "a b", "Europe/Berlin\n", "./UTC"}) {
    EXPECT_FALSE(is_zone_name(name)) << name;
    EXPECT_EQ(load_zone(name).fault, ZoneFault::bad_name) << name;
  }
  for (const char* name : {"UTC", "Europe/Berlin", "America/Argentina/Buenos_Aires", "Etc/GMT+5", "GMT-0", "EST5EDT"})
    EXPECT_TRUE(is_zone_name(name)) << name;
  EXPECT_TRUE(load_zone("UTC").zone.is_utc());
}

#ifdef ZONE_RULES_HERE
TEST(ZoneDatabase, OffsetsAreTheRulesOwnAtEveryTime) {
  ASSERT_TRUE(zone_rules_available());
  std::mt19937_64 random(26);
  for (const char* name : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                           "America/Sao_Paulo", "Pacific/Apia", "Asia/Kathmandu"}) {
    const ZoneLookup found = load_zone(name);
    ASSERT_EQ(found.fault, ZoneFault::none) << name;
    cctz::time_zone rules;
    ASSERT_TRUE(cctz::load_time_zone(name, &rules));
    std::vector<std::int64_t> times;
    for (const OffsetSpan& span : found.zone.spans())
      if (span.start > -86400) times.insert(times.end(), {span.start - 1, span.start});
    for (int i = 0; i < 5000; ++i) times.push_back(static_cast<std::int64_t>(random() % 0x100000000ULL));
    for (const std::int64_t t : times) {
      const auto offset = rules.lookup(cctz::time_point<cctz::seconds>(cctz::seconds(t))).offset;
      EXPECT_EQ(found.zone.offset_at(t), offset) << name << " at " << t;
    }
  }
}

TEST(ZoneDatabase, The2024ChangesOfBerlinAndNewYork) {
  struct Case {
    const char* zone;
    std::int64_t before, after;  // offsets either side of the change
    std::int64_t change;
  } const cases[] = {
      {"Europe/Berlin", 3600, 7200, 1711846800},         // 2024-03-31T01:00:00Z
      {"Europe/Berlin", 7200, 3600, 1729990800},         // 2024-10-27T01:00:00Z
      {"America/New_York", -18000, -14400, 1710054000},  // 2024-03-10T07:00:00Z
      {"America/New_York", -14400, -18000, 1730613600},  // 2024-11-03T06:00:00Z
  };
  for (const Case& c : cases) {
    const TimeZone zone = load_zone(c.zone).zone;
    EXPECT_EQ(zone.offset_at(c.change - 1), c.before) << c.zone;
    EXPECT_EQ(zone.offset_at(c.change), c.after) << c.zone;
  }
}

TEST(ZoneDatabase, UnknownZonesAndTheLocalZone) {
  EXPECT_EQ(load_zone("Mars/Olympus_Mons").fault, ZoneFault::unknown);
  const char* was = std::getenv("TZ");
  ::setenv("TZ", "America/New_York", 1);
  const ZoneLookup local = load_zone("local");
  if (was != nullptr)
    ::setenv("TZ", was, 1);
  else
    ::unsetenv("TZ");
  ASSERT_EQ(local.fault, ZoneFault::none);
  EXPECT_EQ(local.zone.offset_at(1710054000), -14400);
  EXPECT_FALSE(local.zone.is_utc());
  // A TZ that names no zone is said, not taken for UTC.
  ::setenv("TZ", "Mars/Olympus_Mons", 1);
  const ZoneFault unknown_local = load_zone("local").fault;
  ::setenv("TZ", ":Europe/Berlin", 1);
  const ZoneLookup berlin = load_zone("local");
  if (was != nullptr)
    ::setenv("TZ", was, 1);
  else
    ::unsetenv("TZ");
  EXPECT_EQ(unknown_local, ZoneFault::unknown);
  ASSERT_EQ(berlin.fault, ZoneFault::none);
  EXPECT_EQ(berlin.zone.offset_at(1711846800), 7200);
}
#endif

}  // namespace
}  // namespace airtally
