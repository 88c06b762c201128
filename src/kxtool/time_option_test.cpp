// The TIME values of --from and --to.
#include "kxtool/time_option.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "log/utc_calendar.h"

namespace airtally::kxtool {
namespace {

TEST(TimeOption, EveryFormAndItsLimits) {
  const std::pair<const char*, std::optional<LogTime>> cases[] = {
      {"1992-05-14", 705801600},
      {"1992-05-14Z", 705801600},
      {"1992-05-14T10:05", 705837900},
      {"1992-05-14T10:05Z", 705837900},
      {"1992-05-14T10:05:59", 705837959},
      {"1992-05-14T10:05:59Z", 705837959},
      {"@0", 0},
      {"@705837959", 705837959},
      {"@4294967295", 4294967295u},
      {"1970-01-01", 0},
      {"2106-02-07T06:28:15", 4294967295u},
      {"2000-02-29", 951782400},
      {"@4294967296", std::nullopt},
      {"@-1", std::nullopt},
      {"@", std::nullopt},
      {"@12a", std::nullopt},
      {"2106-02-07T06:28:16", std::nullopt},
      {"1969-12-31T23:59:59", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"1999-02-29", std::nullopt},
      {"1992-13-01", std::nullopt},
      {"1992-04-31", std::nullopt},
      {"1992-05-14T24:00", std::nullopt},
      {"1992-05-14T10:60", std::nullopt},
      {"1992-05-14T10:05:60", std::nullopt},
      {"1992-05-14 10:05", std::nullopt},
      {"1992-5-14", std::nullopt},
      {"1992-05-14T10", std::nullopt},
      {"1992-05-14T10:05:5", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"1992-05-14ZZ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time(text), expected) << text;
}

TEST(TimeOption, DatesAgreeWithTheCLibrary) {
  for (int year = 1970; year <= 2105; ++year)
    for (int month = 1; month <= 12; ++month) {
      std::tm tm{};
      tm.tm_year = year - 1900;
      tm.tm_mon = month - 1;
      tm.tm_mday = 28;
      tm.tm_hour = 13;
      tm.tm_min = 7;
      tm.tm_sec = 9;
      ASSERT_EQ(utc_seconds(year, month, 28, 13, 7, 9), timegm(&tm)) << year << "-" << month;
    }
}

TEST(TimeRange, FromInclusiveToExclusive) {
  TimeRange range{100, 200};
  EXPECT_FALSE(range.holds(99));
  EXPECT_TRUE(range.holds(100));
  EXPECT_TRUE(range.holds(199));
  EXPECT_FALSE(range.holds(200));
  EXPECT_TRUE(TimeRange{}.holds(4294967295u));
}

}  // namespace
}  // namespace airtally::kxtool
