// libFuzzer target: a few small logs built from the input, read as check
// and sum read them, and what is worked out across them held to plain
// versions written here: the sums per hour, day, week, month and year
// against a map keyed by each period's start from the C library's calendar,
// the profiles per hour of the day and weekday (each slot's distinct days
// and sums) against a set of days per slot from the same calendar, the
// sums per log and the top rows against a stable sort (by sum and by
// average per covered second), the same periods and profiles in a zone
// that changes its offset every few weeks held to their plain twins
// (add_by_lookup) and the profiles to the C library's calendar on the
// zone's clock, each row's covered time to the plain rule's (each record
// the time to its log's next, at most the log's usual interval, each log's
// at most the period's length), and check's
// findings (the order of each log's times, gaps between logs at their
// rhythm, overlaps, copies, names
// given twice, totals) against a sort-and-scan of each log's times. The
// findings' text and NDJSON are then written with the logs' random names:
// one line per finding, each NDJSON line one JSON value.
//
// The input, read byte by byte (zeros once it runs out):
//   gap byte        0: the default gap length; else (g / 4 + 1) times 1 min,
//                   15 min, 1 h or 1 d by g % 4
//   logs byte       1 to 6 logs, by its value % 6 + 1
//   top byte        the rows that --top keeps (0: every row), then the
//                   counter they are ranked by
//   then for each log a flags byte: 1 a copy of the bytes of an earlier log
//   (named by the next byte), 2 unreadable after a number of bytes (the
//   next byte, times 70, plus the one after), 4 the name of an earlier log
//   (the next byte), 8 its last record cut short (by the next byte % 69 + 1
//   bytes); then, unless a copy, its name (a length byte % 12, that many
//   bytes), a counter seed (4 bytes), its first time (4 bytes, little
//   endian) and a count byte (% 48) of steps, each one byte s: s / 64 = 0
//   the next record s % 64 minutes later, 1 that many hours later, 2 that
//   many minutes earlier, 3 a jump to the next 4 bytes' time when s % 64 is
//   63, else (s % 64 + 1) * 3 records (1010 when s % 64 is 62, for more
//   gaps than check lists), each the next byte's minutes after the one
//   before.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/archive_findings.h"
#include "analysis/log_check.h"
#include "analysis/period_sums.h"
#include "analysis/record_cover.h"
#include "analysis/record_interval.h"
#include "log/fingerprint.h"
#include "log/log_stream.h"
#include "log/log_walk.h"
#include "plain_text.h"
#include "render/findings_text.h"

namespace {

using namespace airtally;

// Stops the run on the first difference, saying which check it was.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "analysis_fuzz: %s\n", what);
  std::abort();
}

// The fuzz input, a byte or a number at a time; zeros past its end.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A log's bytes that fail with a read error after `good` of them, as a
// file does whose disk fails; past the bytes' size when it reads to the end.
class FailingSource final : public ByteSource {
 public:
  // `good` is never_fails for a log read to its end.
  FailingSource(std::span<const std::uint8_t> bytes, std::size_t good)
      : bytes_(bytes.first(std::min(bytes.size(), good))), fails_(good != never_fails) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override {
    const std::size_t got = std::min(size, bytes_.size());
    std::copy_n(bytes_.begin(), got, dest);
    bytes_ = bytes_.subspan(got);
    if (got < size && fails_) failed_ = true;
    return got;
  }
  bool failed() const override { return failed_; }

  static constexpr std::size_t never_fails = SIZE_MAX;

 private:
  std::span<const std::uint8_t> bytes_;
  bool fails_;
  bool failed_ = false;
};

constexpr std::size_t record_size = 70;
constexpr std::size_t never_fails = FailingSource::never_fails;
// The most records a log is made with, enough for more gaps than check lists.
constexpr std::size_t most_records = 1100;

// One record as the generator made it.
struct MadeRecord {
  std::uint64_t offset = 0;
  LogTime time = 0;
  std::array<std::uint32_t, counter_count> counters{};
};

// One log given to the analysis, and what the plain versions know of it.
struct MadeLog {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::vector<MadeRecord> records;  // every record whose time is in the bytes, whole or not
  std::size_t good = never_fails;   // bytes read before the read error
  bool readable() const { return good == never_fails; }
  // The record at `r` arrived whole: all its bytes in the log, before any read error.
  bool whole(std::size_t r) const { return records[r].offset + record_size <= std::min(bytes.size(), good); }
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads one log's description from the input (see the top of this file).
MadeLog make_log(Input& in, const std::vector<MadeLog>& before) {
  MadeLog log;
  const std::uint8_t flags = in.byte();
  const bool copy = (flags & 1) && !before.empty();
  const std::size_t copy_of = copy ? in.byte() % before.size() : 0;
  std::size_t good = never_fails;
  if (flags & 2) {
    good = std::size_t{in.byte()} * record_size;
    good += in.byte();
  }
  const bool same_name = (flags & 4) && !before.empty();
  const std::size_t named_as = same_name ? in.byte() % before.size() : 0;
  const std::size_t cut = (flags & 8) ? in.byte() % 69 + 1 : 0;
  if (copy) {
    log.bytes = before[copy_of].bytes;
    log.records = before[copy_of].records;
  }
  const std::size_t length = in.byte() % 12;
  for (std::size_t i = 0; i < length; ++i) log.name += static_cast<char>(in.byte());
  if (same_name) log.name = before[named_as].name;
  if (!copy) {
    const std::uint32_t seed = in.u32();
    LogTime time = in.u32();
    const auto add = [&](LogTime at) {
      if (log.records.size() == most_records) return;
      MadeRecord r;
      r.offset = log.bytes.size();
      r.time = at;
      const std::uint32_t index = static_cast<std::uint32_t>(log.records.size());
      for (std::size_t k = 0; k < counter_count; ++k)
        r.counters[k] = seed * static_cast<std::uint32_t>(k + 1) + index * static_cast<std::uint32_t>(k + 7);
      log.bytes.push_back(68);
      log.bytes.push_back(0);
      put_u32(log.bytes, at);
      for (std::uint32_t value : r.counters) put_u32(log.bytes, value);
      log.records.push_back(r);
    };
    add(time);
    const std::size_t steps = in.byte() % 48;
    for (std::size_t s = 0; s < steps; ++s) {
      const std::uint8_t step = in.byte();
      const std::uint32_t v = step & 63;
      switch (step >> 6) {
        case 0:
          time += v * 60;
          break;
        case 1:
          time += v * 3600;
          break;
        case 2:
          time -= v * 60;
          break;
        default:
          if (v == 63) {
            time = in.u32();
          } else {
            const std::uint32_t every = std::uint32_t{in.byte()} * 60;
            const std::uint32_t run = v == 62 ? 1010 : (v + 1) * 3;
            for (std::uint32_t i = 0; i < run; ++i) add(time += every);
            continue;
          }
      }
      add(time);
    }
  }
  if (cut > 0) {
    log.bytes.resize(log.bytes.size() - std::min(cut, log.bytes.size()));
    // A record left with less than its length and time is no record.
    while (!log.records.empty() && log.bytes.size() < log.records.back().offset + 6) log.records.pop_back();
  }
  log.good = good;
  return log;
}

// ---- the real analysis, as check and sum run it ----

constexpr std::array<Period, 5> calendar_periods = {Period::hour, Period::day, Period::week, Period::month,
                                                    Period::year};
constexpr std::array<Profile, 2> profiles = {Profile::hour_of_day, Profile::weekday};

// What check's summary line says of one log.
struct CheckSummary {
  std::uint64_t complete = 0;
  std::uint64_t problems = 0;
  bool has_span = false;
  LogTime first_time = 0, last_time = 0;
};

// What check and sum worked out of the logs.
struct RealRun {
  std::unique_ptr<ArchiveFindings> archive;
  std::vector<CheckSummary> checks;     // per log, as its check ended
  std::vector<PeriodTotals> totals;     // by calendar_periods
  std::vector<ProfileTotals> profiles;  // by profiles
  std::vector<LogRow> log_rows;
  // The same in zone(), by `add_timed` (as sum --per adds) and by the plain
  // twin add_by_lookup (bounds and sums), each log ended with its usual
  // interval.
  std::vector<PeriodTotals> zoned_totals, zoned_plain;     // by calendar_periods
  std::vector<ProfileTotals> zoned_profiles, zoned_slots;  // by profiles
  std::vector<std::uint32_t> intervals;                    // each log's usual interval
};

// A zone that changes between one and two hours east of UTC every 20 to
// 40 days at 01:00 UTC, over every time a log can hold: the fuzzer's
// records, hours to weeks apart, cross its changes often.
const TimeZone& zone() {
  static const TimeZone changing = [] {
    std::vector<OffsetSpan> spans = {{0, 3600}};
    std::uint32_t step = 1;
    for (std::int64_t t = 20 * 86400 + 3600; t < (std::int64_t{1} << 32) + 40 * 86400;
         t += (20 + (step = step * 1103515245u + 12345u) % 21) * 86400)
      spans.push_back({t, spans.back().offset == 3600 ? 7200 : 3600});
    return TimeZone("Fuzz/Changing", std::move(spans));
  }();
  return changing;
}

RealRun run_real(const std::vector<MadeLog>& logs, std::uint32_t gap_seconds) {
  RealRun run;
  for (Period p : calendar_periods) {
    run.zoned_totals.emplace_back(p, zone());
    run.zoned_plain.emplace_back(p, zone());
  }
  for (Profile p : profiles) {
    run.zoned_profiles.emplace_back(p, zone());
    run.zoned_slots.emplace_back(p, zone());
  }
  run.archive = std::make_unique<ArchiveFindings>(gap_seconds);
  run.totals.reserve(calendar_periods.size());
  for (Period p : calendar_periods) run.totals.emplace_back(p);
  run.profiles.reserve(profiles.size());
  for (Profile p : profiles) run.profiles.emplace_back(p);
  TimeBase time_base;
  auto check = std::make_unique<LogCheck>();
  for (const MadeLog& log : logs) {
    *check = LogCheck{};
    check->watcher = run.archive.get();
    run.archive->start_log(log.name);
    FailingSource source(log.bytes, log.good);
    FingerprintSource fingerprinted(source);
    const auto stream = std::make_unique<LogStream>(fingerprinted);
    LogWalk walk(*stream, time_base);
    LogRow row{log.name, {}};
    WalkStep step;
    IntervalHistogram intervals;
    std::optional<LogTime> previous;
    while (walk.next(step)) {
      check->add(step);
      if (step.outcome != ReadOutcome::complete) continue;
      for (PeriodTotals& totals : run.totals) totals.add(step.time, walk.body());
      for (ProfileTotals& totals : run.profiles) totals.add(step.time, walk.body());
      for (PeriodTotals& totals : run.zoned_totals) totals.add_timed(step.time, walk.body());
      for (PeriodTotals& totals : run.zoned_plain) totals.add_by_lookup(step.time, walk.body());
      for (ProfileTotals& totals : run.zoned_profiles) totals.add_timed(step.time, walk.body());
      for (ProfileTotals& totals : run.zoned_slots) totals.add_by_lookup(step.time, walk.body());
      row.sums.add(step.time, walk.body());
      if (previous) intervals.note(*previous, step.time);
      previous = step.time;
    }
    const std::uint32_t interval = intervals.usual();
    run.intervals.push_back(interval);
    for (auto* group : {&run.zoned_totals, &run.zoned_plain})
      for (PeriodTotals& totals : *group) totals.end_log(interval);
    for (auto* group : {&run.zoned_profiles, &run.zoned_slots})
      for (ProfileTotals& totals : *group) totals.end_log(interval);
    row.covered = row.sums.records * interval;
    check->finish();
    const bool readable = !walk.failed();
    require(readable == log.readable(), "a read error not seen, or one seen where none was");
    run.archive->end_log(readable, check->complete, check->problem_count > 0, fingerprinted.fingerprint());
    run.checks.push_back({check->complete, check->problem_count, check->has_span, check->first_time, check->last_time});
    run.log_rows.push_back(std::move(row));
  }
  constexpr std::uint32_t run_interval = 60;  // for the records of logs that had none
  for (auto* group : {&run.zoned_totals, &run.zoned_plain})
    for (PeriodTotals& totals : *group) totals.end_run(run_interval);
  for (auto* group : {&run.zoned_profiles, &run.zoned_slots})
    for (ProfileTotals& totals : *group) totals.end_run(run_interval);
  return run;
}

// ---- plain sums ----

// Whether two lists of rows hold the same sums and covered times in the
// same order.
template <typename Row>
bool same_rows(const std::vector<Row>& a, const std::vector<Row>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i].sums == b[i].sums) || a[i].covered != b[i].covered) return false;
  return true;
}

// A log's usual interval, or the run's when it had none.
std::uint64_t logs_interval_or(std::uint32_t interval, std::uint32_t run_interval) {
  return interval != 0 ? interval : run_interval;
}

// A period's sums, plainly: every record added one by one.
struct PlainSums {
  std::int64_t end = 0;
  std::uint64_t records = 0;
  LogTime first = 0, last = 0;
  std::array<std::uint64_t, counter_count> counters{};

  void add(const MadeRecord& r) {
    if (records == 0 || r.time < first) first = r.time;
    if (records == 0 || r.time > last) last = r.time;
    ++records;
    for (std::size_t k = 0; k < counter_count; ++k) counters[k] += r.counters[k];
  }
};

std::tm utc_fields(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::int64_t utc_midnight(int year, int month_from_0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month_from_0;  // 12 is January of the next year
  tm.tm_mday = 1;
  return timegm(&tm);
}

// The first second of `period` that holds `time`, and the first after it.
std::pair<std::int64_t, std::int64_t> plain_bounds(Period period, LogTime time) {
  const std::int64_t t = time;
  const std::tm tm = utc_fields(t);
  switch (period) {
    case Period::hour:
      return {t - t % 3600, t - t % 3600 + 3600};
    case Period::day:
      return {t - t % 86400, t - t % 86400 + 86400};
    case Period::week: {
      const std::int64_t monday = t - t % 86400 - std::int64_t{(tm.tm_wday + 6) % 7} * 86400;
      return {monday, monday + 7 * 86400};
    }
    case Period::month:
      return {utc_midnight(tm.tm_year + 1900, tm.tm_mon), utc_midnight(tm.tm_year + 1900, tm.tm_mon + 1)};
    default:
      return {utc_midnight(tm.tm_year + 1900, 0), utc_midnight(tm.tm_year + 1901, 0)};
  }
}

// A period's sums against the plain ones; a period row keeps no times.
bool same_sums(const CounterSums& real, const PlainSums& plain) {
  return real.records == plain.records && real.counters == plain.counters;
}

// A log's sums against the plain ones, its first and last times too.
bool same_sums(const LogSums& real, const PlainSums& plain) {
  const bool same_times = plain.records == 0 || (real.first == plain.first && real.last == plain.last);
  return same_sums(static_cast<const CounterSums&>(real), plain) && same_times;
}

// The indexes of `values` that --top keeps: largest first, ties in order.
std::vector<std::size_t> plain_top(const std::vector<std::uint64_t>& values, std::size_t n) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < values.size(); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
  order.resize(std::min(n, order.size()));
  return order;
}

void check_sums(const std::vector<MadeLog>& logs, const RealRun& run, std::size_t top, Counter rank) {
  for (std::size_t p = 0; p < calendar_periods.size(); ++p) {
    std::map<std::int64_t, PlainSums> plain;
    for (const MadeLog& log : logs)
      for (std::size_t r = 0; r < log.records.size(); ++r) {
        if (!log.whole(r)) continue;
        const auto [start, end] = plain_bounds(calendar_periods[p], log.records[r].time);
        PlainSums& sums = plain[start];
        sums.end = end;
        sums.add(log.records[r]);
      }
    const std::vector<PeriodRow> rows = run.totals[p].rows();
    require(rows.size() == plain.size(), "sum: the number of periods");
    std::size_t i = 0;
    std::vector<std::uint64_t> ranked;
    for (const auto& [start, sums] : plain) {
      const PeriodRow& row = rows[i++];
      require(row.bounds.start == start && row.bounds.end == sums.end, "sum: a period's bounds");
      require(same_sums(row.sums, sums), "sum: a period's sums");
      ranked.push_back(sums.counters[position(rank)]);
    }
    // Rows added to an empty total as report adds them, last first, give the same rows.
    PeriodTotals again(calendar_periods[p]);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) again.add(*row);
    const std::vector<PeriodRow> merged = again.rows();
    require(merged.size() == rows.size(), "sum: rows added to a total");
    for (std::size_t k = 0; k < rows.size(); ++k)
      require(merged[k].bounds.start == rows[k].bounds.start && merged[k].sums == rows[k].sums,
              "sum: rows added to a total");
    if (top > 0) {
      const std::vector<PeriodRow> kept = top_rows(rows, top, rank);
      const std::vector<std::size_t> expected = plain_top(ranked, top);
      require(kept.size() == expected.size(), "sum --top: the number of rows");
      for (std::size_t k = 0; k < kept.size(); ++k)
        require(kept[k].bounds.start == rows[expected[k]].bounds.start, "sum --top: the rows or their order");
    }
  }

  // The profiles: every slot, its distinct days and sums.
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    std::vector<std::set<std::int64_t>> days(profile_slots(profiles[p]));
    std::vector<PlainSums> plain(profile_slots(profiles[p]));
    for (const MadeLog& log : logs)
      for (std::size_t r = 0; r < log.records.size(); ++r) {
        if (!log.whole(r)) continue;
        const std::tm tm = utc_fields(log.records[r].time);
        const int slot = profiles[p] == Profile::hour_of_day ? tm.tm_hour : (tm.tm_wday + 6) % 7;
        days[static_cast<std::size_t>(slot)].insert(std::int64_t{log.records[r].time} / 86400);
        plain[static_cast<std::size_t>(slot)].add(log.records[r]);
      }
    const std::vector<ProfileRow> rows = run.profiles[p].rows();
    require(rows.size() == plain.size(), "sum profile: the number of slots");
    std::vector<std::uint64_t> ranked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      require(rows[i].slot == static_cast<int>(i), "sum profile: the slots' order");
      require(rows[i].days == days[i].size(), "sum profile: a slot's days");
      require(same_sums(rows[i].sums, plain[i]), "sum profile: a slot's sums");
      ranked.push_back(plain[i].counters[position(rank)]);
    }
    if (top > 0) {
      const std::vector<ProfileRow> kept = top_rows(rows, top, rank);
      const std::vector<std::size_t> expected = plain_top(ranked, top);
      require(kept.size() == expected.size(), "sum profile --top: the number of rows");
      for (std::size_t k = 0; k < kept.size(); ++k)
        require(kept[k].slot == rows[expected[k]].slot, "sum profile --top: the rows or their order");
    }
  }

  // --by log: one row per log given, its whole records summed.
  require(run.log_rows.size() == logs.size(), "sum --by log: the number of rows");
  std::vector<std::uint64_t> ranked;
  for (std::size_t l = 0; l < logs.size(); ++l) {
    PlainSums sums;
    for (std::size_t r = 0; r < logs[l].records.size(); ++r)
      if (logs[l].whole(r)) sums.add(logs[l].records[r]);
    require(run.log_rows[l].name == logs[l].name && same_sums(run.log_rows[l].sums, sums),
            "sum --by log: a log's sums");
    ranked.push_back(sums.counters[position(rank)]);
  }
  if (top > 0) {
    const std::vector<LogRow> kept = top_rows(run.log_rows, top, rank);
    const std::vector<std::size_t> expected = plain_top(ranked, top);
    require(kept.size() == expected.size(), "sum --by log --top: the number of rows");
    for (std::size_t k = 0; k < kept.size(); ++k)
      require(kept[k].sums == run.log_rows[expected[k]].sums, "sum --by log --top: the rows or their order");
    require(same_rows(top_rows(run.log_rows, top, rank, RankBy::average),
                      top_rows_by_sorting(run.log_rows, top, rank, RankBy::average)),
            "sum --by log --per --top: the rows or their order");
  }

  // In the zone: each log's whole records per period (by the plain twin's
  // bounds) and per slot (by the C library's calendar on the zone's clock,
  // its offset by the plain scan), and the time they cover.
  // Each whole record's seconds by the plain rule: the time to its log's
  // next whole record, at most the log's usual interval; the last, and one
  // whose next is not later, the interval. A log with none: the run's, 60.
  std::vector<std::vector<std::uint64_t>> record_seconds(logs.size());
  for (std::size_t l = 0; l < logs.size(); ++l) {
    const auto interval = static_cast<std::uint32_t>(logs_interval_or(run.intervals[l], 60));
    record_seconds[l].assign(logs[l].records.size(), 0);
    std::optional<std::size_t> before;
    for (std::size_t r = 0; r < logs[l].records.size(); ++r) {
      if (!logs[l].whole(r)) continue;
      if (before)
        record_seconds[l][*before] = record_cover(logs[l].records[*before].time, logs[l].records[r].time, interval);
      before = r;
    }
    if (before) record_seconds[l][*before] = interval;
  }
  for (std::size_t p = 0; p < calendar_periods.size(); ++p) {
    const std::vector<PeriodRow> fast = run.zoned_totals[p].rows(), plain = run.zoned_plain[p].rows();
    require(fast.size() == plain.size(), "sum --tz: the number of periods");
    // Per log, at most the period's length when the log has a usual
    // interval; the records of one without cover the run's, uncapped.
    std::map<std::int64_t, std::uint64_t> covered;
    for (std::size_t l = 0; l < logs.size(); ++l) {
      std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> seconds;  // and the period's length
      for (std::size_t r = 0; r < logs[l].records.size(); ++r)
        if (logs[l].whole(r)) {
          const PeriodBounds bounds = period_bounds(calendar_periods[p], logs[l].records[r].time, zone());
          auto& [sum, length] = seconds[bounds.start];
          sum += record_seconds[l][r];
          length = static_cast<std::uint64_t>(bounds.end - bounds.start);
        }
      for (const auto& [start, sum_length] : seconds)
        covered[start] += run.intervals[l] != 0 ? std::min(sum_length.first, sum_length.second) : sum_length.first;
    }
    for (std::size_t i = 0; i < fast.size(); ++i) {
      require(fast[i].bounds.start == plain[i].bounds.start && fast[i].bounds.end == plain[i].bounds.end,
              "sum --tz: a period's bounds against the plain twin");
      require(fast[i].sums == plain[i].sums, "sum --tz: a period's sums against the plain twin");
      require(fast[i].covered == covered[fast[i].bounds.start], "sum --tz --per: a period's covered time");
      require(i == 0 || fast[i - 1].bounds.end <= fast[i].bounds.start, "sum --tz: periods in order, apart");
    }
    if (top > 0)
      require(
          same_rows(top_rows(fast, top, rank, RankBy::average), top_rows_by_sorting(fast, top, rank, RankBy::average)),
          "sum --tz --per --top: the rows or their order");
  }
  for (std::size_t p = 0; p < profiles.size(); ++p) {
    std::vector<std::set<std::int64_t>> days(profile_slots(profiles[p]));
    std::vector<PlainSums> plain(profile_slots(profiles[p]));
    std::vector<std::uint64_t> covered(profile_slots(profiles[p]));
    for (std::size_t l = 0; l < logs.size(); ++l)
      for (std::size_t r = 0; r < logs[l].records.size(); ++r) {
        if (!logs[l].whole(r)) continue;
        const std::int64_t local =
            std::int64_t{logs[l].records[r].time} + zone().offset_by_scan(logs[l].records[r].time);
        const std::tm tm = utc_fields(local);
        const auto slot =
            static_cast<std::size_t>(profiles[p] == Profile::hour_of_day ? tm.tm_hour : (tm.tm_wday + 6) % 7);
        const std::int64_t date = local / 86400;  // the fuzzer's times are never before 1970 on this clock
        days[slot].insert(profiles[p] == Profile::hour_of_day ? date * 24 + tm.tm_hour : date);
        plain[slot].add(logs[l].records[r]);
        covered[slot] += record_seconds[l][r];
      }
    const std::vector<ProfileRow> fast = run.zoned_profiles[p].rows(), slow = run.zoned_slots[p].rows();
    for (std::size_t i = 0; i < fast.size(); ++i) {
      require(fast[i].days == days[i].size() && slow[i].days == days[i].size(), "sum --tz profile: a slot's days");
      require(same_sums(fast[i].sums, plain[i]) && fast[i].sums == slow[i].sums, "sum --tz profile: a slot's sums");
      require(fast[i].covered == covered[i], "sum --tz --per profile: covered time");
    }
  }
}

// ---- plain findings ----

// A record's place in its log's order, as check judges it.
enum class Verdict { in_order, out_of_order, step_back };

// The verdict on each time of a log, by the rule of check's manual: a time
// later than the next one while the time in order before it is not (a
// spike forward), or earlier than the one before it while the next one is
// not (a jump back), is out of order; a time earlier than the one before
// it, with the next one earlier still, is a step back of the clock, from
// which the order goes on. The first time is judged against the two after
// it when the second is earlier than it.
std::vector<Verdict> plain_verdicts(const std::vector<LogTime>& t) {
  using enum Verdict;
  const std::size_t n = t.size();
  std::vector<Verdict> v(n, in_order);
  if (n == 0) return v;
  LogTime order = t[0];
  std::size_t i = 1;
  if (n >= 2 && t[1] < t[0]) {
    if (n >= 3 && t[2] >= t[1] && t[2] < t[0]) {
      v[0] = out_of_order;  // the first is the odd one
      order = t[1];
    } else if (n >= 3 && t[2] >= t[0]) {
      v[1] = out_of_order;  // the second is
      order = t[0];
    } else {
      v[1] = step_back;  // the clock went back at the second
      order = t[1];
    }
    i = 2;
  }
  for (; i < n; ++i) {
    const bool has_next = i + 1 < n;
    if (t[i] >= order) {
      if (has_next && t[i + 1] < t[i] && t[i + 1] >= order)
        v[i] = out_of_order;
      else
        order = t[i];
    } else if (has_next && t[i + 1] >= order) {
      v[i] = out_of_order;
    } else {
      v[i] = step_back;
      order = t[i];
    }
  }
  return v;
}

// One log as the plain findings see it.
struct PlainLog {
  std::size_t first_of = 0;  // the first log of its name
  bool readable = false;
  std::optional<std::size_t> copy_of;
  std::uint64_t whole_records = 0;
  std::uint64_t problems = 0;
  std::vector<MadeRecord> in_order;  // whole records in order, in log order
  std::vector<MadeRecord> whole;     // every whole record, in log order
  bool contributes = false;          // its first name, readable and no copy
};

std::vector<PlainLog> plain_logs(const std::vector<MadeLog>& logs) {
  std::vector<PlainLog> plain(logs.size());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    PlainLog& p = plain[i];
    const MadeLog& log = logs[i];
    while (logs[p.first_of].name != log.name) ++p.first_of;
    p.readable = log.readable();
    std::vector<LogTime> times;
    for (const MadeRecord& r : log.records) times.push_back(r.time);
    const std::vector<Verdict> verdicts = plain_verdicts(times);
    for (std::size_t r = 0; r < log.records.size(); ++r) {
      const bool whole = log.whole(r);
      p.whole_records += whole;
      if (whole) p.whole.push_back(log.records[r]);
      p.problems += verdicts[r] != Verdict::in_order;
      if (whole && verdicts[r] != Verdict::out_of_order) p.in_order.push_back(log.records[r]);
    }
    p.problems += log.bytes.size() % record_size != 0;  // the record cut by the log's end
    if (p.first_of == i && p.readable && !log.bytes.empty())
      for (std::size_t j = 0; j < i && !p.copy_of; ++j)
        if (plain[j].first_of == j && plain[j].readable && logs[j].bytes == log.bytes) p.copy_of = j;
    p.contributes = p.first_of == i && p.readable && !p.copy_of;
  }
  return plain;
}

// The usual interval between the records in order of the logs that count:
// the mean, to the second, of the intervals that the most common ladder
// width holds (the finer of a tie); 0 when there are none.
std::uint32_t plain_usual_interval(const std::vector<PlainLog>& logs) {
  std::array<std::uint64_t, bucket_ladder.size()> fits{}, seconds{};
  for (const PlainLog& log : logs) {
    if (!log.contributes) continue;
    for (std::size_t r = 1; r < log.in_order.size(); ++r) {
      const LogTime a = log.in_order[r - 1].time, b = log.in_order[r].time;
      if (b <= a) continue;
      for (std::size_t w = 0; w < bucket_ladder.size(); ++w)
        if (b - a <= bucket_ladder[w]) {
          ++fits[w];
          seconds[w] += b - a;
          break;
        }
    }
  }
  std::size_t most = 0;
  for (std::size_t w = 1; w < fits.size(); ++w)
    if (fits[w] > fits[most]) most = w;
  return fits[most] == 0 ? 0 : static_cast<std::uint32_t>((seconds[most] + fits[most] / 2) / fits[most]);
}

// A log's rhythm at its first and last records in order: the intervals
// (between records in order, later than the one before) that are within a
// quarter of the larger of them and the interval before; 0 where none is.
std::pair<std::uint32_t, std::uint32_t> plain_rhythm_ends(const PlainLog& log) {
  std::uint32_t first = 0, last = 0, before = 0;
  for (std::size_t r = 1; r < log.in_order.size(); ++r) {
    const LogTime a = log.in_order[r - 1].time, b = log.in_order[r].time;
    if (b <= a) continue;
    const std::uint32_t seconds = b - a;
    const std::uint32_t larger = std::max(seconds, before), smaller = std::min(seconds, before);
    if (smaller > 0 && 4 * std::uint64_t{larger - smaller} <= larger) {
      if (first == 0) first = seconds;
      last = seconds;
    }
    before = seconds;
  }
  return {first, last};
}

// A stretch of `seconds` with no record at `interval` apart is a gap: longer
// than three intervals, or a day or more in which one record or more was
// due (it spans two intervals or more, to the nearest).
bool plain_is_hole(std::uint64_t seconds, std::uint32_t interval) {
  if (seconds > 3 * std::uint64_t{interval}) return true;
  return seconds >= 86400 && 2 * seconds >= 3 * std::uint64_t{interval};
}

// The records due in a stretch at `interval`: its intervals to the nearest,
// less the one that closes on the record after it.
std::uint64_t plain_records_due(std::uint64_t seconds, std::uint32_t interval) {
  if (interval == 0) return 0;
  const std::uint64_t intervals = (2 * seconds + interval) / (2 * std::uint64_t{interval});
  return intervals == 0 ? 0 : intervals - 1;
}

Findings plain_findings(const std::vector<PlainLog>& logs, std::uint32_t chosen_gap) {
  Findings f;
  // A hole within a log is its check's problem; only gaps between logs are
  // findings, each weighed at the rhythm of the two logs' facing ends.
  f.gap_seconds = chosen_gap;
  const std::uint32_t run_interval = plain_usual_interval(logs);

  // The logs with a span, by their earliest record (the order given on a
  // tie); each one against the log before it that reaches latest.
  struct Span {
    std::size_t log;
    LogTime earliest, latest;
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (!logs[i].contributes || logs[i].in_order.empty()) continue;
    Span s{i, logs[i].in_order[0].time, logs[i].in_order[0].time};
    for (const MadeRecord& r : logs[i].in_order) {
      s.earliest = std::min(s.earliest, r.time);
      s.latest = std::max(s.latest, r.time);
    }
    spans.push_back(s);
  }
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.earliest < b.earliest; });
  std::uint64_t between = 0;
  for (std::size_t n = 1; n < spans.size(); ++n) {
    std::size_t reaching = 0;
    for (std::size_t m = 1; m < n; ++m)
      if (spans[m].latest > spans[reaching].latest) reaching = m;
    const Span& before = spans[reaching];
    const Span& log = spans[n];
    if (log.earliest <= before.latest) {
      f.overlaps.push_back({before.log, log.log, log.earliest, std::min(before.latest, log.latest)});
      continue;
    }
    std::uint32_t interval =
        std::max(plain_rhythm_ends(logs[before.log]).second, plain_rhythm_ends(logs[log.log]).first);
    if (interval == 0) interval = run_interval;
    const std::uint64_t seconds = log.earliest - before.latest;
    const bool gap = chosen_gap != 0 ? seconds > chosen_gap
                     : interval != 0 ? plain_is_hole(seconds, interval)
                                     : seconds > 3600;
    if (gap) {
      f.gaps.push_back(
          {before.latest, log.earliest, before.log, log.log, false, 0, interval, plain_records_due(seconds, interval)});
      ++between;
    }
  }
  std::stable_sort(f.gaps.begin(), f.gaps.end(), [](const TimeGap& a, const TimeGap& b) { return a.from < b.from; });
  if (f.gaps.size() > ArchiveFindings::listed_gaps) {
    f.gaps_not_listed = f.gaps.size() - ArchiveFindings::listed_gaps;
    f.gaps.resize(ArchiveFindings::listed_gaps);
  }

  for (std::size_t i = 0; i < logs.size(); ++i)
    if (logs[i].copy_of) f.copies.push_back({*logs[i].copy_of, i});
  for (std::size_t i = 0; i < logs.size(); ++i) {
    std::size_t times = 0;
    for (const PlainLog& other : logs) times += other.first_of == i;
    if (times > 1) f.same_names.push_back({i, times});
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (logs[i].first_of != i) continue;
    ++f.totals.logs;
    if (!logs[i].readable) {
      ++f.totals.unreadable;
      continue;
    }
    // A copy's records are its original's, counted once under it.
    if (logs[i].copy_of)
      ++f.totals.copies;
    else
      f.totals.records += logs[i].whole_records;
    f.totals.damaged += logs[i].problems > 0;
  }
  f.totals.gaps = between;
  return f;
}

bool same_gap(const TimeGap& a, const TimeGap& b) {
  return a.from == b.from && a.to == b.to && a.before_log == b.before_log && a.after_log == b.after_log &&
         a.within == b.within && a.offset == b.offset && a.interval == b.interval && a.records == b.records;
}

void check_findings(const std::vector<MadeLog>& logs, const RealRun& run, std::uint32_t chosen_gap) {
  const std::vector<PlainLog> plain = plain_logs(logs);
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (!plain[i].readable) continue;
    const CheckSummary& check = run.checks[i];
    require(check.complete == plain[i].whole_records, "check: the complete records of a log");
    require(check.problems == plain[i].problems, "check: the problems of a log");
    // The summary's span: the first and last whole record in order, or
    // of all whole records when none is in order.
    const std::vector<MadeRecord>& spanned = plain[i].in_order.empty() ? plain[i].whole : plain[i].in_order;
    require(check.has_span == !spanned.empty(), "check: whether a log has a span");
    if (check.has_span)
      require(check.first_time == spanned.front().time && check.last_time == spanned.back().time,
              "check: a log's first and last time in order");
  }

  const Findings real = run.archive->findings();
  const Findings expected = plain_findings(plain, chosen_gap);
  require(real.gap_seconds == expected.gap_seconds, "check: the gap length");
  require(real.gaps.size() == expected.gaps.size(), "check: the number of gaps listed");
  for (std::size_t g = 0; g < real.gaps.size(); ++g) require(same_gap(real.gaps[g], expected.gaps[g]), "check: a gap");
  require(real.gaps_not_listed == expected.gaps_not_listed, "check: the gaps not listed");
  require(real.overlaps.size() == expected.overlaps.size(), "check: the number of overlaps");
  for (std::size_t o = 0; o < real.overlaps.size(); ++o) {
    const SpanOverlap &a = real.overlaps[o], &b = expected.overlaps[o];
    require(a.earlier_log == b.earlier_log && a.later_log == b.later_log && a.from == b.from && a.to == b.to,
            "check: an overlap");
  }
  require(real.copies.size() == expected.copies.size(), "check: the number of copies");
  for (std::size_t c = 0; c < real.copies.size(); ++c)
    require(real.copies[c].original == expected.copies[c].original && real.copies[c].copy == expected.copies[c].copy,
            "check: a copy");
  require(real.same_names.size() == expected.same_names.size(), "check: the number of names given twice");
  for (std::size_t s = 0; s < real.same_names.size(); ++s)
    require(real.same_names[s].first == expected.same_names[s].first &&
                real.same_names[s].times == expected.same_names[s].times,
            "check: a name given twice");
  const ArchiveTotals &t = real.totals, &u = expected.totals;
  require(t.logs == u.logs && t.records == u.records && t.damaged == u.damaged && t.unreadable == u.unreadable &&
              t.gaps == u.gaps && t.copies == u.copies,
          "check: the totals");

  // Written out with the random names: a line per finding, each NDJSON line one JSON value.
  const bool with_totals = logs.size() > 1;
  const std::size_t lines = real.gaps.size() + (real.gaps_not_listed > 0) + real.overlaps.size() + real.copies.size() +
                            real.same_names.size() + with_totals;
  const std::string text = findings_text(*run.archive, real, with_totals);
  require(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) == lines &&
              (text.empty() || text.back() == '\n'),
          "check: a line per finding");
  const std::string json = findings_ndjson(*run.archive, real, with_totals);
  require(static_cast<std::size_t>(std::count(json.begin(), json.end(), '\n')) == lines &&
              (json.empty() || json.back() == '\n'),
          "check --format ndjson: a line per finding");
  for (std::size_t from = 0; from < json.size();) {
    const std::size_t end = json.find('\n', from);
    require(plain::is_json_value(std::string_view(json).substr(from, end - from)), "check --format ndjson: no JSON");
    from = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t gap = in.byte();
  static constexpr std::uint32_t units[] = {60, 900, 3600, 86400};
  const std::uint32_t gap_seconds = gap == 0 ? 0 : (gap / 4u + 1) * units[gap % 4];
  const std::size_t count = in.byte() % 6 + 1;
  const std::size_t top = in.byte();
  const auto rank = static_cast<Counter>(in.byte() % counter_count);
  std::vector<MadeLog> logs;
  for (std::size_t i = 0; i < count; ++i) logs.push_back(make_log(in, logs));

  const RealRun run = run_real(logs, gap_seconds);
  check_sums(logs, run, top, rank);
  check_findings(logs, run, gap_seconds);
  return 0;
}
