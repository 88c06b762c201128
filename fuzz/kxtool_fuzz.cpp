// libFuzzer target: arbitrary bytes as a KX log through kxtool's dump and
// check, held to plain twins: the walk against the position-by-position
// walk, every row against snprintf and gmtime (and the rows that worker
// threads lay out against the same), the check's findings
// against a plain reading of the same walk, and the resync walk against a
// scan by position, its records always the log's bytes at their offsets;
// and the times in a zone, through dump's zoned writer, against iso_text in
// that zone. The first input byte is the same switch as airtally_fuzz's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "log/log_walk.h"
#include "log/resync_walk.h"
#include "plain_log.h"
#include "render/check_text.h"
#include "render/parallel_rows.h"
#include "render/record_rows.h"

namespace {

using namespace airtally;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string plain_row(RowFormat format, const plain::Read& read, const char* generation) {
  const CalendarTime t = plain::gmtime_fields(read.time);
  char head[160];
  const char* pattern = format == RowFormat::csv
                            ? "log.kx,%zu,%04d-%02d-%02dT%02d:%02d:%02dZ,%u,%s"
                            : "{\"log\":\"log.kx\",\"offset\":%zu,\"time\":\"%04d-%02d-%02dT%02d:%02d:%02dZ\","
                              "\"unix_time\":%u,\"generation\":\"%s\"";
  std::string row(head, static_cast<std::size_t>(std::snprintf(head, sizeof head, pattern, read.offset,
                                                               t.years_since_1900 + 1900, t.month + 1, t.day_of_month,
                                                               t.hours, t.minutes, t.seconds, read.time, generation)));
  for (int i = 0; i < 16; ++i) {
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte)
      value = value * 256 + read.buffer[4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(byte)];
    char field[64];
    row.append(field, static_cast<std::size_t>(
                          format == RowFormat::csv
                              ? std::snprintf(field, sizeof field, ",%u", value)
                              : std::snprintf(field, sizeof field, ",\"%.*s\":%u",
                                              static_cast<int>(counter_names[static_cast<std::size_t>(i)].size()),
                                              counter_names[static_cast<std::size_t>(i)].data(), value)));
  }
  return row + (format == RowFormat::csv ? "\n" : "}\n");
}

// The time problems of a log whose times are `t`, judged over the whole
// array: a time out of the order of its two neighbours, or a step back
// that the next time follows; the first two wait for the third.
std::uint64_t plain_time_problems(const std::vector<LogTime>& t) {
  const std::size_t n = t.size();
  if (n == 0) return 0;
  std::uint64_t problems = 0;
  LogTime order = t[0];
  std::size_t i = 1;
  if (n >= 2 && t[1] < t[0]) {
    ++problems;  // the first, the second, or a step back at the second
    order = n == 2 || t[2] < t[1] || (t[2] >= t[1] && t[2] < t[0]) ? t[1] : t[0];
    i = 2;
  }
  for (; i < n; ++i) {
    const bool last = i + 1 == n;
    if (t[i] >= order) {
      if (!last && t[i + 1] < t[i] && t[i + 1] >= order)
        ++problems;
      else
        order = t[i];
    } else {
      ++problems;
      if (last || t[i + 1] < order) order = t[i];
    }
  }
  return problems;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) plain::pull_times_to_edges(bytes);
  const std::vector<plain::Read> reads = plain::walk(bytes);
  const plain::Tally tally = plain::tally(reads);
  const char* generation = tally.generation == LogGeneration::current ? "current" : "early";

  for (RowFormat format : {RowFormat::csv, RowFormat::ndjson}) {
    MemorySource source(bytes);
    const auto stream = std::make_unique<LogStream>(source);
    TimeBase time_base;
    LogWalk walk(*stream, time_base);
    StringSink sink;
    TextBuffer out(sink);
    RowWriter rows(out, format);
    rows.begin_log("log.kx");
    rows.set_generation(tally.generation);
    auto check = std::make_unique<LogCheck>();
    std::string expected;
    WalkStep step;
    std::size_t i = 0;
    // The same rows laid out by worker threads, a few records a batch.
    StringSink parallel_sink;
    TextBuffer parallel_out(parallel_sink, 4096);
    ParallelRowWriter parallel_rows(parallel_out, format, TimeZone(), 2, 1 + data[0] % 5);
    parallel_rows.begin_log("log.kx");
    parallel_rows.set_generation(tally.generation);
    for (; walk.next(step); ++i) {
      require(i < reads.size());
      const plain::Read& read = reads[i];
      require(step.outcome == read.outcome && step.offset == read.offset && step.time == read.time);
      require(step.at_end == read.fell_short && walk.body() == read.buffer);
      require(step.size == (i + 1 < reads.size() ? reads[i + 1].offset : bytes.size()) - read.offset);
      check->add(step);
      if (step.outcome != ReadOutcome::complete) continue;
      rows.write_row(step, walk.body());
      parallel_rows.write_row(step, walk.body());
      expected += plain_row(format, read, generation);
    }
    check->finish();
    require(i == reads.size() && !walk.failed());
    require(out.flush() && sink.text() == expected);
    parallel_rows.finish();
    require(parallel_out.flush() && parallel_sink.text() == expected);

    // The check's findings, read plainly off the same walk.
    std::uint64_t problems = 0;
    std::vector<LogTime> times;  // of the reads with a time in full
    for (std::size_t r = 0; r < reads.size(); ++r) {
      const plain::Read& read = reads[r];
      const std::size_t read_size = (r + 1 < reads.size() ? reads[r + 1].offset : bytes.size()) - read.offset;
      if (read_size >= 2 && (bytes[read.offset] != 68 || bytes[read.offset + 1] != 0)) ++problems;
      if (read.fell_short && read_size > 0) ++problems;
      if (read.outcome != ReadOutcome::no_record) times.push_back(read.time);
    }
    problems += plain_time_problems(times);
    require(check->complete == tally.complete && check->problem_count == problems);
    require(check->listed == std::min<std::uint64_t>(problems, LogCheck::listed_problems));
    for (std::size_t p = 1; p < check->listed; ++p) require(check->problems[p - 1].offset <= check->problems[p].offset);
    const std::string text = check_text("log.kx", *check, tally.generation);
    require(!text.empty() && text.back() == '\n');
    const std::string json = check_ndjson("log.kx", *check, tally.generation);
    require(json.front() == '{' && json.find('\n') == json.size() - 1);
  }

  // A zone whose offset changes at the log's first times, so that its
  // records run across changes, offsets with seconds among them: each time
  // through the zoned writer as iso_text writes it in the zone.
  std::vector<LogTime> changes;
  for (const plain::Read& read : reads)
    if (read.outcome != ReadOutcome::no_record && changes.size() < 4) changes.push_back(read.time);
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  std::vector<OffsetSpan> spans = {{0, (data[0] >> 1) * 900 - 50400}};
  for (LogTime change : changes) spans.push_back({change, static_cast<std::int32_t>(change % 100801) - 50400});
  const TimeZone zone("Fuzz/Zone", spans);
  ZonedIsoTimeWriter zoned(zone);
  for (const plain::Read& read : reads) {
    char text[zoned_iso_time_room];
    require(std::string(text, zoned.put(text, read.time)) == iso_text(read.time, zone));
  }

  // The resync walk, step by step against the scan, and every record it
  // gives is the log's own bytes at its offset.
  const std::vector<plain::ResyncStep> expected_steps = plain::resync_walk(bytes);
  MemorySource source(bytes);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  ResyncWalk walk(*stream, time_base);
  auto check = std::make_unique<LogCheck>();
  WalkStep step;
  std::size_t i = 0;
  // Whether each step is the plain walk's read from the same place, as
  // import and report take it to be on a log the resync walk finds clean.
  bool plain_steps = true;
  for (; walk.next(step); ++i) {
    plain_steps = plain_steps && i < reads.size() && !step.skipped && step.offset == reads[i].offset &&
                  step.outcome == reads[i].outcome && step.time == reads[i].time && walk.body() == reads[i].buffer &&
                  step.at_end == reads[i].fell_short;
    require(i < expected_steps.size());
    const plain::ResyncStep& e = expected_steps[i];
    require(step.offset == e.offset && step.size == e.size && step.skipped == e.skipped);
    require((step.outcome == ReadOutcome::complete) == e.record);
    if (e.skipped) require(step.at_end == e.to_end);
    if (e.record) {
      require(bytes[e.offset] == 68 && bytes[e.offset + 1] == 0 && step.time == load_u32(&bytes[e.offset + 2]));
      require(std::equal(walk.body().begin(), walk.body().end(), bytes.begin() + static_cast<long>(e.offset + 6)));
    }
    check->add(step);
  }
  require(i == expected_steps.size() && !walk.failed());
  check->finish();
  // A log the resync walk reads with no problem reads the same both ways.
  if (check->problem_count == 0) require(plain_steps && i == reads.size());
  const std::string text = check_text("log.kx", *check, std::nullopt);
  require(!text.empty() && text.back() == '\n');
  return 0;
}
