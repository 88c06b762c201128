// The epoch probe on calendars of both epochs, and the generation cutover in
// several time zones.
#include "log/time_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace airtally {
namespace {

// A calendar like those of DOS-era C libraries: unsigned 32-bit seconds from
// Sunday 31 December 1899, 00:00:00.
constexpr std::int64_t seconds_1899_to_1970 = 2209075200;

// Widening to 64 bits first lets early values go negative: 694224000 becomes -1514851200, which
// falls on 31 December 1921.
CalendarTime utc_from_1899(std::uint32_t value) {
  return utc_breakdown(std::int64_t{value} - seconds_1899_to_1970);
}

// mktime reads the fields as local time in the current TZ, so the result follows the ZoneGuard in
// force. The sum still fits 32 bits for the dates used here: 699840000 becomes 2908915200.
std::uint32_t local_from_1899(CalendarTime& fields) {
  std::tm tm{};
  tm.tm_mday = fields.day_of_month;
  tm.tm_mon = fields.month;
  tm.tm_year = fields.years_since_1900;
  tm.tm_hour = fields.hours;
  tm.tm_min = fields.minutes;
  tm.tm_sec = fields.seconds;
  tm.tm_isdst = fields.daylight_saving;
  return static_cast<std::uint32_t>(std::mktime(&tm) + seconds_1899_to_1970);
}

constexpr PlatformCalendar calendar_1899{utc_from_1899, local_from_1899};

// Sets TZ for the test's duration.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    // Remembers whether TZ existed at all, since an unset TZ and an empty one must be restored
    // differently.
    had_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(EpochProbe, CLibraryAndHostCalendarsCountFrom1970) {
  for (const PlatformCalendar* calendar : {&c_library_calendar(), &host_calendar()}) {
    TimeBase base(*calendar);
    EXPECT_EQ(base.epoch_offset(), 0u);
    // 694224000 is 8035 days after 1 January 1970, which is midnight on 1 January 1992; months
    // count from 0.
    const CalendarTime t = base.log_time_to_utc(694224000);
    EXPECT_EQ(t.years_since_1900, 92);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day_of_month, 1);
    EXPECT_EQ(t.hours, 0);
  }
}

TEST(EpochProbe, CalendarFrom1899GetsTheOffset) {
  // The probe's value reads as 31 December 1921 on such a calendar.
  const CalendarTime probe = utc_from_1899(694224000);
  EXPECT_EQ(probe.years_since_1900, 21);
  EXPECT_EQ(probe.month, 11);
  EXPECT_EQ(probe.day_of_month, 31);

  TimeBase base(calendar_1899);
  // 25568 days of 86400 seconds, the distance between the two epochs.
  EXPECT_EQ(base.epoch_offset(), 2209075200u);
  const CalendarTime t = base.log_time_to_utc(694224000);
  EXPECT_EQ(t.years_since_1900, 92);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day_of_month, 1);
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.minutes, 0);
}

TEST(LogTimeToUtc, ConvertsEveryLogTimeUpTo2106) {
  TimeBase base;
  // The largest 32-bit log time, 7 February 2106 06:28:15.
  const CalendarTime t = base.log_time_to_utc(4294967295u);
  EXPECT_EQ(t.years_since_1900, 206);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day_of_month, 7);
  EXPECT_EQ(t.hours, 6);
  EXPECT_EQ(t.minutes, 28);
  EXPECT_EQ(t.seconds, 15);
  // Adding 2209075200 to this value gives exactly 4294967295, so any later log time would overflow
  // 32 bits once shifted to the 1899 epoch.
  const CalendarTime past_2036 = base.log_time_to_utc(2085892095u);
  EXPECT_EQ(past_2036.years_since_1900, 136);
  EXPECT_EQ(past_2036.month, 1);
  EXPECT_EQ(past_2036.day_of_month, 6);
}

TEST(LogTimeToUtc, IgnoresTimeZone) {
  ZoneGuard zone("CET-1");
  TimeBase base;
  // 705837600 is 8169 days and 36000 seconds, hence 10 hours in UTC; local time in this zone would
  // read 11.
  EXPECT_EQ(base.log_time_to_utc(705837600).hours, 10);
}

struct CutoverCase {
  const char* zone;
  LogTime cutover;
};

// The cutover is 6 March 1992 00:00 standard time; Sydney is in daylight
// saving on that day, which must not move it.
TEST(Generation, CutoverFollowsTheZonesStandardOffset) {
  // UTC midnight is 699840000, and each zone moves it by its standard offset: PST8PDT adds 28800
  // and CET-1 takes off 3600. Sydney takes off 36000, where daylight saving would have made it
  // 39600.
  const CutoverCase cases[] = {
      {"UTC", 699840000},
      {"PST8PDT", 699868800},
      {"CET-1", 699836400},
      {"Australia/Sydney", 699804000},
  };
  for (const CutoverCase& c : cases) {
    // Lives for one pass of the loop, so the earlier TZ is back before the next zone is set.
    ZoneGuard zone(c.zone);
    for (const PlatformCalendar* calendar : {&host_calendar(), &calendar_1899}) {
      SCOPED_TRACE(std::string(c.zone) + (calendar == &calendar_1899 ? " on 1899 calendar" : ""));
      TimeBase base(*calendar);
      CalendarTime cutover;
      cutover.day_of_month = 6;
      cutover.month = 2;
      cutover.years_since_1900 = 92;
      EXPECT_EQ(base.local_calendar_to_log_time(cutover), c.cutover);
      // The cutover second itself still belongs to the earlier generation; the current one starts
      // a second later.
      EXPECT_FALSE(base.is_current_generation(c.cutover));
      EXPECT_FALSE(base.is_current_generation(c.cutover - 1));
      EXPECT_TRUE(base.is_current_generation(c.cutover + 1));
      EXPECT_FALSE(base.is_current_generation(0));
      // Holds only if log times compare as unsigned, as this value would be -1 in a signed 32-bit
      // type.
      EXPECT_TRUE(base.is_current_generation(4294967295u));
    }
  }
}

}  // namespace
}  // namespace airtally
