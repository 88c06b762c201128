// What check finds across logs built here record by record, as its report
// words it: gaps within and between logs (by the default length, whatever
// the order the logs teach it in, and by a chosen one), overlaps, copies and
// names given twice.
#include "render/findings_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/archive_findings.h"
#include "log/log_walk.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;

constexpr LogTime may_14 = 705801600;  // 1992-05-14T00:00:00Z
constexpr LogTime hour = 3600;
constexpr LogTime day = 86400;

// `count` records `step` seconds apart from `start`.
LogBuilder& every(LogBuilder& b, LogTime start, LogTime step, int count) {
  for (int i = 0; i < count; ++i) b.record(start + step * static_cast<LogTime>(i));
  return b;
}

Bytes records(LogTime start, LogTime step, int count) {
  LogBuilder b;
  return every(b, start, step, count).bytes;
}

// A log given to check: its name and bytes; `readable` false for one whose
// reading failed after these bytes.
struct GivenLog {
  std::string name;
  Bytes bytes;
  bool readable = true;
};

std::string findings_of(const std::vector<GivenLog>& logs, std::uint32_t gap_seconds) {
  ArchiveFindings archive(gap_seconds);
  TimeBase time_base;
  for (const GivenLog& given : logs) {
    archive.start_log(given.name);
    const auto check = std::make_unique<LogCheck>();
    check->watcher = &archive;  // as check gives them: holes weighed by the log's rhythm, or the length chosen
    check->counts_intervals = true;
    check->hole_seconds = gap_seconds;
    MemorySource memory(given.bytes);
    FingerprintSource source(memory);
    const auto stream = std::make_unique<LogStream>(source);
    LogWalk walk(*stream, time_base);
    WalkStep step;
    while (walk.next(step)) check->add(step);
    check->finish();
    archive.end_log(given.readable, check->complete, check->problem_count > 0, source.fingerprint());
  }
  return findings_text(archive, archive.findings(), true);
}

TEST(ArchiveFindings, ReportsWhatLiesBetweenTheLogs) {
  const Bytes day_one = records(may_14, 900, 96);  // 00:00 to 23:45, every 15 minutes
  LogBuilder holed;
  every(holed, may_14, 900, 40);              // to 09:45
  every(holed, may_14 + 14 * hour, 900, 10);  // a 4h 15m hole, then on to 16:15
  LogBuilder spiked;
  every(spiked, may_14, 900, 10).record(4102444800);  // 2100-01-01, out of order
  every(spiked, may_14 + 10 * 900, 900, 10);
  const struct {
    const char* what;
    std::vector<GivenLog> logs;
    std::uint32_t gap_seconds;
    std::string expected;
  } cases[] = {
      {"two days back to back",
       {{"a.kx", day_one}, {"b.kx", records(may_14 + day, 900, 96)}},
       0,
       "totals: 2 logs, 192 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"a day missing between two",
       {{"b.kx", records(may_14 + 2 * day, 900, 96)}, {"a.kx", day_one}},
       0,
       "gap: 1d 15m with no record, 1992-05-14T23:45:00Z to 1992-05-16T00:00:00Z: about 96 records, between a.kx and "
       "b.kx; no record on 1992-05-15\n"
       "totals: 2 logs, 192 records, 0 damaged, 0 unreadable, 1 gap longer than 3 usual intervals\n"},
      {"a hole within a log is its problem, not a gap",
       {{"h.kx", holed.bytes}},
       0,
       "totals: 1 log, 50 records, 1 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"a chosen length longer than the hole",
       {{"h.kx", holed.bytes}},
       5 * hour,
       "totals: 1 log, 50 records, 0 damaged, 0 unreadable, 0 gaps longer than 5h\n"},
      {"a chosen length shorter than the interval",
       {{"q.kx", records(may_14, 900, 4)}},
       600,
       "totals: 1 log, 4 records, 1 damaged, 0 unreadable, 0 gaps longer than 10m\n"},
      {"a record out of order makes no gap",
       {{"s.kx", spiked.bytes}},
       0,
       "totals: 1 log, 21 records, 1 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"daily records after a log with a hole: the hole is still its own, and no gap between",
       {{"h.kx", holed.bytes}, {"d.kx", records(may_14 + 2 * day, day, 60)}},
       0,
       "totals: 2 logs, 110 records, 1 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"daily records, then quarter hours after a missing day: the day is a gap, the daily rhythm none",
       {{"d.kx", records(may_14 - 4 * day, day, 3)}, {"a.kx", day_one}},
       0,
       "gap: 2d with no record, 1992-05-12T00:00:00Z to 1992-05-14T00:00:00Z: about 1 record, between d.kx and a.kx; "
       "no record on 1992-05-13\n"
       "totals: 2 logs, 99 records, 0 damaged, 0 unreadable, 1 gap longer than 3 usual intervals\n"},
      {"overlapping spans",
       {{"a.kx", day_one},
        {"n.kx", records(may_14 + 12 * hour, 900, 96)},
        {"c.kx", records(may_14 + 6 * hour, 900, 8)}},
       0,
       "overlap: a.kx and c.kx both span 1992-05-14T06:00:00Z to 1992-05-14T07:45:00Z\n"
       "overlap: a.kx and n.kx both span 1992-05-14T12:00:00Z to 1992-05-14T23:45:00Z\n"
       "totals: 3 logs, 200 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"a copy under another name, and an empty pair",
       {{"a.kx", day_one}, {"e.kx", {}}, {"copy.kx", day_one}, {"f.kx", {}}},
       0,
       "same content: copy.kx is a copy of a.kx, the same 6720 bytes, counted once\n"
       "totals: 4 logs, 96 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals, 1 copy left out\n"},
      {"a name given three times",
       {{"a.kx", day_one}, {"b.kx", records(may_14 + day, 900, 96)}, {"a.kx", day_one}, {"a.kx", day_one}},
       0,
       "same name: a.kx given 3 times\n"
       "totals: 2 logs, 192 records, 0 damaged, 0 unreadable, 0 gaps longer than 3 usual intervals\n"},
      {"a log that failed adds nothing",
       {{"a.kx", day_one}, {"x.kx", holed.bytes, false}},
       0,
       "totals: 2 logs, 96 records, 0 damaged, 1 unreadable, 0 gaps longer than 3 usual intervals\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findings_of(c.logs, c.gap_seconds), c.expected);
  }
}

// Eight records `step` apart from May 14, a hole of `hole` seconds, then
// eight more: in one log, w.kx, or split at the hole into a.kx and b.kx.
std::vector<GivenLog> around_hole(LogTime step, LogTime hole, bool split) {
  LogBuilder before, after;
  every(before, may_14, step, 8);
  every(split ? after : before, may_14 + 7 * step + hole, step, 8);
  if (split) return {{"a.kx", before.bytes}, {"b.kx", after.bytes}};
  return {{"w.kx", before.bytes}};
}

// A hole is a time with no record for longer than the gap length, or by
// default than 3 of the log's intervals: one of exactly that length is
// none, one second more is one. Within a log it is the log's problem (the
// log is damaged), between logs a gap.
TEST(ArchiveFindings, AGapIsLongerThanTheGapLengthNotAsLong) {
  const std::string clean = "totals: 1 log, 16 records, 0 damaged, 0 unreadable, ";
  const std::string holed = "totals: 1 log, 16 records, 1 damaged, 0 unreadable, ";
  const std::string two_logs = "totals: 2 logs, 16 records, 0 damaged, 0 unreadable, ";
  const std::string by_rhythm = "gaps longer than 3 usual intervals\n";
  const struct {
    const char* what;
    LogTime step;
    LogTime hole;
    bool split;
    std::uint32_t gap_seconds;
    std::string expected;
  } cases[] = {
      {"1h chosen, a second less, within a log", 900, hour - 1, false, 3600, clean + "0 gaps longer than 1h\n"},
      {"1h chosen, exactly, within a log", 900, hour, false, 3600, clean + "0 gaps longer than 1h\n"},
      {"1h chosen, a second more, within a log", 900, hour + 1, false, 3600, holed + "0 gaps longer than 1h\n"},
      {"1h chosen, a second less, between logs", 900, hour - 1, true, 3600, two_logs + "0 gaps longer than 1h\n"},
      {"1h chosen, exactly, between logs", 900, hour, true, 3600, two_logs + "0 gaps longer than 1h\n"},
      {"1h chosen, a second more, between logs", 900, hour + 1, true, 3600,
       "gap: 1h 1s with no record, 1992-05-14T01:45:00Z to 1992-05-14T02:45:01Z: about 3 records, between a.kx and "
       "b.kx\n" +
           two_logs + "1 gap longer than 1h\n"},
      {"45m by default, a second less, within a log", 900, 2700 - 1, false, 0, clean + "0 " + by_rhythm},
      {"45m by default, exactly, within a log", 900, 2700, false, 0, clean + "0 " + by_rhythm},
      {"45m by default, a second more, within a log", 900, 2700 + 1, false, 0, holed + "0 " + by_rhythm},
      {"3h by default, a second less, within a log", hour, 3 * hour - 1, false, 0, clean + "0 " + by_rhythm},
      {"3h by default, exactly, within a log", hour, 3 * hour, false, 0, clean + "0 " + by_rhythm},
      {"3h by default, a second more, within a log", hour, 3 * hour + 1, false, 0, holed + "0 " + by_rhythm},
      {"3h by default, a second less, between logs", hour, 3 * hour - 1, true, 0, two_logs + "0 " + by_rhythm},
      {"3h by default, exactly, between logs", hour, 3 * hour, true, 0, two_logs + "0 " + by_rhythm},
      {"3h by default, a second more, between logs", hour, 3 * hour + 1, true, 0,
       "gap: 3h 1s with no record, 1992-05-14T07:00:00Z to 1992-05-14T10:00:01Z: about 2 records, between a.kx and "
       "b.kx\n" +
           two_logs + "1 gap longer than 3 usual intervals\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findings_of(around_hole(c.step, c.hole, c.split), c.gap_seconds), c.expected);
  }
}

TEST(ArchiveFindings, ListsTheFirstGapsAndCountsTheRest) {
  // Logs of two records a quarter hour apart, each two hours after the one
  // before: every stretch between them is a gap.
  const int spread = static_cast<int>(ArchiveFindings::listed_gaps) + 50;
  std::vector<GivenLog> logs;
  for (int i = 0; i <= spread; ++i)
    logs.push_back({"l" + std::to_string(i) + ".kx", records(may_14 + 2 * hour * static_cast<LogTime>(i), 900, 2)});
  const std::string text = findings_of(logs, 0);
  EXPECT_NE(text.find("gap: 50 more gaps not listed\n"), std::string::npos);
  EXPECT_NE(text.find("between l999.kx and l1000.kx\n"), std::string::npos);
  EXPECT_EQ(text.find("between l1000.kx and l1001.kx"), std::string::npos);
  EXPECT_NE(text.find(", 1,050 gaps longer than 3 usual intervals\n"), std::string::npos)
      << text.substr(text.size() - 200);
}

// The whole UTC days a gap leaves with no record, from the record before
// it to the one after: the days those two records fall in are not empty.
TEST(ArchiveFindings, AGapNamesTheWholeDaysItLeavesEmpty) {
  constexpr LogTime jan_2 = 1704153600;  // 2024-01-02T00:00:00Z
  constexpr LogTime jul_3 = 1719964800;  // 2024-07-03T00:00:00Z
  const struct {
    const char* what;
    LogTime from, to;
    const char* expected;
  } cases[] = {
      {"within a day", jan_2 + 3 * hour, jan_2 + 20 * hour, ""},
      {"across one midnight, two partial days", jan_2 + 23 * hour, jan_2 + day + hour, ""},
      {"one day", jan_2 + 23 * hour, jan_2 + 2 * day + hour, "no record on 2024-01-03"},
      {"records at both midnights: the day between", jan_2, jan_2 + 2 * day, "no record on 2024-01-03"},
      {"a record just before the day ends keeps it", jan_2 + 2 * day - 1, jan_2 + 3 * day, "no record on 2024-01-04"},
      {"several days", jul_3 + 22 * hour, jul_3 + 4 * day + 6 * hour, "no record on 2024-07-04 to 2024-07-06, 3 days"},
      {"two days, partial days either side", jul_3 + 12 * hour, jul_3 + 3 * day + 12 * hour,
       "no record on 2024-07-04 to 2024-07-05, 2 days"},
  };
  for (const auto& c : cases) EXPECT_EQ(empty_days_text(c.from, c.to), c.expected) << c.what;
}

// In a zone the days are its own, from local midnight to local midnight:
// 23 hours on the day the clocks go forward, 25 on the day they go back.
TEST(ArchiveFindings, AGapInAZoneNamesTheZonesWholeDays) {
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}});           // 2024-03-31T01:00Z
  const TimeZone new_york("America/New_York", {{0, -14400}, {1730613600, -18000}});  // 2024-11-03T06:00Z
  constexpr LogTime mar_30 = 1711756800;                                             // 2024-03-30T00:00:00Z
  constexpr LogTime nov_2 = 1730505600;                                              // 2024-11-02T00:00:00Z
  const struct {
    const char* what;
    const TimeZone* zone;
    LogTime from, to;
    const char* expected;
  } cases[] = {
      {"the 23-hour day, empty", &berlin, mar_30 + 22 * hour + 59 * 60, mar_30 + day + 22 * hour,
       "no record on 2024-03-31"},
      {"the 23-hour day with a record in its last hour", &berlin, mar_30 + 22 * hour + 59 * 60,
       mar_30 + day + 21 * hour + 59 * 60, ""},
      {"the 25-hour day, empty", &new_york, nov_2 + 23 * hour, nov_2 + 2 * day + 5 * hour, "no record on 2024-11-03"},
      {"the 25-hour day with a record in its last hour", &new_york, nov_2 + 23 * hour,
       nov_2 + 2 * day + 4 * hour + 30 * 60, ""},
      {"two local days where UTC has one", &new_york, nov_2 + 3 * hour + 30 * 60, nov_2 + 2 * day + 5 * hour,
       "no record on 2024-11-02 to 2024-11-03, 2 days"},
      {"from a local midnight, the day it starts is not empty", &new_york, nov_2 + 4 * hour, nov_2 + 2 * day + 5 * hour,
       "no record on 2024-11-03"},
  };
  for (const auto& c : cases) EXPECT_EQ(empty_days_text(c.from, c.to, *c.zone), c.expected) << c.what;
}

}  // namespace
}  // namespace airtally
