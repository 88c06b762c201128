// Every command in a zone, given by --tz or by KXTOOL_TZ: over logs with a
// gap that empties one Berlin day (no UTC day), a copy, damage and a clock
// set back, no time in any output, message or page of the report is
// written in UTC's Z form, and the Berlin day the gap leaves is named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::read_file;
using testing::run_kxtool;
using testing::TempDir;
using testing::write_file;

constexpr LogTime july_6 = 1783296000;  // 2026-07-06T00:00:00Z, 02:00 in Berlin

// Five-minute records from `from` to `to` (exclusive).
LogBuilder& five_minutes(LogBuilder& b, LogTime from, LogTime to) {
  CounterBlock c;
  c[Counter::bytes_requested] = 1000;
  for (LogTime t = from; t < to; t += 300) b.record(t, c);
  return b;
}

// The logs: the first from 2026-07-06T00:00Z to 21:55Z (23:55 in Berlin),
// its clock set back an hour at 12:00Z and a record of a bad length at the
// end; the second from 2026-07-07T22:00Z (midnight of the 8th in Berlin),
// so that Berlin's 7 July has no record while both UTC days have some;
// and a copy of the second.
struct ZoneLogs {
  std::string first, second, copy;
};

ZoneLogs write_logs(const TempDir& dir) {
  LogBuilder first;
  five_minutes(first, july_6, july_6 + 12 * 3600);
  five_minutes(first, july_6 + 11 * 3600, july_6 + 22 * 3600);
  first.raw_record(70, july_6 + 22 * 3600 - 60, Bytes(66, 0));
  LogBuilder second;
  five_minutes(second, july_6 + 46 * 3600, july_6 + 54 * 3600);
  ZoneLogs logs{dir.file("a.kx"), dir.file("b.kx"), dir.file("c.kx")};
  write_file(logs.first, first.bytes);
  write_file(logs.second, second.bytes);
  write_file(logs.copy, second.bytes);
  return logs;
}

// Sets KXTOOL_TZ for its life.
class PresetZone {
 public:
  explicit PresetZone(const char* zone) { setenv("KXTOOL_TZ", zone, 1); }
  ~PresetZone() { unsetenv("KXTOOL_TZ"); }
  PresetZone(const PresetZone&) = delete;
  PresetZone& operator=(const PresetZone&) = delete;
};

// A time or date written in UTC's Z form, "10:05Z", "10:05:59Z" or "2026-07-06Z".
const std::regex z_time(R"(\d\d:\d\d(:\d\d)?Z|\d{4}-\d\d-\d\dZ)");

void expect_no_z_time(const std::string& where, const std::string& text) {
  std::smatch found;
  EXPECT_FALSE(std::regex_search(text, found, z_time))
      << where << " writes " << found.str() << " in: " << text.substr(0, 2000);
}

// A command's run over the logs, and a text its output must hold.
struct CommandCase {
  const char* what;
  std::vector<std::string> args;  // before the logs (and before -o)
  const char* holds;
  bool writes_file;  // -o FILE, read back
};

TEST(KxtoolZoneEverywhere, NoOutputWritesAZTimeUnderAZoneAndTheZonesEmptyDayIsNamed) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const ZoneLogs logs = write_logs(dir);
  const std::string empty_day = "no record on 2026-07-07";
  const CommandCase cases[] = {
      {"check", {"check"}, "2026-07-06T23:50:00+02:00 to 2026-07-08T00:00:00+02:00: about 289 records, between", false},
      {"check ndjson",
       {"check", "--format", "ndjson"},
       R"("message":"clock set back 1h at 2026-07-06T14:00:00+02:00)",
       false},
      {"sum", {"sum", "--by", "day"}, "\n2026-07-08T00:00:00+02:00,2026-07-09T00:00:00+02:00,96,", false},
      {"sum ndjson", {"sum", "--by", "hour", "--format", "ndjson"}, R"("start":"2026-07-08T07:00:00+02:00")", false},
      {"dump", {"dump"}, ",2026-07-06T02:00:00+02:00,1783296000,", false},
      {"dump ndjson", {"dump", "--format", "ndjson"}, R"("time":"2026-07-08T07:55:00+02:00")", false},
      {"plot", {"plot"}, "2026-07-06 02:00 to 2026-07-08 08:00 Europe/Berlin", true},
  };
  for (const bool preset : {false, true}) {
    for (const CommandCase& c : cases) {
      const std::string name = std::string(c.what) + (preset ? " with KXTOOL_TZ" : " with --tz");
      SCOPED_TRACE(name);
      std::vector<std::string> args = c.args;
      if (!preset) args.insert(args.begin() + 1, {"--tz", "Europe/Berlin"});
      args.insert(args.end(), {logs.first, logs.second, logs.copy});
      const std::string file = dir.file("out.svg");
      if (c.writes_file) args.insert(args.end(), {"-o", file});
      const PresetZone zone(preset ? "Europe/Berlin" : "");
      const ProgramRun run = run_kxtool(dir, args);
      EXPECT_NE(run.status, 2) << run.err;
      const std::string out = c.writes_file ? read_file(file) : run.out;
      EXPECT_FALSE(out.empty()) << run.err;
      expect_no_z_time(name, out);
      expect_no_z_time(name + " on stderr", run.err);
      EXPECT_NE(out.find(c.holds), std::string::npos) << out;
      if (c.holds == cases[0].holds) {
        EXPECT_NE(out.find(empty_day), std::string::npos) << out;
      }
    }
    // The report: every page and file of the site.
    const std::string site = dir.file(preset ? "site-preset" : "site-option");
    std::vector<std::string> args = {"report", "-o", site, logs.first, logs.second, logs.copy};
    if (!preset) args.insert(args.begin() + 1, {"--tz", "Europe/Berlin"});
    const PresetZone zone(preset ? "Europe/Berlin" : "");
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_NE(run.status, 2) << run.err;
    expect_no_z_time("report on stderr", run.err);
    int pages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
      if (!entry.is_regular_file()) continue;
      ++pages;
      expect_no_z_time(entry.path().string(), read_file(entry.path().string()));
    }
    EXPECT_GT(pages, 1);
    const std::string index = read_file(site + "/index.html");
    EXPECT_NE(index.find(empty_day), std::string::npos) << index;
  }
}

// Without a zone the same runs keep UTC's Z form, which the check above
// would catch: the pattern is held to what UTC outputs write.
TEST(KxtoolZoneEverywhere, WithoutAZoneTimesKeepTheZForm) {
  TempDir dir;
  const ZoneLogs logs = write_logs(dir);
  const ProgramRun run = run_kxtool(dir, {"check", logs.first, logs.second, logs.copy});
  EXPECT_TRUE(std::regex_search(run.out, z_time)) << run.out;
  EXPECT_NE(run.out.find("2026-07-06T21:50:00Z to 2026-07-07T22:00:00Z"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("no record on 2026-07-07"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace airtally
