// The epoch probe on calendars of both epochs, and the generation cutover in
// several time zones.
#include "log/time_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace airtally {
namespace {

// A calendar like those of DOS-era C libraries: unsigned 32-bit seconds from
// Sunday 31 December 1899, 00:00:00.
constexpr std::int64_t seconds_1899_to_1970 = 2209075200;

// The subtraction is done in 64 bits, so values below 2209075200 become negative seconds instead
// of wrapping. Value 0 gives -2209075200, exactly 25568 days before 1970, which is midnight on 31
// December 1899.
CalendarTime utc_from_1899(std::uint32_t value) {
  return utc_breakdown(std::int64_t{value} - seconds_1899_to_1970);
}

// mktime reads the fields in the zone that TZ names and counts from 1970. Adding the constant
// moves the result to the 1899 count, and the cast reduces it to 32 bits. The weekday and day of
// the year are not copied, because mktime ignores them on input.
std::uint32_t local_from_1899(CalendarTime& fields) {
  std::tm tm{};
  tm.tm_mday = fields.day_of_month;
  tm.tm_mon = fields.month;
  tm.tm_year = fields.years_since_1900;
  tm.tm_hour = fields.hours;
  tm.tm_min = fields.minutes;
  tm.tm_sec = fields.seconds;
  // A flag of 0 makes mktime take the fields as standard time even on a date when daylight saving
  // is in effect. A negative flag would leave that choice to the zone's rules.
  tm.tm_isdst = fields.daylight_saving;
  return static_cast<std::uint32_t>(std::mktime(&tm) + seconds_1899_to_1970);
}

constexpr PlatformCalendar calendar_1899{utc_from_1899, local_from_1899};

// Sets TZ for the test's duration.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive a change to the environment. The separate flag tells an unset TZ from an empty
    // one, so that the destructor restores the right state.
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // The C library keeps its own zone state, and tzset makes it read TZ again. The destructor
    // needs the same call, or later tests could still run in this zone.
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
    // 694224000 is 8035 days of 86400 seconds: 22 years of 365 days and the 5 leap days from 1972
    // to 1988. That is midnight on 1 January 1992.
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
  EXPECT_EQ(base.epoch_offset(), 2209075200u);
  // With the offset added, the calendar is asked about 694224000 + 2209075200 = 2903299200. That
  // still fits in 32 bits and reads as 1 January 1992 again.
  const CalendarTime t = base.log_time_to_utc(694224000);
  EXPECT_EQ(t.years_since_1900, 92);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day_of_month, 1);
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.minutes, 0);
}

TEST(LogTimeToUtc, ConvertsEveryLogTimeUpTo2106) {
  TimeBase base;
  // The largest 32-bit time is 49710 whole days and 23295 seconds, which is 06:28:15 on 7 February
  // 2106.
  const CalendarTime t = base.log_time_to_utc(4294967295u);
  EXPECT_EQ(t.years_since_1900, 206);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day_of_month, 7);
  EXPECT_EQ(t.hours, 6);
  EXPECT_EQ(t.minutes, 28);
  EXPECT_EQ(t.seconds, 15);
  // 2085892095 is 4294967295 - 2209075200, the last log time whose sum with the 1899 offset still
  // fits in 32 bits.
  const CalendarTime past_2036 = base.log_time_to_utc(2085892095u);
  EXPECT_EQ(past_2036.years_since_1900, 136);
  EXPECT_EQ(past_2036.month, 1);
  EXPECT_EQ(past_2036.day_of_month, 6);
}

TEST(LogTimeToUtc, IgnoresTimeZone) {
  // In POSIX notation the sign counts westward, so CET-1 is one hour east of UTC. 705837600 is
  // 10:00 UTC on 14 May 1992, and a breakdown in local time would give 11.
  ZoneGuard zone("CET-1");
  TimeBase base;
  EXPECT_EQ(base.log_time_to_utc(705837600).hours, 10);
}

// Every calendar seam that log_time_to_utc must agree with.
struct NamedCalendar {
  const char* name;
  const PlatformCalendar* calendar;
};

const NamedCalendar every_calendar[] = {
    {"host", &host_calendar()},
    {"C library", &c_library_calendar()},
    {"1899", &calendar_1899},
};

// Feeds `times` in order through one TimeBase and checks each breakdown
// against the calendar's own breakdown of the same instant.
void expect_calendar_breakdowns(const PlatformCalendar& calendar, const std::vector<LogTime>& times) {
  // One TimeBase serves the whole sequence, so a result that depended on the times asked about
  // before would show up as a mismatch.
  TimeBase base(calendar);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const LogTime time = times[i];
    // The sum reaches the 1899 calendar as a 32-bit value, so it wraps for log times above
    // 2085892095. 2085892096 becomes 0 and reads as 31 December 1899, and the test expects
    // log_time_to_utc to give that same wrapped date.
    const CalendarTime expected = calendar.utc_breakdown(time + base.epoch_offset());
    const CalendarTime got = base.log_time_to_utc(time);
    if (got != expected) {
      ADD_FAILURE() << "time " << time << " (record " << i << "): got " << got.hours << ":" << got.minutes << ":"
                    << got.seconds << " day " << got.day_of_year << " of " << got.years_since_1900 << ", want "
                    << expected.hours << ":" << expected.minutes << ":" << expected.seconds << " day "
                    << expected.day_of_year << " of " << expected.years_since_1900;
      // Stopping at the first mismatch gives one message per sequence instead of one for each
      // record after it.
      return;
    }
  }
}

// The last midnight of the 32-bit range: its day is only 23,296 seconds long.
constexpr std::uint32_t last_midnight = 4294944000u;
// The log time that a calendar counting from 1899 sees at the top of its range.
constexpr LogTime top_on_1899 = 4294967295u - 2209075200u;

// The sequences step over the points where a day's fields cannot simply be carried on. From
// 4294967238 to 3542 is 3600 seconds in wrapping 32-bit arithmetic, yet on a calendar from 1970
// the clock goes from 06:27:18 to 00:59:02, because the last day is cut short. 8640000 is exactly
// 100 days, so 8639995 and 8640005 lie on either side of a midnight.
TEST(LogTimeToUtc, StepsAcrossTheTopOfTheRangeAndBetweenDays) {
  const struct {
    const char* what;
    std::vector<LogTime> times;
  } cases[] = {
      {"last partial day, then back over the top", {4294967238u, 3542}},
      {"start of the range, then up to its last day", {3542, 4294967238u}},
      {"through the last day and over the top", {last_midnight, 4294967295u, 0, 23295, 23296, 86399, 86400}},
      {"the last day's length in seconds after the top", {last_midnight + 100, 23295, 23296, last_midnight}},
      {"back and forth between two days", {8640005, 8639995, 8640005, 8639995, 8726400, 8640000}},
      {"a day back, then a day on", {705837600, 705837600 - 86400, 705837600}},
      {"top of a calendar from 1899, both ways",
       {top_on_1899 - 10, top_on_1899, top_on_1899 + 1, top_on_1899 - 1, top_on_1899 + 23296}},
      {"the whole range in big jumps", {0, 2147483647u, 2147483648u, 4294967295u, 1, 4294944000u}},
  };
  for (const auto& c : cases)
    for (const NamedCalendar& cal : every_calendar) {
      SCOPED_TRACE(std::string(c.what) + " on the " + cal.name + " calendar");
      expect_calendar_breakdowns(*cal.calendar, c.times);
    }
}

// Long random walks: small steps, steps back, day-sized and huge jumps, and
// landings near the ends of the range (of both epochs).
std::vector<LogTime> random_walk(std::mt19937& rng, std::size_t size) {
  const LogTime anchors[] = {0, 4294967295u, last_midnight, top_on_1899, top_on_1899 + 1, 705837600};
  std::uniform_int_distribution<int> kind(0, 9);
  // Without arguments the distribution covers the full range of the type, 0 to 4294967295.
  std::uniform_int_distribution<std::uint32_t> any;
  std::vector<LogTime> times;
  LogTime t = any(rng);
  for (std::size_t i = 0; i < size; ++i) {
    switch (kind(rng)) {
      case 0:
        t = any(rng);
        break;
      case 1:
        // This lands from 86400 seconds before an anchor to 86399 after it. The unsigned
        // arithmetic wraps at the ends of the range: 86400 seconds before anchor 0 is 4294880896.
        t = anchors[any(rng) % std::size(anchors)] + (any(rng) % 172800) - 86400;
        break;
      case 2:
        // A step back of up to 199999 seconds, a little over two days, may also wrap below 0 to
        // the top of the range.
        t -= any(rng) % 200000;
        break;
      case 3:
        // Whole days, none, one or two, keep the time of day while the date moves on. Zero days
        // repeats the same time.
        t += 86400 * (any(rng) % 3);
        break;
      default:
        // Kinds 4 to 9, six draws in ten, move on by less than half an hour, so that long
        // stretches stay within one day between the jumps.
        t += any(rng) % 1800;
        break;
    }
    times.push_back(t);
  }
  return times;
}

TEST(LogTimeToUtc, MatchesTheCalendarOnRandomWalks) {
  // The fixed seed gives the same walks on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(20261222);
  for (int walk = 0; walk < 40; ++walk) {
    // The walk is drawn once and replayed on each calendar, so that a failure on just one of them
    // points to that calendar.
    const std::vector<LogTime> times = random_walk(rng, 5000);
    for (const NamedCalendar& cal : every_calendar) {
      SCOPED_TRACE(std::string("walk ") + std::to_string(walk) + " on the " + cal.name + " calendar");
      expect_calendar_breakdowns(*cal.calendar, times);
    }
  }
}

struct CutoverCase {
  const char* zone;
  LogTime cutover;
};

// The cutover is 6 March 1992 00:00 standard time; Sydney is in daylight
// saving on that day, which must not move it.
TEST(Generation, CutoverFollowsTheZonesStandardOffset) {
  const CutoverCase cases[] = {
      {"UTC", 699840000},
      {"PST8PDT", 699868800},
      {"CET-1", 699836400},
      {"Australia/Sydney", 699804000},
  };
  for (const CutoverCase& c : cases) {
    ZoneGuard zone(c.zone);
    for (const PlatformCalendar* calendar : {&host_calendar(), &calendar_1899}) {
      SCOPED_TRACE(std::string(c.zone) + (calendar == &calendar_1899 ? " on 1899 calendar" : ""));
      // A new TimeBase is made for each zone and calendar, after TZ is set, so nothing worked out
      // in one zone carries over to the next.
      TimeBase base(*calendar);
      // The fields not set below stay 0, which means midnight with the daylight saving flag off.
      CalendarTime cutover;
      cutover.day_of_month = 6;
      cutover.month = 2;
      cutover.years_since_1900 = 92;
      // 699840000 is 8100 days, midnight UTC on 6 March 1992. A zone's standard offset moves it
      // the other way: eight hours behind UTC adds 28800, and Sydney's ten hours ahead takes off
      // 36000, not the 39600 of its summer time.
      EXPECT_EQ(base.local_calendar_to_log_time(cutover), c.cutover);
      // The comparison is strict: the cutover second itself still belongs to the earlier
      // generation, and the current one starts a second later.
      EXPECT_FALSE(base.is_current_generation(c.cutover));
      EXPECT_FALSE(base.is_current_generation(c.cutover - 1));
      EXPECT_TRUE(base.is_current_generation(c.cutover + 1));
      EXPECT_FALSE(base.is_current_generation(0));
      EXPECT_TRUE(base.is_current_generation(4294967295u));
    }
  }
}

}  // namespace
}  // namespace airtally
