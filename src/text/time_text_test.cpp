// The forms a time's text takes, the UTC offsets taken off it, and what is
// wrong with it, by kind; the dates are held to the C library in kxtool's
// option tests.
#include "text/time_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace airtally {
namespace {

constexpr LogTime may_14 = 705801600;  // 1992-05-14T00:00:00Z

TEST(TimeText, EveryFormGivesItsUtcTime) {
  const std::pair<const char*, LogTime> cases[] = {
      {"1992-05-14", may_14},
      {"1992-05-14Z", may_14},
      {"1992-05-14T10", may_14 + 36000},
      {"1992-05-14 10", may_14 + 36000},
      {"1992-05-14T10:05", may_14 + 36300},
      {"1992-05-14 10:05", may_14 + 36300},
      {"1992-05-14T10:05:59", may_14 + 36359},
      {"1992-05-14 10:05:59", may_14 + 36359},
      {"1992-05-14T10Z", may_14 + 36000},
      {"1992-05-14T10:05Z", may_14 + 36300},
      {"1992-05-14 10:05:59Z", may_14 + 36359},
      {"1992-05-14T23:59:59", may_14 + 86399},
      {"1992-02-29T12:00", 699364800},
      {"2000-02-29", 951782400},
      {"@0", 0},
      {"@0000000001", 1},
      {"@4294967295", 4294967295u},
      {"1970-01-01T00:00:00", 0},
      {"2106-02-07T06:28:15Z", 4294967295u},
  };
  for (const auto& [text, time] : cases) {
    const TimeText read = read_time_text(text);
    EXPECT_EQ(read.fault, TimeTextFault::none) << text;
    EXPECT_EQ(read.time, time) << text;
  }
}

TEST(TimeText, AnOffsetIsTakenOffToGiveUtc) {
  const std::pair<const char*, LogTime> cases[] = {
      {"1992-05-14T12:00+02:00", may_14 + 36000},
      {"1992-05-14T12:00+0200", may_14 + 36000},
      {"1992-05-14T12:00+02", may_14 + 36000},
      {"1992-05-14 12+02", may_14 + 36000},
      {"1992-05-14T05:00-0500", may_14 + 36000},
      {"1992-05-14T05:00:00-05:00", may_14 + 36000},
      {"1992-05-14T10:00+00:00", may_14 + 36000},
      {"1992-05-14T10:00-00:00", may_14 + 36000},
      {"1992-05-14T15:45+05:45", may_14 + 36000},
      {"1992-05-14T00:30+01:00", may_14 - 1800},   // the day before in UTC
      {"1992-05-13T23:00-01:00", may_14},          // the day after in UTC
      {"1992-02-28T23:00-02:00", 699325200},       // into the leap day
      {"1970-01-01T01:00+01:00", 0},               // the first time, written an hour east
      {"2106-02-07T08:28:15+02:00", 4294967295u},  // the last time, written two hours east
      {"2106-02-07T06:28:15+23:59", 4294967295u - 86340},
  };
  for (const auto& [text, time] : cases) {
    const TimeText read = read_time_text(text);
    EXPECT_EQ(read.fault, TimeTextFault::none) << text;
    EXPECT_EQ(read.time, time) << text;
  }
}

TEST(TimeText, EachFaultByKind) {
  using enum TimeTextFault;
  const std::pair<const char*, TimeTextFault> cases[] = {
      {"", malformed},
      {"yesterday", malformed},
      {"1992-05-1", malformed},
      {"1992-5-14", malformed},
      {"1992/05/14", malformed},
      {"1992-05-14T", malformed},
      {"1992-05-14 ", malformed},
      {"1992-05-14x10", malformed},
      {"1992-05-14ZT10:00", malformed},  // a Z ends the date; nothing follows it
      {"1992-05-14Z10", malformed},
      {"1992-05-14T1", malformed},
      {"1992-05-14T10:", malformed},
      {"1992-05-14T10:0", malformed},
      {"1992-05-14T1000", malformed},
      {"1992-05-14T10:00:", malformed},
      {"1992-05-14T10:00:0", malformed},
      {"1992-05-14T10:00:00.5", malformed},
      {"1992-05-14T10:00ZZ", malformed},
      {"1992-05-14ZZ", malformed},
      {"1992-05-14T10:00+", malformed},
      {"1992-05-14T10:00+2", malformed},
      {"1992-05-14T10:00+02:", malformed},
      {"1992-05-14T10:00+02:0", malformed},
      {"1992-05-14T10:00+020", malformed},
      {"1992-05-14T10:00+02:00Z", malformed},
      {"1992-05-14T10:00 +02:00", malformed},
      {"1992-05-14+02:00", malformed},  // an offset follows a time of day
      {"1992-05-14t10:00", malformed},
      {"@", malformed},
      {"@12345678901", malformed},
      {"@-1", malformed},
      {"@1e3", malformed},
      {"1992-00-01", no_such_month},
      {"1992-13-01T00:00", no_such_month},
      {"1992-13-32", no_such_month},  // the month is named first
      {"1992-02-30", no_such_day},
      {"1993-02-29", no_such_day},
      {"1900-02-29", no_such_day},
      {"1992-04-31", no_such_day},
      {"1992-05-00", no_such_day},
      {"1992-05-32T10:00", no_such_day},
      {"1992-05-14T24", no_such_hour},
      {"1992-05-14T24:00", no_such_hour},
      {"1992-05-14 99:00", no_such_hour},
      {"1992-05-14T10:60", no_such_minute},
      {"1992-05-14T10:05:60", no_such_second},
      {"1992-05-14T10:00+24:00", no_such_offset},
      {"1992-05-14T10:00-0060", no_such_offset},
      {"1992-05-14T10:00+99", no_such_offset},
      {"1969-12-31T23:59:59", out_of_range},
      {"1970-01-01T00:00+00:01", out_of_range},
      {"2106-02-07T06:28:16Z", out_of_range},
      {"2106-02-07T06:28:15-00:01", out_of_range},
      {"9999-12-31T23:59:59-23:59", out_of_range},
      {"0000-01-01", out_of_range},
      {"@4294967296", out_of_range},
  };
  for (const auto& [text, fault] : cases) EXPECT_EQ(read_time_text(text).fault, fault) << text;
}

TEST(TimeText, AFieldFaultKeepsTheFieldsAsWritten) {
  const TimeText day = read_time_text("1992-02-30T10:00");
  EXPECT_EQ(day.fields.year, 1992);
  EXPECT_EQ(day.fields.month, 2);
  EXPECT_EQ(day.fields.day, 30);
  const TimeText offset = read_time_text("1992-05-14T10:00-2400");
  EXPECT_EQ(offset.fields.offset_sign, '-');
  EXPECT_EQ(offset.fields.offset_hours, 24);
  EXPECT_EQ(offset.fields.offset_minutes, 0);
}

// A time without Z or offset is read on the zone's clock; one with either,
// or @SECONDS, is the same in every zone.
TEST(TimeText, ATimeWithoutOffsetIsOnTheZonesClock) {
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}, {1729990800, 3600}});
  const struct {
    const char* text;
    std::int64_t expected;
  } cases[] = {
      {"2024-03-31", 1711839600},           // midnight, +01:00
      {"2024-03-31T01:59:59", 1711846799},  // the last second before the clock skips
      {"2024-03-31T03:00", 1711846800},     // the first after: the moment of the change
      {"2024-10-27T01:59:59", 1729987199},  // the last second before the clock repeats
      {"2024-10-27T03:00", 1729994400},     // the first after the hour repeated, +01:00
      {"2024-10-27T02:30Z", 1729996200},    // Z says UTC
      {"2024-10-27T02:30+01:00", 1729992600},
      {"@1729992600", 1729992600},
  };
  for (const auto& c : cases) {
    const TimeText read = read_time_text(c.text, berlin);
    EXPECT_EQ(read.fault, TimeTextFault::none) << c.text;
    EXPECT_EQ(read.time, c.expected) << c.text;
  }
  EXPECT_EQ(read_time_text("2106-02-07T07:00", berlin).fault, TimeTextFault::none) << "06:00Z, the log's last hour";
  EXPECT_EQ(read_time_text("1970-01-01T00:30", berlin).fault, TimeTextFault::out_of_range);
  EXPECT_EQ(read_time_text("2024-13-01", berlin).fault, TimeTextFault::no_such_month);
}

// A clock time that a change of offset skips or repeats is no one instant:
// it is told as such, with the change, where a date alone is its day's
// first moment, even where that day's midnight is skipped.
TEST(TimeText, AClockTimeSkippedOrRepeatedIsToldWithItsChange) {
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}, {1729990800, 3600}});
  // Midnight skipped: from 2018-11-04T00:00 the clock read 01:00 (-02:00).
  const TimeZone sao_paulo("America/Sao_Paulo", {{0, -10800}, {1541300400, -7200}});
  const struct {
    const TimeZone* zone;
    const char* text;
    TimeTextFault fault;
    ClockChange change;
  } cases[] = {
      {&berlin, "2024-03-31T02:00", TimeTextFault::skipped, {1711846800, 3600, 7200}},
      {&berlin, "2024-03-31 02:59:59", TimeTextFault::skipped, {1711846800, 3600, 7200}},
      {&berlin, "2024-03-31T02", TimeTextFault::skipped, {1711846800, 3600, 7200}},
      {&berlin, "2024-10-27T02:00", TimeTextFault::repeated, {1729990800, 7200, 3600}},
      {&berlin, "2024-10-27T02:59:59", TimeTextFault::repeated, {1729990800, 7200, 3600}},
      {&sao_paulo, "2018-11-04T00:30", TimeTextFault::skipped, {1541300400, -10800, -7200}},
      {&sao_paulo, "2018-11-04", TimeTextFault::none, {}},
  };
  for (const auto& c : cases) {
    const TimeText read = read_time_text(c.text, *c.zone);
    EXPECT_EQ(read.fault, c.fault) << c.text;
    if (c.fault == TimeTextFault::none) {
      EXPECT_EQ(read.time, 1541300400u) << c.text;
      continue;
    }
    EXPECT_EQ(read.change.at, c.change.at) << c.text;
    EXPECT_EQ(read.change.before, c.change.before) << c.text;
    EXPECT_EQ(read.change.after, c.change.after) << c.text;
  }
  // With its offset, a repeated time is one instant; without a zone, any.
  EXPECT_EQ(read_time_text("2024-10-27T02:30+01:00", berlin).fault, TimeTextFault::none);
  EXPECT_EQ(read_time_text("2024-03-31T02:30", TimeZone()).fault, TimeTextFault::none);
}

}  // namespace
}  // namespace airtally
