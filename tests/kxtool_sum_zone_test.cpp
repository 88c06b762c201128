// kxtool sum --tz and --per as a user runs them, on logs across the 2024
// changes of Europe/Berlin (31 March, 27 October) and America/New_York
// (10 March, 3 November): every period, both profiles and --by log held to
// the same records summed here on the C library's reading of the zone
// (localtime_r and mktime with TZ set), which knows nothing of kxtool's
// spans; the covered time and the averages of --per from the intervals the
// logs were made with; a zone kxtool does not know; and --tz UTC as no --tz.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log/counters.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// The C library's local time in `zone` while it lives.
class LocalZone {
 public:
  explicit LocalZone(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~LocalZone() {
    setenv("TZ", old_.c_str(), 1);
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::string old_ = "UTC";
};

std::tm local(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

// "2024-03-31T03:00:00+02:00".
std::string local_iso(std::time_t t) {
  const std::tm fields = local(t);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &fields);
  std::string iso = text;
  iso.insert(iso.size() - 2, ":");
  return iso;
}

// The first moment of a local date and time (days, months past their end
// carry over), in the zone's standard or summer time as mktime finds it.
std::time_t local_start(int year, int month, int day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month;
  fields.tm_mday = day;
  fields.tm_isdst = -1;
  return mktime(&fields);
}

struct Record {
  std::time_t time;
  CounterBlock counters;
};

// A log as made: its records and the interval they were made at.
struct MadeLog {
  std::string name;
  std::uint32_t interval;
  std::vector<Record> records;
};

// Records every `interval` seconds from `from` until `to`, but none whose
// local date (in the zone set now) is `skipped_day` of the month.
MadeLog make_log(std::string name, std::time_t from, std::time_t to, std::uint32_t interval, unsigned seed,
                 int skipped_day = 0) {
  std::mt19937 rng(seed);
  MadeLog log{std::move(name), interval, {}};
  for (std::time_t t = from; t < to; t += interval) {
    CounterBlock c;
    for (std::uint32_t& v : c.values) v = static_cast<std::uint32_t>(rng() % 5000);
    if (local(t).tm_mday != skipped_day) log.records.push_back({t, c});
  }
  return log;
}

Bytes log_bytes(const MadeLog& log) {
  LogBuilder b;
  for (const Record& r : log.records) b.record(static_cast<LogTime>(r.time), r.counters);
  return b.bytes;
}

// A row being summed here: its first fields, records, covered time, sums
// and the local days (or dates and hours) it holds records on.
struct Sums {
  std::string key;
  std::uint64_t records = 0, covered = 0;
  std::array<std::uint64_t, 16> counters{};
  std::set<std::int64_t> days;
};

// The average of `sum` per `unit` of `covered` seconds, three decimals
// half up, by plain 64-bit division (the test's sums keep it small).
std::string average(std::uint64_t sum, std::uint64_t covered, std::uint64_t unit) {
  const std::uint64_t scaled = sum * unit * 1000;
  std::uint64_t thousandths = scaled / covered;
  if (2 * (scaled % covered) >= covered) ++thousandths;
  std::string digits = std::to_string(thousandths);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  digits.insert(digits.size() - 3, ".");
  return digits;
}

// What sum --tz `zone` --by `by` [--per `per`] must print for `logs`
// (records in [from, to)), summed here.
std::string expected(const std::string& zone, const std::vector<MadeLog>& logs, const std::string& by,
                     const std::string& per, std::time_t from = 0, std::time_t to = INT64_MAX) {
  const LocalZone in_zone(zone);
  const std::uint64_t unit = per == "second"   ? 1
                             : per == "minute" ? 60
                             : per == "hour"   ? 3600
                             : per == "day"    ? 86400
                                               : 0;
  static constexpr const char* weekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
  std::map<std::int64_t, Sums> rows;  // by start, slot or log
  for (std::size_t l = 0; l < logs.size(); ++l) {
    std::time_t first = 0, last = 0;
    if (by == "log") rows[static_cast<std::int64_t>(l)].key = logs[l].name;
    for (const Record& r : logs[l].records) {
      if (r.time < from || r.time >= to) continue;
      const std::tm f = local(r.time);
      std::tm date_only{};
      date_only.tm_year = f.tm_year;
      date_only.tm_mon = f.tm_mon;
      date_only.tm_mday = f.tm_mday;
      const std::int64_t date = timegm(&date_only) / 86400;  // the local date's number
      std::int64_t key = 0;
      std::time_t start = 0, end = 0;
      if (by == "hour") {
        start = r.time - r.time % 3600;  // the zones' offsets are whole hours
        end = start + 3600;
      } else if (by == "day") {
        start = local_start(f.tm_year + 1900, f.tm_mon, f.tm_mday);
        end = local_start(f.tm_year + 1900, f.tm_mon, f.tm_mday + 1);
      } else if (by == "week") {
        const int monday = f.tm_mday - (f.tm_wday + 6) % 7;
        start = local_start(f.tm_year + 1900, f.tm_mon, monday);
        end = local_start(f.tm_year + 1900, f.tm_mon, monday + 7);
      } else if (by == "month") {
        start = local_start(f.tm_year + 1900, f.tm_mon, 1);
        end = local_start(f.tm_year + 1900, f.tm_mon + 1, 1);
      } else if (by == "hour-of-day") {
        key = f.tm_hour;
      } else if (by == "weekday") {
        key = (f.tm_wday + 6) % 7;
      } else {
        key = static_cast<std::int64_t>(l);
      }
      if (start != end) key = start;
      Sums& row = rows[key];
      if (start != end) row.key = local_iso(start) + "," + local_iso(end);
      row.days.insert(by == "hour-of-day" ? date * 24 + f.tm_hour : date);
      first = row.records == 0 ? r.time : std::min(first, r.time);
      last = std::max(last, r.time);
      ++row.records;
      row.covered += logs[l].interval;
      for (std::size_t c = 0; c < 16; ++c) row.counters[c] += r.counters.values[c];
    }
    if (by == "log") {
      Sums& row = rows[static_cast<std::int64_t>(l)];
      row.key += row.records > 0 ? "," + local_iso(first) + "," + local_iso(last) : ",,";
    }
  }
  std::string out = by == "log"           ? "log,first,last,records"
                    : by == "hour-of-day" ? "hour,days,records"
                    : by == "weekday"     ? "weekday,days,records"
                                          : "start,end,records";
  if (unit != 0) out += ",covered";
  for (std::string_view name : counter_names) out += "," + std::string(name);
  out += "\n";
  const auto put = [&](const std::string& key, const Sums& row) {
    out += key + "," + std::to_string(row.records);
    if (unit != 0) out += "," + std::to_string(row.covered);
    for (std::uint64_t sum : row.counters)
      out += "," + (unit == 0          ? std::to_string(sum)
                    : row.covered == 0 ? std::string()
                                       : average(sum, row.covered, unit));
    out += "\n";
  };
  if (by == "hour-of-day" || by == "weekday") {
    for (int slot = 0; slot < (by == "weekday" ? 7 : 24); ++slot) {
      const Sums& row = rows[slot];
      const std::string name = by == "weekday" ? weekdays[slot] : (slot < 10 ? "0" : "") + std::to_string(slot);
      put(name + "," + std::to_string(row.days.size()), row);
    }
  } else {
    for (const auto& [key, row] : rows) put(row.key, row);
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    all.push_back(text.substr(at, next - at));
  }
  return all;
}

struct ZoneLogs {
  std::string zone;
  std::vector<MadeLog> logs;
};

// A few days around each change of 2024 in both zones, every 15 (Berlin)
// or 10 (New York) minutes; Berlin's autumn log lacks its 29 October, and
// a second log of the spring day in Berlin has records every 5 minutes,
// so that a row's covered time is made of two intervals.
std::vector<ZoneLogs> zone_logs() {
  std::vector<ZoneLogs> all;
  {
    const LocalZone zone("Europe/Berlin");
    all.push_back({"Europe/Berlin",
                   {make_log("berlin-spring.kx", local_start(2024, 2, 28), local_start(2024, 3, 3), 900, 1),
                    make_log("berlin-busy.kx", local_start(2024, 2, 31), local_start(2024, 3, 1), 300, 2),
                    make_log("berlin-autumn.kx", local_start(2024, 9, 25), local_start(2024, 10, 1), 900, 3, 29)}});
  }
  {
    const LocalZone zone("America/New_York");
    all.push_back({"America/New_York",
                   {make_log("ny-spring.kx", local_start(2024, 2, 8), local_start(2024, 2, 12), 600, 4),
                    make_log("ny-autumn.kx", local_start(2024, 10, 1), local_start(2024, 10, 6), 600, 5)}});
  }
  return all;
}

TEST(KxtoolSumZone, EveryPeriodAndProfileIsTheRecordsSummedOnTheZonesClock) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  for (const ZoneLogs& zone : zone_logs()) {
    std::vector<std::string> files;
    for (const MadeLog& log : zone.logs) {
      testing::write_file(dir.file(log.name), log_bytes(log));
      files.push_back(dir.file(log.name));
    }
    std::vector<MadeLog> named = zone.logs;
    for (MadeLog& log : named) log.name = dir.file(log.name);
    for (const char* by : {"hour", "day", "week", "month", "hour-of-day", "weekday", "log"}) {
      for (const char* per : {"", "second", "minute", "hour", "day"}) {
        SCOPED_TRACE(zone.zone + " --by " + by + " --per " + per);
        std::vector<std::string> args = {"sum", "--tz", zone.zone, "--by", by};
        if (*per != '\0') args.insert(args.end(), {"--per", per});
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun run = run_kxtool(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected(zone.zone, named, by, per));
      }
    }
  }
}

TEST(KxtoolSumZone, TheChangesDaysAreTwentyThreeAndTwentyFiveHours) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  for (const ZoneLogs& zone : zone_logs()) {
    std::vector<std::string> args = {"sum", "--tz", zone.zone, "--per", "second"};
    for (const MadeLog& log : zone.logs) {
      testing::write_file(dir.file(log.name), log_bytes(log));
      args.push_back(dir.file(log.name));
    }
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Each change's day by hand, as a calendar shows it: its bounds with
    // their offsets, its records at the log's interval and the time they cover.
    const std::vector<std::string> rows = lines(run.out);
    const auto has = [&](const std::string& start) {
      return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; });
    };
    if (zone.zone == "Europe/Berlin") {
      // 23 hours of 15-minute records, and the busy log's 23 hours of 5-minute ones.
      EXPECT_TRUE(has("2024-03-31T00:00:00+01:00,2024-04-01T00:00:00+02:00,368,165600,"));
      EXPECT_TRUE(has("2024-10-27T00:00:00+02:00,2024-10-28T00:00:00+01:00,100,90000,"));
      EXPECT_FALSE(has("2024-10-29T")) << "the missing day has no row";
    } else {
      EXPECT_TRUE(has("2024-03-10T00:00:00-05:00,2024-03-11T00:00:00-04:00,138,82800,"));
      EXPECT_TRUE(has("2024-11-03T00:00:00-04:00,2024-11-04T00:00:00-05:00,150,90000,"));
    }
  }
  // The hour repeated in autumn is two rows, each of four records; a range
  // read on Berlin's clock holds its 25 hours.
  const std::string autumn = dir.file("berlin-autumn.kx");
  const ProgramRun hours = run_kxtool(
      dir, {"sum", "--tz", "Europe/Berlin", "--by", "hour", "--from", "2024-10-27", "--to", "2024-10-28", autumn});
  ASSERT_EQ(hours.status, 0) << hours.err;
  const std::vector<std::string> rows = lines(hours.out);
  ASSERT_EQ(rows.size(), 26u) << hours.out;
  EXPECT_EQ(rows[3].substr(0, 54), "2024-10-27T02:00:00+02:00,2024-10-27T02:00:00+01:00,4,");
  EXPECT_EQ(rows[4].substr(0, 54), "2024-10-27T02:00:00+01:00,2024-10-27T03:00:00+01:00,4,");
  {
    const LocalZone zone("Europe/Berlin");
    const ZoneLogs berlin = zone_logs().front();
    EXPECT_EQ(hours.out, expected("Europe/Berlin", {berlin.logs[2]}, "hour", "", local_start(2024, 9, 27),
                                  local_start(2024, 9, 28)));
  }
}

TEST(KxtoolSumZone, AWeekWithAMissingDayAveragesTheTrafficItHad) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const ZoneLogs berlin = zone_logs().front();
  const MadeLog& autumn = berlin.logs[2];
  testing::write_file(dir.file("a.kx"), log_bytes(autumn));
  const ProgramRun run = run_kxtool(
      dir, {"sum", "--tz", "Europe/Berlin", "--by", "week", "--per", "day", "--format", "ndjson", dir.file("a.kx")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = lines(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  // Friday 25 to Sunday 27 October, the first week; Monday 28 to Thursday
  // 31 but for the 29th, the second: each covers its records' 15 minutes,
  // not its seven days, and its average is per day of that.
  EXPECT_EQ(rows[0].rfind("{\"start\":\"2024-10-21T00:00:00+02:00\",\"end\":\"2024-10-28T00:00:00+01:00\","
                          "\"records\":292,\"covered\":262800,",
                          0),
            0u)
      << rows[0];
  EXPECT_EQ(rows[1].rfind("{\"start\":\"2024-10-28T00:00:00+01:00\",\"end\":\"2024-11-04T00:00:00+01:00\","
                          "\"records\":288,\"covered\":259200,",
                          0),
            0u)
      << rows[1];
  std::uint64_t requested = 0;
  {
    const LocalZone zone("Europe/Berlin");
    for (const Record& r : autumn.records)
      if (r.time >= local_start(2024, 9, 28)) requested += r.counters[Counter::bytes_requested];
  }
  EXPECT_NE(rows[1].find("\"bytes_requested\":" + average(requested, 259200, 86400) + ","), std::string::npos)
      << rows[1];
}

TEST(KxtoolSumZone, UtcIsAsNoZoneAndAnUnknownZoneIsAUsageError) {
  TempDir dir;
  const ZoneLogs berlin = zone_logs().front();
  testing::write_file(dir.file("a.kx"), log_bytes(berlin.logs[0]));
  for (const char* by : {"hour", "day", "week", "month", "year", "log", "hour-of-day", "weekday"}) {
    SCOPED_TRACE(by);
    const ProgramRun plain = run_kxtool(dir, {"sum", "--by", by, dir.file("a.kx")});
    const ProgramRun utc = run_kxtool(dir, {"sum", "--tz", "UTC", "--by", by, dir.file("a.kx")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(utc.status, 0) << utc.err;
    EXPECT_EQ(utc.out, plain.out);
  }
  const ProgramRun unknown = run_kxtool(dir, {"sum", "--tz", "Mars/Olympus_Mons", dir.file("a.kx")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  if (testing::kxtool_exe() == nullptr) {
    EXPECT_NE(unknown.err.find("'Mars/Olympus_Mons'"), std::string::npos) << unknown.err;
  } else {  // kxtool.exe knows UTC alone, and says so for any other zone
    const ProgramRun berlin_run = run_kxtool(dir, {"sum", "--tz", "Europe/Berlin", dir.file("a.kx")});
    EXPECT_EQ(berlin_run.status, 2);
    EXPECT_NE(berlin_run.err.find("built without time zones"), std::string::npos) << berlin_run.err;
  }
}

// KXTOOL_TZ sets the zone of every command that takes --tz, which
// overrides it; set to a zone that does not exist, it is a usage error
// that names it; empty, it is not set.
TEST(KxtoolSumZone, KxtoolTzSetsTheZoneThatTzOverrides) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe knows UTC alone";
  TempDir dir;
  const std::string log = dir.file("a.kx");
  testing::write_file(log, log_bytes(zone_logs().front().logs[0]));
  const ProgramRun berlin = run_kxtool(dir, {"sum", "--tz", "Europe/Berlin", log});
  const ProgramRun utc = run_kxtool(dir, {"sum", log});
  ASSERT_NE(berlin.out, utc.out);
  struct Case {
    const char* preset;
    std::vector<std::string> args;
    const ProgramRun* same_as;
  };
  const Case cases[] = {
      {"Europe/Berlin", {"sum", log}, &berlin},
      {"Europe/Berlin", {"sum", "--tz", "UTC", log}, &utc},
      {"", {"sum", log}, &utc},
      {"UTC", {"sum", "--tz", "Europe/Berlin", log}, &berlin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + c.args[1]);
    ::setenv("KXTOOL_TZ", c.preset, 1);
    const ProgramRun run = run_kxtool(dir, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.same_as->out);
  }
  ::setenv("KXTOOL_TZ", "Mars/Olympus_Mons", 1);
  const ProgramRun unknown = run_kxtool(dir, {"sum", log});
  ::setenv("KXTOOL_TZ", "", 1);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "kxtool: KXTOOL_TZ: 'Mars/Olympus_Mons' is no time zone this system knows: its zones are named as in "
            "/usr/share/zoneinfo\nRun with --help for more information.\n");
}

TEST(KxtoolSumZone, PerOnALogOfOneRecordTakesTheOtherLogsInterval) {
  TempDir dir;
  LogBuilder one, steady;
  CounterBlock c;
  c[Counter::bytes_requested] = 6000;
  one.record(1700000000, c);
  c[Counter::bytes_requested] = 3000;
  for (LogTime t = 1700003600; t < 1700003600 + 10 * 600; t += 600) steady.record(t, c);
  testing::write_file(dir.file("one.kx"), one.bytes);
  testing::write_file(dir.file("steady.kx"), steady.bytes);
  const struct {
    std::vector<std::string> logs;
    const char* row;  // the log row of one.kx, up to its first average
  } cases[] = {
      // Alone, no interval is known: its record covers nothing.
      {{"one.kx"}, "one.kx,2023-11-14T22:13:20Z,2023-11-14T22:13:20Z,1,0,,"},
      // With a log of 10-minute records, it covers 10 minutes too.
      {{"one.kx", "steady.kx"}, "one.kx,2023-11-14T22:13:20Z,2023-11-14T22:13:20Z,1,600,"},
  };
  for (const auto& one_case : cases) {
    std::vector<std::string> args = {"sum", "--by", "log", "--per", "minute"};
    for (const std::string& log : one_case.logs) args.push_back(dir.file(log));
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].rfind(dir.file("") + one_case.row, 0), 0u) << rows[1];
  }
  // --top by the average: one.kx's 6000 over its 10 minutes against
  // steady's ten records' 3000 each over 100 minutes, larger by sum.
  const ProgramRun top = run_kxtool(
      dir, {"sum", "--by", "log", "--per", "minute", "--top", "1", dir.file("steady.kx"), dir.file("one.kx")});
  ASSERT_EQ(top.status, 0) << top.err;
  ASSERT_EQ(lines(top.out).size(), 2u);
  EXPECT_EQ(lines(top.out)[1].rfind(dir.file("one.kx"), 0), 0u) << top.out;
}

}  // namespace
}  // namespace airtally
