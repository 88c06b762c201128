// The TIME values of --from and --to, the range they make, and --bucket:
// what each gives and the message for each way it can be wrong.
#include "kxtool/time_option.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "log/utc_calendar.h"

namespace airtally::kxtool {
namespace {

// The expected value is an optional, so a valid time of 0 ("@0") stays distinct from a refusal.
// The limits come in pairs one second apart: 2106-02-07T06:28:15 is 4294967295, the largest 32-bit
// value, and 06:28:16 is refused. An offset is subtracted, so 12:05+02:00 gives the same 705837900
// as 10:05.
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
      {"1992-05-14 10:05", 705837900},
      {"1992-05-14T10", 705837600},
      {"1992-05-14T12:05+02:00", 705837900},
      {"1992-5-14", std::nullopt},
      {"1992-05-14T10:05:5", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"1992-05-14ZZ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time(text), expected) << text;
}

// Checks the calendar arithmetic against timegm, which reads its fields as UTC whatever the
// machine's zone. The loop ends at 2105 because 32-bit time runs out in February 2106.
TEST(TimeOption, DatesAgreeWithTheCLibrary) {
  for (int year = 1970; year <= 2105; ++year)
    for (int month = 1; month <= 12; ++month) {
      std::tm tm{};
      // A tm counts years from 1900 and months from 0, so May 1992 is stored as 92 and 4.
      tm.tm_year = year - 1900;
      tm.tm_mon = month - 1;
      // Day 28 exists in every month, so no date rolls over into the next; a leap day that was
      // missed would show from March on.
      tm.tm_mday = 28;
      tm.tm_hour = 13;
      tm.tm_min = 7;
      tm.tm_sec = 9;
      ASSERT_EQ(utc_seconds(year, month, 28, 13, 7, 9), timegm(&tm)) << year << "-" << month;
    }
}

// The usage error of --from and --to, or "" when the range is good.
std::string range_error(const std::string& from, const std::string& to) {
  // The struct is filled directly, without a command line, and the default zone reads times
  // without an offset as UTC.
  TimeRange range;
  return RangeOptions{from, to}.read(range);
}

// Also fixes the order of the checks: form first, then the fields, then the 32-bit range.
// 1900-02-29 is both a day that does not exist and a time before 1970, and the message must be
// about the day. 1970-01-01T00:30+01:00 has good fields but falls 1800 seconds before the first
// time.
TEST(TimeOption, EachFaultNamesItsField) {
  const std::string forms =
      "expected YYYY-MM-DD, YYYY-MM-DDTHH[:MM[:SS]] or YYYY-MM-DD HH[:MM[:SS]] with an optional Z or UTC offset "
      "(+HH:MM, +HHMM, +HH, or -), or @SECONDS";
  const std::pair<const char*, std::string> cases[] = {
      {"1992-02-30", "no such day: February 1992 has 29 days"},
      {"1993-02-29T10:00", "no such day: February 1993 has 28 days"},
      {"1900-02-29", "no such day: February 1900 has 28 days"},
      {"1992-04-31 10:00", "no such day: April 1992 has 30 days"},
      {"1992-05-00", "no such day: May 1992 has 31 days"},
      {"1992-13-01", "month 13 is out of range (01 to 12)"},
      {"1992-00-10", "month 00 is out of range (01 to 12)"},
      {"1992-05-14T24:00", "hour 24 is out of range (00 to 23)"},
      {"1992-05-14 24", "hour 24 is out of range (00 to 23)"},
      {"1992-05-14T10:60", "minute 60 is out of range (00 to 59)"},
      {"1992-05-14T10:05:60Z", "second 60 is out of range (00 to 59)"},
      {"1992-05-14T10:00+24:00", "UTC offset +24:00 is out of range (-23:59 to +23:59)"},
      {"1992-05-14T10:00-0560", "UTC offset -05:60 is out of range (-23:59 to +23:59)"},
      {"1969-12-31T23:59:59", "outside the times a log can hold, from 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"},
      {"1970-01-01T00:30+01:00", "outside the times a log can hold, from 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"},
      {"@4294967296", "outside the times a log can hold, from 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z"},
      {"yesterday", forms},
      {"1992-05-14T10:0", forms},
      {"1992-05-14T10:00+2", forms},
      {"1992-02-30x", forms},  // the form is read before the fields
  };
  // Each text goes through both options, so the reason must be the same for the two and only the
  // option's name may differ.
  for (const auto& [text, reason] : cases) {
    EXPECT_EQ(range_error(text, ""), std::string("--from: bad time '") + text + "': " + reason);
    EXPECT_EQ(range_error("", text), std::string("--to: bad time '") + text + "': " + reason);
  }
}

// The ends are compared as instants, not as texts: 12:00+02:00 and 10:00 are both 10:00 UTC, which
// leaves no second between them. One second of difference is enough for a range. The messages show
// the text as typed beside the instant it was read as.
TEST(TimeOption, ARangeWithNoTimeInItIsAnError) {
  const struct {
    const char* from;
    const char* to;
    std::string error;
  } cases[] = {
      {"1992-05-14T10:00", "1992-05-14T10:00:01", ""},
      {"1992-05-14T10:00", "", ""},
      {"", "@1", ""},
      {"@4294967295", "", ""},
      {"1992-05-14T10:00", "1992-05-14T10:00",
       "--from '1992-05-14T10:00' (1992-05-14T10:00:00Z) is not before --to '1992-05-14T10:00' "
       "(1992-05-14T10:00:00Z): no record can be in the range"},
      {"1992-05-14T12:00+02:00", "1992-05-14 10:00",
       "--from '1992-05-14T12:00+02:00' (1992-05-14T10:00:00Z) is not before --to '1992-05-14 10:00' "
       "(1992-05-14T10:00:00Z): no record can be in the range"},
      {"1992-05-15", "1992-05-14T23:59:59",
       "--from '1992-05-15' (1992-05-15T00:00:00Z) is not before --to '1992-05-14T23:59:59' "
       "(1992-05-14T23:59:59Z): no record can be in the range"},
      {"", "1970-01-01",
       "--to '1970-01-01' (1970-01-01T00:00:00Z) is the first time a log can hold: no record is before it"},
      // A bad time is told before the range.
      {"1992-05-15", "1992-05-14T25:00", "--to: bad time '1992-05-14T25:00': hour 25 is out of range (00 to 23)"},
  };
  for (const auto& c : cases) EXPECT_EQ(range_error(c.from, c.to), c.error) << c.from << " " << c.to;
  TimeRange range;
  // The offset belongs to its own end only: 12:00+02:00 becomes 10:00 UTC, 705801600 + 36000,
  // while 11:00 stays as written, 705801600 + 39600. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  ASSERT_EQ((RangeOptions{"1992-05-14T12:00+02:00", "1992-05-14T11:00"}.read(range)), "");
  EXPECT_EQ(range.from, 705837600u);
  EXPECT_EQ(range.to, 705841200u);
}

// On a zone's clock: a time it skips or repeats refused by name with the
// change, and every time a message writes in the zone with its offset.
TEST(TimeOption, OnAZonesClockEachFaultIsWordedInTheZone) {
  // Each pair is a start in UTC seconds and the offset in seconds from then on. Both 2024 changes
  // fall at 01:00 UTC: in March the clock jumps from 02:00 to 03:00, so 02:30 never occurs, and in
  // October it goes back from 03:00 to 02:00, so 02:15 occurs twice.
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}, {1729990800, 3600}});
  const struct {
    const char* from;
    const char* to;
    std::string error;
  } cases[] = {
      {"2024-03-31 02:30", "",
       "--from: bad time '2024-03-31 02:30': no such time in Europe/Berlin: its clock goes from 02:00 to 03:00 on "
       "2024-03-31"},
      {"", "2024-10-27T02:15",
       "--to: bad time '2024-10-27T02:15': Europe/Berlin's clock reads it twice, at 2024-10-27T02:15:00+02:00 and at "
       "2024-10-27T02:15:00+01:00: give the offset of the one meant"},
      {"2024-10-27T02:15+01:00", "2024-10-27T03:00", ""},
      {"2024-03-31", "2024-03-30T23:00",
       "--from '2024-03-31' (2024-03-31T00:00:00+01:00) is not before --to '2024-03-30T23:00' "
       "(2024-03-30T23:00:00+01:00): no record can be in the range"},
      {"1970-01-01T00:30", "",
       "--from: bad time '1970-01-01T00:30': outside the times a log can hold, from 1970-01-01T01:00:00+01:00 to "
       "2106-02-07T07:28:15+01:00"},
  };
  // An explicit offset settles a repeated time: 02:15+01:00 on 27 October is 01:15 UTC, 45 minutes
  // before 03:00 on the zone's clock, so that range is good.
  for (const auto& c : cases) {
    TimeRange range;
    EXPECT_EQ((RangeOptions{c.from, c.to}.read(range, berlin)), c.error) << c.from << " " << c.to;
  }
}

// The limit is the same in every unit: 52 weeks, 364 days, 8736 hours and 524160 minutes all make
// 31449600 seconds, and one more of any unit is refused. The twenty-digit count does not fit in 64
// bits, yet must be reported as over the limit, neither wrapped to a small number nor called
// malformed.
TEST(BucketOption, EverySpellingUpToTheLimitAndTheMessagesPastIt) {
  const std::string over = " is over the limit of 52w (364 days)";
  const std::string bad = "': expected a number and m, h, d or w (15m, 1h, 1d, 1w), up to 52w";
  const struct {
    const char* text;
    std::uint32_t seconds;
    std::string error;
  } cases[] = {
      {"15m", 900, ""},
      {"52w", 31449600, ""},
      {"364d", 31449600, ""},
      {"8736h", 31449600, ""},
      {"524160m", 31449600, ""},
      {"53w", 0, "--bucket: 53w" + over},
      {"365d", 0, "--bucket: 365d" + over},
      {"8737h", 0, "--bucket: 8737h" + over},
      {"524161m", 0, "--bucket: 524161m" + over},
      {"99999999999999999999m", 0, "--bucket: 99999999999999999999m" + over},
      {"0h", 0, "--bucket: 0h is no time: the shortest is 1m"},
      {"7x", 0, "--bucket: bad duration '7x" + bad},
      {"60s", 0, "--bucket: bad duration '60s" + bad},
      {"1.5h", 0, "--bucket: bad duration '1.5h" + bad},
  };
  for (const auto& c : cases) {
    // Starts at 0, the value the failing rows expect, so a refused duration that left a partial
    // result here would show.
    std::uint32_t seconds = 0;
    EXPECT_EQ(read_duration_option("--bucket", c.text, seconds), c.error) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

// With the end left out, ranges that meet at 200 share no record: a time of 200 belongs to the one
// that starts there.
TEST(TimeRange, FromInclusiveToExclusive) {
  TimeRange range{100, 200};
  EXPECT_FALSE(range.holds(99));
  EXPECT_TRUE(range.holds(100));
  EXPECT_TRUE(range.holds(199));
  EXPECT_FALSE(range.holds(200));
  // The default range must hold even the last 32-bit second, which an exclusive end of 4294967295
  // would leave out.
  EXPECT_TRUE(TimeRange{}.holds(4294967295u));
}

}  // namespace
}  // namespace airtally::kxtool
