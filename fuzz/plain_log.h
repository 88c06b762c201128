// The plain versions of every step from a log's bytes to airtally's output:
// a reader that walks the bytes by position, the C library's own calendar,
// snprintf for every field. The fuzz targets hold the fast paths to them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "airtally/activity_table.h"
#include "log/log_record.h"
#include "log/time_base.h"

namespace airtally::plain {

// One call of the reader, as the plain walk sees it.
struct Read {
  ReadOutcome outcome = ReadOutcome::no_record;
  std::size_t offset = 0;   // where the record starts
  LogTime time = 0;         // the time variable after the call
  RecordBuffer buffer{};    // the record buffer after the call
  bool fell_short = false;  // a read in this call hit the end of the log
};

// Every read of the log in order, until one falls short: the reads that a
// loop "while not at end: read_record" makes.
std::vector<Read> walk(std::span<const std::uint8_t> log);

// One step of the resync walk, as a scan by position sees it.
struct ResyncStep {
  std::size_t offset = 0;
  std::size_t size = 0;
  bool record = false;   // a whole usual record at `offset`
  bool skipped = false;  // `size` bytes passed over; else a read at the log's end
  bool to_end = false;   // skipped: up to the log's end
};

// The resync walk's steps by position over the whole log, by its rule (see
// src/log/resync_walk.h): a record of length 68 reached in step is given
// when its end is confirmed (the next record near in time, the log's end,
// records resuming right after it, or one slot on past a slot damaged in
// its length or time alone, or a burst or zeros beginning there, or a
// length field of 68 there with no records resuming within two slots), its
// time is near the last record given or the next one, and its body holds
// no run of 0xFF bytes five or more long, or four not exactly over one
// counter, that the log's values do not explain (two records given before
// held one of its counters at 0xFF000000 or more, the next near record
// holds such a counter, or it is the only record); any other bytes are
// passed over to the next offset where records resume.
std::vector<ResyncStep> resync_walk(std::span<const std::uint8_t> log);

// What airtally shows and counts for a walk.
struct Tally {
  bool time_seen = false;
  LogTime last_time = 0;
  LogGeneration generation = LogGeneration::current;
  CounterBlock totals;  // complete records only, `reserved` left at 0
  std::size_t complete = 0;
};

// The generation rule by mktime: the first time read in full against
// 6 March 1992 00:00 local standard time.
bool is_current(LogTime first_time);

Tally tally(const std::vector<Read>& reads);

// The C library's UTC breakdown of a LogTime.
CalendarTime gmtime_fields(LogTime time);

// A calendar counting unsigned 32-bit seconds from 1899-12-31, broken down
// and composed by the C library. Its range ends in February 2036: later
// log times wrap to its start, as they would on such a platform.
const PlatformCalendar& calendar_1899();

// The 1899 calendar's own breakdown of a LogTime.
CalendarTime fields_on_1899(LogTime time);

// A UTC breakdown of a LogTime on one platform.
using Breakdown = CalendarTime (*)(LogTime);

// The table as snprintf prints it with the group's conversions, its times
// broken down by `breakdown`.
std::string table(const std::vector<Read>& reads, std::optional<CounterGroup> mode, LogGeneration generation,
                  Breakdown breakdown);

// The CSV summary line as snprintf prints it.
std::string csv_line(const Tally& tally);

// Moves the log's time fields near the edges that break calendars: the top
// and bottom of the 32-bit range, the top of a calendar from 1899 and the
// generation cutover. Each time field, found by the record layout, is
// replaced by an edge (picked by its top two bits) plus or minus its low
// bits, so random inputs step back and forth across those edges.
void pull_times_to_edges(std::vector<std::uint8_t>& log);

}  // namespace airtally::plain
