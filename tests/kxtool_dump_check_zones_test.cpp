// dump and check with --tz: every time they write in the zone with the
// offset in effect at it, on logs that run across the changes of 2024 in
// Berlin (spring forward) and New York (fall back); --from and --to on the
// zone's clock; the days that check names the zone's own; an unknown zone
// a usage error; and --tz UTC the output without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::TempDir;

// Both changes fall on a whole UTC hour, so the half-hourly logs below can hold a record at the
// very second the new offset starts.
constexpr LogTime berlin_change = 1711846800;    // 2024-03-31T01:00:00Z: 02:00 CET becomes 03:00 CEST
constexpr LogTime new_york_change = 1730613600;  // 2024-11-03T06:00:00Z: 02:00 EDT becomes 01:00 EST

// Adds `count` records to `b`, the i-th at start + i * step, after whatever it already holds. The
// same builder comes back by reference, so a call can be followed by .bytes or .record(), and
// several calls on one builder lay their stretches end to end in call order, not in time order.
LogBuilder& every(LogBuilder& b, LogTime start, LogTime step, int count) {
  for (int i = 0; i < count; ++i) b.record(start + static_cast<LogTime>(i) * step);
  return b;
}

// Empty parts between separators are kept, so a CSV row's columns keep their numbers: "a,,b" gives
// three parts. An empty part at the end is dropped, so output that ends in a newline gives one
// part per line and empty output gives none.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      // A part grows until its separator; what is left after the last separator is added once the
      // loop ends.
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// `time` on a clock `offset` seconds east of UTC, through gmtime, with the
// offset written after it.
std::string local_text(LogTime time, int offset) {
  // The offset is added before the time is broken down, so gmtime_r yields the zone's wall clock
  // whatever zone the host is in. For Berlin's change, 1711846800 + 7200 reads 03:00:00 on March
  // 31st.
  const std::time_t t = static_cast<std::time_t>(time) + offset;
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The sign is taken off first and written by itself, so that neither the hours nor the minutes
  // come out negative: -14400 gives 240 minutes, written -04:00. An offset of 0 is written +00:00,
  // not Z.
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

// A log across one zone's change of offset, every half hour.
struct ChangeCase {
  const char* zone;
  LogTime start;  // the first record's time
  int records;
  // A record at exactly this second already has the `after` offset. The change must lie a whole
  // number of half hours after `start` and within the records, or the row found to change first
  // would not be the one worked out from these fields.
  LogTime change;     // the first time of the new offset
  int before, after;  // the offsets either side
};

// Berlin's change is 10800 seconds, six steps, after its first record, and New York's 7200
// seconds, four steps, so each log has records on both sides of its change.
const ChangeCase change_cases[] = {
    {"Europe/Berlin", 1711836000, 13, berlin_change, 3600, 7200},          // 2024-03-30T22:00Z to 03-31T04:00Z
    {"America/New_York", 1730606400, 9, new_york_change, -14400, -18000},  // 2024-11-03T04:00Z to 08:00Z
};

// Dumps each log with and without the zone. The time column is checked against local_text, and the
// remaining columns against the dump without a zone; the NDJSON rows are then checked against
// times worked out from the case itself.
TEST(KxtoolDumpZones, EachRowsTimeCarriesTheOffsetInEffectAtItAndUnixTimeStays) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  for (const ChangeCase& c : change_cases) {
    SCOPED_TRACE(c.zone);
    const std::string log = dir.file("change.kx");
    // A new builder for each case, or the second log would start with the first one's records.
    LogBuilder b;
    testing::write_file(log, every(b, c.start, 1800, c.records).bytes);
    const ProgramRun utc = run_kxtool(dir, {"dump", log});
    const ProgramRun zoned = run_kxtool(dir, {"dump", "--tz", c.zone, log});
    ASSERT_EQ(zoned.status, 0) << zoned.err;
    const std::vector<std::string> utc_lines = split(utc.out, '\n'), zoned_lines = split(zoned.out, '\n');
    // The header line and one row per record.
    ASSERT_EQ(zoned_lines.size(), static_cast<std::size_t>(c.records) + 1);
    EXPECT_EQ(zoned_lines[0], utc_lines[0]);  // the header
    int changed_at = -1;
    for (std::size_t i = 1; i < zoned_lines.size(); ++i) {
      std::vector<std::string> fields = split(zoned_lines[i], ',');
      std::vector<std::string> utc_fields = split(utc_lines[i], ',');
      // The row's own unix_time, column 3, decides what column 2 should say. That column is itself
      // compared with the plain dump's below, so a wrong unix_time cannot pass by agreeing with a
      // wrong local time.
      const auto time = static_cast<LogTime>(std::stoul(fields.at(3)));
      EXPECT_EQ(fields[2], local_text(time, time < c.change ? c.before : c.after)) << time;
      // Keeps only the first row at or past the change. Row 0 is the header, so the first record
      // is row 1.
      if (changed_at < 0 && time >= c.change) changed_at = static_cast<int>(i);
      // Every other column, unix_time among them, as without --tz.
      fields.erase(fields.begin() + 2);
      // The time column goes from both rows, so that the columns left still line up.
      utc_fields.erase(utc_fields.begin() + 2);
      EXPECT_EQ(fields, utc_fields);
    }
    // Berlin: 10800 / 1800 + 1 = row 7; New York: 7200 / 1800 + 1 = row 5. The 1 is for the
    // header, and changed_at would still be -1 if no row reached the change.
    EXPECT_EQ(changed_at, static_cast<int>((c.change - c.start) / 1800) + 1);

    const ProgramRun ndjson = run_kxtool(dir, {"dump", "--format", "ndjson", "--tz", c.zone, log});
    const std::vector<std::string> rows = split(ndjson.out, '\n');
    // NDJSON has no header line, so the rows number the same as the records and row i is record i.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.records));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const LogTime time = c.start + static_cast<LogTime>(i) * 1800;
      // The comma after unix_time makes the whole number match, not just its first digits.
      EXPECT_NE(rows[i].find("\"time\":\"" + local_text(time, time < c.change ? c.before : c.after) +
                             "\",\"unix_time\":" + std::to_string(time) + ","),
                std::string::npos)
          << rows[i];
    }
  }
}

// One log holds the last half hour before each change and the change itself, so each zone is read
// across its own change and across the other's, where its offset stays put.
TEST(KxtoolDumpZones, TheRowsAtEachChangeReadAsTheClocksDo) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const std::string log = dir.file("both.kx");
  LogBuilder b;
  every(b, berlin_change - 1800, 1800, 2);
  every(b, new_york_change - 1800, 1800, 2);
  testing::write_file(log, b.bytes);
  const ProgramRun berlin = run_kxtool(dir, {"dump", "--tz", "Europe/Berlin", log});
  const ProgramRun new_york = run_kxtool(dir, {"dump", "--tz", "America/New_York", log});
  // Takes the time column of each row; the header is known by its first column, "log".
  const auto times = [](const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : split(out, '\n'))
      if (line.rfind("log,", 0) != 0) found.push_back(split(line, ',').at(2));
    return found;
  };
  // The first two records are half an hour apart though Berlin's clock moves on by an hour and a
  // half. By November 3rd Berlin is already back on +01:00.
  EXPECT_EQ(times(berlin.out), (std::vector<std::string>{"2024-03-31T01:30:00+01:00", "2024-03-31T03:00:00+02:00",
                                                         "2024-11-03T06:30:00+01:00", "2024-11-03T07:00:00+01:00"}));
  // The last two rows read 01:30 and then 01:00, though the second is half an hour later: only the
  // offset tells their order. In March New York is already on -04:00.
  EXPECT_EQ(times(new_york.out), (std::vector<std::string>{"2024-03-30T20:30:00-04:00", "2024-03-30T21:00:00-04:00",
                                                           "2024-11-03T01:30:00-04:00", "2024-11-03T01:00:00-05:00"}));
}

// --from keeps a record at its own time and --to leaves one out: Berlin's midnight is 23:00Z, and
// the last row there is the 22:30Z one.
TEST(KxtoolDumpZones, FromAndToAreReadOnTheZonesClock) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const std::string berlin = dir.file("berlin.kx"), new_york = dir.file("new_york.kx");
  LogBuilder b, n;
  testing::write_file(berlin, every(b, 1711836000, 1800, 13).bytes);   // 2024-03-30T22:00Z to 03-31T04:00Z
  testing::write_file(new_york, every(n, 1730606400, 1800, 9).bytes);  // 2024-11-03T04:00Z to 08:00Z
  const struct {
    const char* what;
    std::vector<std::string> args;
    // Both are times of rows that are written, so `last` is the final record before --to, not --to
    // itself. Berlin's 01:59 is 00:59Z, between the records of 00:30Z and 01:00Z, so its first row
    // is the one at the change.
    LogTime first, last;  // the first and last rows' times
  } cases[] = {
      {"Berlin's 03:00 is the change",
       {"--tz", "Europe/Berlin", "--from", "2024-03-31T03:00", berlin},
       berlin_change,
       1711857600},
      {"Berlin's 01:59, the minute before its clock skips",
       {"--tz", "Europe/Berlin", "--from", "2024-03-31 01:59", berlin},
       berlin_change,
       1711857600},
      {"to Berlin's midnight", {"--tz", "Europe/Berlin", "--to", "2024-03-31", berlin}, 1711836000, 1711837800},
      {"an offset given is kept",
       {"--tz", "Europe/Berlin", "--from", "2024-03-31T03:00Z", berlin},
       1711854000,
       1711857600},
      {"New York's 01:30 repeated, the first by its offset",
       {"--tz", "America/New_York", "--from", "2024-11-03T01:30-04:00", new_york},
       1730611800,
       1730620800},
      {"to New York's first 01:00, before the change",
       {"--tz", "America/New_York", "--to", "2024-11-03T01:00-04:00", new_york},
       1730606400,
       1730608200},
      {"without --tz, UTC's clock", {"--from", "2024-11-03T07:00", new_york}, 1730617200, 1730620800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_kxtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = split(run.out, '\n');
    // The header and at least one row, without which lines[1] would not exist and lines.back()
    // would be the header.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(split(lines[1], ',').at(3), std::to_string(c.first));
    EXPECT_EQ(split(lines.back(), ',').at(3), std::to_string(c.last));
  }
}

TEST(KxtoolDumpZones, AnUnknownZoneIsAUsageErrorThatNamesIt) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const std::string log = dir.file("day.kx");
  LogBuilder b;
  testing::write_file(log, every(b, berlin_change, 60, 3).bytes);
  // Both commands must turn down a plausible name that is no zone as well as one shaped like a
  // relative path.
  for (const char* command : {"dump", "check"})
    for (const char* zone : {"Mars/Olympus_Mons", "../etc/passwd"}) {
      SCOPED_TRACE(std::string(command) + " " + zone);
      const ProgramRun run = run_kxtool(dir, {command, "--tz", zone, log});
      EXPECT_EQ(run.status, 2);
      // Not even the header is written: the zone is refused before any output.
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(zone), std::string::npos) << run.err;
    }
}

// UTC is the only zone named here, so this test runs without the zone check the others begin with.
TEST(KxtoolDumpZones, TzUtcWritesWhatNoTzWrites) {
  TempDir dir;
  const std::string early = dir.file("early.kx"), late = dir.file("late.kx");
  LogBuilder e, l;
  // The last record, at 23:00Z the day before, follows the one of 01:45Z, which gives check a
  // damaged log to report.
  every(e, berlin_change, 900, 4).record(berlin_change - 7200);  // one out of order
  testing::write_file(early, e.bytes);
  testing::write_file(late, every(l, berlin_change + 86400 * 3, 900, 4).bytes);  // a gap and empty days
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"dump", early, late},
                                             {"dump", "--format", "ndjson", early, late},
                                             {"check", early, late},
                                             {"check", "--format", "ndjson", early, late}}) {
    std::vector<std::string> with_tz = args;
    // Goes in right after the command name, ahead of --format and the logs.
    with_tz.insert(with_tz.begin() + 1, {"--tz", "UTC"});
    const ProgramRun plain = run_kxtool(dir, args), utc = run_kxtool(dir, with_tz);
    // Compared with the plain run rather than with 0, since check ends with 1 when it finds a
    // problem.
    EXPECT_EQ(utc.status, plain.status) << args.at(0);
    EXPECT_EQ(utc.out, plain.out) << args.at(0);
    // Shows that times were really written, in the Z form, so two empty outputs cannot pass as
    // equal.
    EXPECT_NE(plain.out.find('Z'), std::string::npos);
  }
}

// Each log crosses Berlin's change, so one report line has to carry both +01:00 and +02:00. The
// records are 70 bytes each, which fixes the offsets in the expected text.
TEST(KxtoolCheckZones, TheReportsTimesAreTheZonesWithTheirOffsets) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const std::string spike = dir.file("spike.kx"), skip = dir.file("skip.kx");
  LogBuilder s, k;
  every(s, berlin_change - 3600, 1800, 2);  // 00:00Z, 00:30Z
  // The third record, so it starts at 2 * 70 = 140, the offset check names.
  s.record(berlin_change + 3 * 3600);       // 04:00Z: out of order
  every(s, berlin_change, 1800, 2);         // 01:00Z, 01:30Z
  testing::write_file(spike, s.bytes);
  every(k, berlin_change - 3600, 1800, 2);
  // These bytes lie at 140 to 149. With the record before them, at 70, they make the 80 bytes
  // skipped, and the records resume at 150.
  k.raw(Bytes(10, 0xff));  // bytes that hold no record, which the record before joins
  every(k, berlin_change, 1800, 2);
  testing::write_file(skip, k.bytes);

  // Read as airtally reads, so that the record out of order is named.
  const ProgramRun text = run_kxtool(dir, {"check", "--no-resync", "--tz", "Europe/Berlin", spike});
  EXPECT_EQ(text.status, 1);
  // The span ends at 03:30+02:00, the last record's time, not at the later 06:00 of the record out
  // of order.
  EXPECT_EQ(text.out, spike +
                          ": 5 records, 2024-03-31T01:00:00+01:00 to 2024-03-31T03:30:00+02:00, current, 1 problem\n" +
                          spike +
                          ":140: time 2024-03-31T06:00:00+02:00 is out of order: after 2024-03-31T01:30:00+01:00, "
                          "before 2024-03-31T03:00:00+02:00\n");
  const ProgramRun skipped = run_kxtool(dir, {"check", "--tz", "Europe/Berlin", skip});
  EXPECT_EQ(skipped.status, 1);
  EXPECT_EQ(skipped.out,
            skip + ": 3 records, 2024-03-31T01:00:00+01:00 to 2024-03-31T03:30:00+02:00, current, 1 problem\n" + skip +
                ":70: 80 bytes skipped between 2024-03-31T01:00:00+01:00 and 2024-03-31T03:00:00+02:00: "
                "about 1 record, records resume at 150\n");

  const ProgramRun json_spike =
      run_kxtool(dir, {"check", "--no-resync", "--format", "ndjson", "--tz", "Europe/Berlin", spike});
  const ProgramRun json_skip = run_kxtool(dir, {"check", "--format", "ndjson", "--tz", "Europe/Berlin", skip});
  // The two reports are joined because the parts looked for come from both: the out-of-order times
  // from the first, the skipped bytes from the second.
  const std::string json = json_spike.out + json_skip.out;
  for (const char* part :
       {"\"first_time\":\"2024-03-31T01:00:00+01:00\",\"last_time\":\"2024-03-31T03:30:00+02:00\"",
        "\"time\":\"2024-03-31T06:00:00+02:00\",\"previous_time\":\"2024-03-31T01:30:00+01:00\","
        "\"next_time\":\"2024-03-31T03:00:00+02:00\"",
        "\"before_time\":\"2024-03-31T01:00:00+01:00\",\"after_time\":\"2024-03-31T03:00:00+02:00\"",
        "\"message\":\"80 bytes skipped between 2024-03-31T01:00:00+01:00 and 2024-03-31T03:00:00+02:00"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

// The same gap is reported in UTC and then in New York's time. Its length and its count of records
// must not change with the zone; only the times written and the days named do.
TEST(KxtoolCheckZones, GapsAndOverlapsAreWrittenInTheZoneAndTheDaysNamedAreItsOwn) {
  SKIP_WITHOUT_ZONES();
  TempDir dir;
  const std::string before = dir.file("before.kx"), after = dir.file("after.kx"), over = dir.file("over.kx");
  LogBuilder b, a, o;
  // To 2024-11-02T03:30Z, 23:30 on November 1st in New York; then from
  // 2024-11-04T05:00Z, its midnight. UTC's days leave November 3rd empty,
  // New York's the 2nd and the 3rd (of 25 hours).
  testing::write_file(before, every(b, 1730512800, 1800, 4).bytes);
  testing::write_file(after, every(a, 1730696400, 1800, 4).bytes);
  // 05:10Z and 05:40Z, while after.kx runs from 05:00Z to 06:30Z, so the overlap reported is this
  // log's whole span.
  testing::write_file(over, every(o, 1730697000, 1800, 2).bytes);  // within after's span
  const ProgramRun utc = run_kxtool(dir, {"check", "--quiet", before, after});
  // From 1730518200 to 1730696400 is 178200 seconds, or 2d 1h 30m. That is 99 half-hour intervals,
  // with 98 records missing between the two at its ends.
  EXPECT_EQ(utc.out,
            "gap: 2d 1h 30m with no record, 2024-11-02T03:30:00Z to 2024-11-04T05:00:00Z: about 98 records, "
            "between " +
                before + " and " + after +
                "; no record on 2024-11-03\n"
                "totals: 2 logs, 8 records, 0 damaged, 0 unreadable, 1 gap longer than 3 usual intervals\n");
  // over.kx joins only from here on: it adds the overlap line, one log and two records to the
  // totals, and leaves the gap as it was.
  const ProgramRun zoned = run_kxtool(dir, {"check", "--quiet", "--tz", "America/New_York", before, after, over});
  EXPECT_EQ(zoned.status, 1);
  EXPECT_EQ(zoned.out,
            "gap: 2d 1h 30m with no record, 2024-11-01T23:30:00-04:00 to 2024-11-04T00:00:00-05:00: about 98 "
            "records, between " +
                before + " and " + after +
                "; no record on 2024-11-02 to 2024-11-03, 2 days\n"
                "overlap: " +
                after + " and " + over +
                " both span 2024-11-04T00:10:00-05:00 to 2024-11-04T00:40:00-05:00\n"
                "totals: 3 logs, 10 records, 0 damaged, 0 unreadable, 1 gap longer than 3 usual intervals\n");
  const ProgramRun ndjson =
      run_kxtool(dir, {"check", "--quiet", "--format", "ndjson", "--tz", "America/New_York", before, after, over});
  for (const char* part :
       {"{\"kind\":\"gap\",\"from\":\"2024-11-01T23:30:00-04:00\",\"to\":\"2024-11-04T00:00:00-05:00\"",
        "\"from\":\"2024-11-04T00:10:00-05:00\",\"to\":\"2024-11-04T00:40:00-05:00\""})
    EXPECT_NE(ndjson.out.find(part), std::string::npos) << part << "\n" << ndjson.out;
}

}  // namespace
}  // namespace airtally
