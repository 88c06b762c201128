// kxtool sum as a user runs it: every --by, --top and range held to dump's
// rows of the same logs summed here by the C library's calendar, the day
// sums held to SQLite's GROUP BY over dump's CSV, and the usage errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::shell_quote;
using testing::TempDir;

// Empty pieces between separators are kept, so "a,,b" gives three parts, but a separator at the
// very end adds none: a text ending in a newline gives just its lines, and an empty text gives no
// parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, separator)) parts.push_back(piece);
  return parts;
}

// `count` records from `start`, `step` seconds apart, their counters
// random and often at the top of 32 bits, so that wrapped sums would show.
Bytes records(LogTime start, LogTime step, int count, unsigned seed) {
  // The generator is fixed by its seed, so a log has the same bytes on every run and a failure can
  // be repeated.
  std::mt19937 rng(seed);
  LogBuilder b;
  for (int i = 0; i < count; ++i) {
    CounterBlock c;
    // About one value in three falls in 4294967292 to 4294967295, the rest in 0 to 4999. Two of
    // the large ones already pass 32 bits when added.
    for (std::uint32_t& v : c.values) v = rng() % 3 == 0 ? 4294967295u - rng() % 4 : rng() % 5000;
    b.record(start + step * static_cast<LogTime>(i), c);
  }
  return b.bytes;
}

// A log's name as a CSV field; the test's names need no quotes.
void append_csv_name(std::string& out, const std::string& name) {
  // A failed EXPECT doesn't stop the test, so the name is still appended below. A log name with a
  // comma, quote or newline would need quoting in every expected row.
  EXPECT_EQ(name.find_first_of(",\"\n"), std::string::npos);
  out += name;
}

std::tm utc(std::time_t t) {
  std::tm fields{};
  gmtime_r(&t, &fields);
  return fields;
}

// The text takes 20 characters and its ending null, well within the 32.
std::string iso(std::time_t t) {
  char text[32];
  const std::tm fields = utc(t);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
  return text;
}

// The period holding `t`, by the C library's calendar.
std::pair<std::time_t, std::time_t> period_of(const std::string& by, std::time_t t) {
  // Both bounds are plain arithmetic, since Unix time gives every UTC day 86400 seconds. The
  // remainders round down only for times from 1970 on. The end is exclusive: it is the start of
  // the next period.
  if (by == "hour") return {t - t % 3600, t - t % 3600 + 3600};
  const std::time_t midnight = t - t % 86400;
  if (by == "day") return {midnight, midnight + 86400};
  std::tm f = utc(t);
  if (by == "week") {
    // tm_wday counts from Sunday as 0, so (tm_wday + 6) % 7 is the number of days since Monday: 0
    // for Monday, 6 for Sunday. For Wednesday 30 December 1992 it is (3 + 6) % 7 = 2, so the week
    // runs from 28 December to 4 January 1993, across the year's end.
    const std::time_t monday = midnight - 86400 * ((f.tm_wday + 6) % 7);
    return {monday, monday + 7 * 86400};
  }
  // Months and years differ in length, so their bounds go through calendar fields: first those of
  // the period's first midnight, then the same with the month or year moved on by one.
  f.tm_hour = f.tm_min = f.tm_sec = 0;
  f.tm_mday = 1;
  if (by == "year") f.tm_mon = 0;
  // The start must be taken before the fields are moved on to the next period.
  const std::time_t start = timegm(&f);
  by == "year" ? ++f.tm_year : ++f.tm_mon;
  // timegm carries fields past their range: for December, tm_mon goes from 11 to 12, which is read
  // as January of the next year.
  return {start, timegm(&f)};
}

// What sum must print: dump's rows of each log (the same options) summed
// per period or log, in time or log order, then the top ones by `rank`. A
// log that gives no row has a row of its own, of zeros, by log.
std::string expected_sum(const std::vector<std::string>& dumps, const std::vector<std::string>& logs_given,
                         const std::string& by, std::size_t top, const std::string& rank) {
  // The counters' names come from dump's own header, so the columns expected of sum have dump's
  // names and order. The first dump must have a header line even if its log is empty, or at()
  // throws.
  const std::vector<std::string> header = split(split(dumps.at(0), '\n').at(0), ',');
  struct Sums {
    std::string key;  // the row's first fields
    std::time_t first = 0, last = 0;
    std::uint64_t records = 0;
    // The parentheses matter: they make 16 zeros, where braces would make a single element of
    // value 16.
    std::vector<std::uint64_t> counters = std::vector<std::uint64_t>(16);
  };
  // The map's order by start puts periods in time order, whatever order the logs come in. The
  // vector below keeps logs in the order given, and a log named twice as two rows.
  std::map<std::time_t, Sums> periods;
  std::vector<Sums> logs;
  for (std::size_t log = 0; log < dumps.size(); ++log) {
    std::string name;
    append_csv_name(name, logs_given[log]);
    // The row is made before any of the dump's lines is read, so a log without records still has
    // one.
    logs.push_back({name});
    const std::vector<std::string> lines = split(dumps[log], '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = split(lines[i], ',');
      // Field 3 of a dump row is read as the time in whole seconds, and fields 5 to 20 as the 16
      // counters. A change to dump's leading columns has to be followed here, in the header loop
      // and in the rank's index.
      const std::time_t t = std::stoll(f.at(3));
      Sums* sums = nullptr;
      if (by == "log") {
        // The pointer holds while this log's lines are read, because logs grows only at the start
        // of the next log.
        sums = &logs.back();
      } else {
        const auto [start, end] = period_of(by, t);
        // The lookup makes the period at its first record, so a period without records never gets
        // a row.
        sums = &periods[start];
        sums->key = iso(start) + "," + iso(end);
      }
      // The test on records has to come before the count goes up: a new row's first is 0, which
      // min would otherwise keep as the earliest time.
      sums->first = sums->records == 0 ? t : std::min(sums->first, t);
      sums->last = sums->records == 0 ? t : std::max(sums->last, t);
      ++sums->records;
      // The sums are 64-bit, so counters near the top of 32 bits add up without wrapping.
      for (std::size_t c = 0; c < 16; ++c) sums->counters[c] += std::stoull(f.at(5 + c));
    }
  }
  // Only one of the two sources gives rows: by log no period was ever made, and by period the log
  // rows are left out here.
  std::vector<Sums> rows = by == "log" ? logs : std::vector<Sums>{};
  for (const auto& [start, sums] : periods) rows.push_back(sums);
  if (top > 0) {
    // The rank's place in the header, less the 5 leading columns, is its index among the counters:
    // a name in column 8 ranks by counter 3.
    const auto at = static_cast<std::size_t>(std::find(header.begin(), header.end(), rank) - header.begin()) - 5;
    // Largest first. The sort is stable, so rows with equal sums stay in time or log order, which
    // makes the expected output definite.
    std::stable_sort(rows.begin(), rows.end(),
                     [at](const Sums& a, const Sums& b) { return a.counters.at(at) > b.counters.at(at); });
    // Without the min, a top of 100 over a handful of months would pad the output with blank rows.
    rows.resize(std::min(top, rows.size()));
  }
  std::string out = by == "log" ? "log,first,last,records" : "start,end,records";
  for (std::size_t c = 5; c < header.size(); ++c) out += "," + header[c];
  out += "\n";
  for (const Sums& s : rows) {
    // A log without records has no first or last time. Its two fields stay empty, so the row
    // starts "name,,,0". For periods the key already holds both start and end.
    const bool times = by == "log" && s.records > 0;
    out += s.key +
           (by != "log" ? ""
            : times     ? "," + iso(s.first) + "," + iso(s.last)
                        : ",,") +
           "," + std::to_string(s.records);
    for (std::uint64_t v : s.counters) out += "," + std::to_string(v);
    out += "\n";
  }
  return out;
}

// Damaged: a length field of 4 where a record was, then a record cut by the
// log's end.
Bytes damaged(LogTime start) {
  // These 20 records end at start + 11400. The odd record takes the next 600-second step, start +
  // 12000, and the good ones go on from start + 12600, so times keep rising across the damage.
  Bytes log = records(start, 600, 20, 4);
  const Bytes odd = LogBuilder{}.raw_record(4, start + 12000).bytes;
  log.insert(log.end(), odd.begin(), odd.end());
  const Bytes more = records(start + 12600, 600, 30, 5);
  log.insert(log.end(), more.begin(), more.end() - 10);
  return log;
}

constexpr LogTime dec_30_1992 = 725673600;
constexpr LogTime jun_27_1992 = 709516800;  // a Saturday; Monday the 29th starts a week into July
constexpr LogTime jan_10_1992 = 695001600;  // an early log

TEST(KxtoolSum, EveryPeriodTopAndRangeIsDumpsRowsSummed) {
  TempDir dir;
  const auto p = [&dir](const char* name) { return dir.file(name); };
  testing::write_file(p("new-year.kx"), records(dec_30_1992, 900, 4 * 96, 1));  // 30 Dec to 2 Jan
  testing::write_file(p("july.kx"), records(jun_27_1992, 3600, 24 * 10, 2));    // a week across months
  testing::write_file(p("early.kx"), records(jan_10_1992, 60, 200, 3));
  testing::write_file(p("damaged.kx"), damaged(705801600));
  testing::write_file(p("empty.kx"), Bytes{});
  // The logs are deliberately not in time order: July's comes before the damaged one of May.
  // Period rows must still come out by time, and log rows as listed here.
  const std::vector<std::string> all = {p("early.kx"), p("july.kx"), p("damaged.kx"), p("new-year.kx"), p("empty.kx")};
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> logs;
  } cases[] = {
      {{}, all},
      {{"--by", "hour"}, all},
      {{"--by", "day"}, {p("new-year.kx")}},
      {{"--by", "week"}, {p("july.kx"), p("new-year.kx")}},
      {{"--by", "month"}, all},
      {{"--by", "year"}, all},
      {{"--by", "log"}, all},
      {{"--by", "log"}, {p("july.kx"), p("july.kx")}},  // a log named twice is summed twice
      {{"--by", "hour", "--top", "10"}, all},
      {{"--by", "day", "--top", "3", "--rank", "dir_requests"}, all},
      {{"--by", "month", "--top", "100", "--rank", "reserved"}, all},
      {{"--by", "log", "--top", "2", "--rank", "no_third"}, all},
      {{"--by", "hour", "--top", "5", "--rank", "no_first"}, {p("empty.kx")}},
      {{"--from", "1992-12-31T12:00", "--to", "1993-01-01T06:00", "--by", "hour"}, all},
      {{"--from", "1992-07-01", "--by", "week"}, all},
      {{"--to", "1992-06-01", "--by", "log"}, all},
      {{"--resync", "--by", "hour"}, {p("damaged.kx")}},
      {{"--resync", "--by", "log"}, {p("damaged.kx")}},
      {{"--no-resync", "--by", "hour"}, {p("damaged.kx")}},
      {{"--no-resync", "--by", "log"}, {p("damaged.kx")}},
  };
  // Each case runs dump once per log and sum once over all of them, then compares sum's output
  // with the dumps' rows added up here.
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what + std::to_string(c.logs.size()) + " logs");
    std::vector<std::string> dump = {"dump"}, sum = {"sum"};
    // These are the values sum must use when the options are absent. The case without options
    // holds it to days, and those with --top but no --rank to bytes_requested.
    std::string by = "day", rank = "bytes_requested";
    std::size_t top = 0;
    // An option with a value takes two steps and a resync flag one. The loop stops before the last
    // element, so in a new case a flag must come before an option with a value; as the last
    // element it would not reach dump.
    for (std::size_t i = 0; i + 1 < c.options.size();
         i += c.options[i] == "--resync" || c.options[i] == "--no-resync" ? 1u : 2u) {
      const std::string& o = c.options[i];
      if (o == "--by") by = c.options[i + 1];
      if (o == "--top") top = std::stoul(c.options[i + 1]);
      if (o == "--rank") rank = c.options[i + 1];
      // The range and resync options go to dump too, since they decide which records are read.
      // Period, top and rank are worked out here, so dump never sees them.
      if (o == "--from" || o == "--to") dump.insert(dump.end(), {o, c.options[i + 1]});
      if (o == "--resync" || o == "--no-resync") dump.push_back(o);
    }
    sum.insert(sum.end(), c.options.begin(), c.options.end());
    sum.insert(sum.end(), c.logs.begin(), c.logs.end());
    std::vector<std::string> dumps;
    std::string damage;
    // One warning for each log already named earlier in the list: july.kx given twice makes one.
    // They are gathered before the dumps run because sum must print them ahead of the damage
    // lines.
    for (std::size_t i = 0; i < c.logs.size(); ++i)
      if (std::find(c.logs.begin(), c.logs.begin() + static_cast<std::ptrdiff_t>(i), c.logs[i]) !=
          c.logs.begin() + static_cast<std::ptrdiff_t>(i))
        damage += "kxtool: warning: " + c.logs[i] + " is named more than once\n";
    for (const std::string& log : c.logs) {
      std::vector<std::string> one = dump;
      one.push_back(log);
      // Each log is dumped alone so that its rows can be credited to it, and its damage lines
      // collected in the order the logs are given.
      const ProgramRun rows = run_kxtool(dir, one);
      ASSERT_EQ(rows.status, 0) << rows.err;
      dumps.push_back(rows.out);
      damage += rows.err;
    }
    const ProgramRun sums = run_kxtool(dir, sum);
    EXPECT_EQ(sums.status, 0) << sums.err;
    EXPECT_EQ(sums.err, damage) << "the same damage lines as dump's, after the warnings";
    EXPECT_EQ(sums.out, expected_sum(dumps, c.logs, by, top, rank));
  }
}

TEST(KxtoolSum, DamageIsNamedAndUnreadableLogsAreStatus3) {
  TempDir dir;
  const std::string bad = dir.file("damaged.kx"), good = dir.file("good.kx");
  testing::write_file(bad, damaged(705801600));
  testing::write_file(good, records(705801600, 900, 4, 9));
  // Damage inside a log is reported on stderr but leaves the status at 0; a log that can't be
  // opened, further down, gives 3.
  const ProgramRun damaged_run = run_kxtool(dir, {"sum", bad});
  EXPECT_EQ(damaged_run.status, 0);
  EXPECT_EQ(damaged_run.err,
            "kxtool: " + bad + ": 2 problems, the first at offset 1330; 'kxtool check " + bad + "' lists them\n");
  // Read without resync, the same bytes give a first problem at 1400 rather than 1330. The hint
  // must repeat --no-resync, so that the check it suggests reads the log in the same way.
  const ProgramRun plain_run = run_kxtool(dir, {"sum", "--no-resync", bad});
  EXPECT_EQ(plain_run.status, 0);
  EXPECT_EQ(plain_run.err, "kxtool: " + bad + ": 2 problems, the first at offset 1400; 'kxtool check --no-resync " +
                               bad + "' lists them\n");
  // The missing log is named first to show that sum carries on to the readable one. Unlike an
  // empty log, it gets no row, even by log.
  const ProgramRun missing = run_kxtool(dir, {"sum", "--by", "log", dir.file("missing.kx"), good});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "kxtool: " + dir.file("missing.kx") + ": No such file or directory\n");
  EXPECT_EQ(testing::count_lines(missing.out), 2) << "the header and the readable log's row";
}

TEST(KxtoolSum, NdjsonRowsOfPeriodsAndLogs) {
  TempDir dir;
  const std::string log = dir.file("two.kx"), empty = dir.file("empty.kx");
  CounterBlock c;
  // Two records of this value sum to 8589934590, which a 32-bit sum could not hold.
  c[Counter::bytes_requested] = 4294967295u;
  c[Counter::dir_requests] = 7;
  testing::write_file(log, LogBuilder{}.record(705837600, c).record(705837660, c).bytes);
  testing::write_file(empty, Bytes{});
  // The part of a row after its leading fields is the same by month and by log, since both rows
  // hold the same two records.
  const std::string sums =
      ",\"records\":2,\"fill_cmds\":0,\"start_cmds\":0,\"end_cmds\":0,\"no_first\":0,"
      "\"no_second\":0,\"no_third\":0,\"bytes_requested\":8589934590,\"bytes_overwritten\":0,"
      "\"bytes_too_old\":0,\"bytes_pfh_error\":0,\"bytes_fopen_error\":0,\"bytes_ended\":0,"
      "\"bytes_transmitted\":0,\"reserved\":0,\"dir_requests\":14,\"dir_bytes_transmitted\":0}\n";
  EXPECT_EQ(run_kxtool(dir, {"sum", "--format", "ndjson", "--by", "month", log}).out,
            "{\"start\":\"1992-05-01T00:00:00Z\",\"end\":\"1992-06-01T00:00:00Z\"" + sums);
  std::string none = sums;
  // Each replace changes the first match only, so the order and the texts matter: the first "2" is
  // the record count, then come the two sums that aren't zero. The result is the tail of an empty
  // log's row.
  for (const char* two : {"2", "8589934590", "14"}) none.replace(none.find(two), std::string(two).size(), "0");
  EXPECT_EQ(run_kxtool(dir, {"sum", "--format", "ndjson", "--by", "log", log, empty}).out,
            "{\"log\":\"" + log + "\",\"first\":\"1992-05-14T10:00:00Z\",\"last\":\"1992-05-14T10:01:00Z\"" + sums +
                "{\"log\":\"" + empty + "\",\"first\":null,\"last\":null" + none);
}

TEST(KxtoolSum, UsageErrors) {
  TempDir dir;
  const std::string log = dir.file("day.kx");
  testing::write_file(log, records(705801600, 900, 4, 1));
  // It starts with a newline because the messages it is added to are written without one.
  const std::string pointer = "\nRun with --help for more information.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--top", "0"}, "kxtool: --top: '0' is no count of rows: expected a whole number, 1 or more" + pointer},
      {{"--top", "-3"}, "kxtool: --top: '-3' is no count of rows: expected a whole number, 1 or more" + pointer},
      {{"--top", "ten"}, "kxtool: --top: 'ten' is no count of rows: expected a whole number, 1 or more" + pointer},
      {{"--top", "2", "--rank", "bytes"},
       "kxtool: --rank: 'bytes' is no counter: the counters are fill_cmds, start_cmds, end_cmds, no_first, "
       "no_second, no_third, bytes_requested, bytes_overwritten, bytes_too_old, bytes_pfh_error, bytes_fopen_error, "
       "bytes_ended, bytes_transmitted, reserved, dir_requests and dir_bytes_transmitted" +
           pointer},
      {{"--rank", "bytes_ended"}, "kxtool: --rank requires --top" + pointer},
      {{"--by", "days"},
       "kxtool: --by: 'days' is not hour, day, week, month, year, log, hour-of-day or weekday" + pointer},
      {{"--per", "week"}, "kxtool: --per: 'week' is not second, minute, hour or day" + pointer},
      {{"--from", "1992-05-15", "--to", "1992-05-14"},
       "kxtool: --from '1992-05-15' (1992-05-15T00:00:00Z) is not before --to '1992-05-14' (1992-05-14T00:00:00Z): "
       "no record can be in the range" +
           pointer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"sum"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The log is a readable one, so status 2 can only come from the options before it.
    args.push_back(log);
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    // A usage error must leave stdout empty, without even a header line.
    EXPECT_EQ(run.out, "");
  }
}

// A record made for the profile test: its time and counters.
struct MadeRecord {
  LogTime time;
  CounterBlock counters;
};

// What a profile must print for `made` in [from, to): every slot's
// distinct days and sums, by the C library's calendar, the top rows
// ranked by `rank` when `top` > 0; as CSV or NDJSON.
std::string expected_profile(const std::vector<MadeRecord>& made, const std::string& by, LogTime from, LogTime to,
                             std::size_t top, Counter rank, bool ndjson) {
  // Monday comes first, to match the index (tm_wday + 6) % 7 used below.
  static const char* const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  struct Slot {
    std::string name;
    // A set of day numbers, so a date counts once however many records or logs bring it to the
    // slot.
    std::set<std::time_t> days;
    std::uint64_t records = 0;
    std::array<std::uint64_t, counter_count> counters{};
  };
  // All slots exist before any record is read, so those without records are still printed, with
  // zeros.
  std::vector<Slot> slots(by == "weekday" ? 7 : 24);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    char hour[3];
    // Two digits and the ending null fill the buffer exactly; the index never passes 23.
    std::snprintf(hour, sizeof hour, "%02zu", i);
    slots[i].name = by == "weekday" ? weekdays[i] : hour;
  }
  for (const MadeRecord& r : made) {
    // The range includes from and leaves out to.
    if (r.time < from || r.time >= to) continue;
    const std::tm f = utc(r.time);
    Slot& slot = slots.at(static_cast<std::size_t>(by == "weekday" ? (f.tm_wday + 6) % 7 : f.tm_hour));
    slot.days.insert(static_cast<std::time_t>(r.time) / 86400);
    ++slot.records;
    for (std::size_t c = 0; c < counter_count; ++c) slot.counters[c] += r.counters.values[c];
  }
  if (top > 0) {
    std::stable_sort(slots.begin(), slots.end(), [rank](const Slot& a, const Slot& b) {
      return a.counters[position(rank)] > b.counters[position(rank)];
    });
    // With a top of 9 there are still just the 7 weekdays.
    slots.resize(std::min(top, slots.size()));
  }
  const std::string first = by == "weekday" ? "weekday" : "hour";
  std::string out;
  // Only CSV has a header; in NDJSON every row names its own fields.
  if (!ndjson) {
    out = first + ",days,records";
    for (std::string_view name : counter_names) out += "," + std::string(name);
    out += "\n";
  }
  for (const Slot& s : slots) {
    if (ndjson) {
      // The slot's name is a quoted string in NDJSON, for hours as well, so "03" keeps its leading
      // zero.
      out += "{\"" + first + "\":\"" + s.name + "\",\"days\":" + std::to_string(s.days.size()) +
             ",\"records\":" + std::to_string(s.records);
      for (std::size_t c = 0; c < counter_count; ++c)
        out += ",\"" + std::string(counter_names[c]) + "\":" + std::to_string(s.counters[c]);
      out += "}\n";
    } else {
      out += s.name + "," + std::to_string(s.days.size()) + "," + std::to_string(s.records);
      for (std::uint64_t v : s.counters) out += "," + std::to_string(v);
      out += "\n";
    }
  }
  return out;
}

// Two weeks of records from Monday 1992-06-29, 20 minutes apart, with the
// Wednesday of the first week, both Saturdays, hour 03 of every day and a
// sixth of the other hours missing, and hour 04 only on the Mondays; in
// three logs given out of time order (the second week first), the third
// adding records to hours that the first one has, so that a day comes back
// to a slot. Every slot's days and sums are the records' own.
TEST(KxtoolSum, ProfilesAreEverySlotsDaysAndSumsOfTheRecordsMade) {
  constexpr LogTime monday = 709776000;  // 1992-06-29
  std::mt19937 rng(21);
  std::vector<MadeRecord> made;
  LogBuilder week1, week2, extra;
  for (LogTime d = 0; d < 14; ++d) {
    // Day 0 is a Monday, so 2 is the first Wednesday, and 5 and 12 are the Saturdays.
    if (d == 2 || d == 5 || d == 12) continue;
    for (LogTime h = 0; h < 24; ++h) {
      // Hours 3 and 4 never draw from the generator: hour 3 is always left out, and hour 4 is kept
      // on days 0 and 7 alone.
      if (h == 3 || (h == 4 ? d % 7 != 0 : rng() % 6 == 0)) continue;
      for (LogTime m = 0; m < 60; m += 20) {
        const LogTime t = monday + d * 86400 + h * 3600 + m * 60;
        CounterBlock c;
        for (std::uint32_t& v : c.values) v = rng() % 3 == 0 ? 4294967295u - rng() % 4 : rng() % 5000;
        made.push_back({t, c});
        (d < 7 ? week1 : week2).record(t, c);
        // The extra records fall at 25 minutes past hours 0, 5, 10, 15 and 20 of the first week,
        // in hours that week1 already holds. Their dir_requests is set to 1000000 after the block
        // was stored for week1, so that log's record keeps its own value.
        if (d < 7 && m == 20 && h % 5 == 0) {
          c[Counter::dir_requests] = 1000000;
          made.push_back({t + 300, c});
          extra.record(t + 300, c);
        }
      }
    }
  }
  TempDir dir;
  const std::string a = dir.file("week1.kx"), b = dir.file("week2.kx"), e = dir.file("extra.kx");
  testing::write_file(a, week1.bytes);
  testing::write_file(b, week2.bytes);
  testing::write_file(e, extra.bytes);
  // Cases without a range take every record made, as all of them lie in 1992.
  const LogTime all_from = 0, all_to = 4294967295u;
  const struct {
    std::vector<std::string> options;
    LogTime from, to;
    std::size_t top;
    Counter rank;
  } cases[] = {
      {{"--by", "hour-of-day"}, all_from, all_to, 0, Counter::bytes_requested},
      {{"--by", "weekday"}, all_from, all_to, 0, Counter::bytes_requested},
      {{"--by", "hour-of-day", "--format", "ndjson"}, all_from, all_to, 0, Counter::bytes_requested},
      {{"--by", "weekday", "--format", "ndjson"}, all_from, all_to, 0, Counter::bytes_requested},
      // From Wednesday noon of the first week to the second Thursday's start.
      {{"--by", "hour-of-day", "--from", "1992-07-01T12:00", "--to", "1992-07-09"},
       monday + 2 * 86400 + 12 * 3600,
       monday + 10 * 86400,
       0,
       Counter::bytes_requested},
      {{"--by", "weekday", "--from", "1992-07-01T12:00", "--to", "1992-07-09"},
       monday + 2 * 86400 + 12 * 3600,
       monday + 10 * 86400,
       0,
       Counter::bytes_requested},
      {{"--by", "hour-of-day", "--top", "5", "--rank", "dir_requests"}, all_from, all_to, 5, Counter::dir_requests},
      {{"--by", "weekday", "--top", "3"}, all_from, all_to, 3, Counter::bytes_requested},
      {{"--by", "weekday", "--top", "9", "--rank", "reserved"}, all_from, all_to, 9, Counter::reserved},
      // No record in range: the fixed rows, all of zeros.
      {{"--by", "hour-of-day", "--to", "1992-06-01"}, all_from, monday - 28 * 86400, 0, Counter::bytes_requested},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"sum"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what);
    // The second week comes first, then the first week, then the extras. The Monday slot so sees 6
    // July, 29 June and 29 June again, and must count 2 days, not 3.
    args.insert(args.end(), {b, a, e});
    const ProgramRun run = run_kxtool(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const bool ndjson = std::find(c.options.begin(), c.options.end(), "ndjson") != c.options.end();
    // The expected grouping is read from options[1], so each case must begin with --by and its
    // value.
    EXPECT_EQ(run.out, expected_profile(made, c.options[1], c.from, c.to, c.top, c.rank, ndjson));
  }
  // The shape the test means to show: missing weekdays and hours give rows
  // of 0 days, and a slot's days are the distinct dates it holds.
  const std::string weekdays = run_kxtool(dir, {"sum", "--by", "weekday", b, a, e}).out;
  EXPECT_NE(weekdays.find("\nSaturday,0,0,"), std::string::npos);
  // Only the second week's Wednesday has records, hence 1 day.
  EXPECT_NE(weekdays.find("\nWednesday,1,"), std::string::npos);
  const std::string hours = run_kxtool(dir, {"sum", "--by", "hour-of-day", b, a, e}).out;
  EXPECT_NE(hours.find("\n03,0,0,"), std::string::npos);
  // Hour 04 has records on two Mondays, three each at 20-minute steps, so 2 days and 6 records.
  // The extra log adds none, as 4 is no multiple of 5.
  EXPECT_NE(hours.find("\n04,2,6,"), std::string::npos);
}

TEST(KxtoolSum, DaysAreSqlitesGroupByDateOverDumpsCsv) {
  KX_REQUIRE_COMMAND("sqlite3");
  TempDir dir;
  const std::string a = dir.file("a.kx"), b = dir.file("b.kx");
  testing::write_file(a, records(dec_30_1992, 600, 500, 7));
  // This log starts at 00:05 on 1 January 1993, so 1 and 2 January have records from both logs and
  // their sums must join the two.
  testing::write_file(b, records(dec_30_1992 + 86400 * 2 + 300, 900, 300, 8));  // overlapping a's last days
  const std::string csv = dir.file("rows.csv");
  ASSERT_EQ(run_kxtool(dir, {"dump", a, b}, csv).status, 0);
  std::string select = "SELECT date(time), count(*)";
  // The imported columns hold text. The cast makes SQLite add integers, so the sums print as whole
  // numbers like those of kxtool.
  for (std::string_view name : counter_names) select += ", sum(CAST(" + std::string(name) + " AS INTEGER))";
  select += " FROM dump GROUP BY 1 ORDER BY 1;";
  // The import command and the query are each quoted for the shell, so sqlite3 gets each as one
  // argument, spaces and all.
  const std::string from_sqlite = testing::shell_output(
      "sqlite3 -csv :memory: " + shell_quote(".import --csv " + csv + " dump") + " " + shell_quote(select));
  const ProgramRun sum = run_kxtool(dir, {"sum", "--by", "day", a, b});
  ASSERT_EQ(sum.status, 0) << sum.err;
  std::string from_sum;
  const std::vector<std::string> lines = split(sum.out, '\n');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The second comma of a "start,end,records,..." row. Keeping the start's first 10 characters
    // and everything from this comma on drops the end and the time of day, which leaves SQLite's
    // form: "1992-12-30,144,...".
    const std::size_t records = lines[i].find(',', lines[i].find(',') + 1);
    from_sum += lines[i].substr(0, 10) + lines[i].substr(records) + "\n";
  }
  // The fixed count keeps the comparison below from passing on two empty texts.
  EXPECT_EQ(testing::count_lines(from_sum), 6);  // 30 December 1992 to 4 January 1993
  EXPECT_EQ(from_sum, from_sqlite);
}

}  // namespace
}  // namespace airtally
