// A problem found in a log: what it is, where, and how it is worded in
// check's report, the archive and every message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log_record.h"
#include "log/time_zone.h"

namespace airtally {

// What can be wrong in a log.
enum class ProblemKind {
  odd_length,         // a length field other than 68
  cut_length,         // the log ends inside a length field
  cut_time,           // the log ends inside a time field
  cut_body,           // the log ends inside a body
  time_backwards,     // a record time earlier than the one before it, which the next ones follow
  time_out_of_order,  // one record's time out of the order of those around it
  skipped,            // resync: bytes passed over that hold no whole record
  hole,               // a stretch with no record longer than a few of the log's usual intervals
};

// One problem, at the byte offset of the record it was found in.
struct Problem {
  ProblemKind kind = ProblemKind::odd_length;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;     // odd_length, cut_body: the length field
  std::uint32_t body_size = 0;  // odd_length, cut_body: the body size it gives
  std::uint64_t left_over = 0;  // cut_*: the bytes of the record that the log holds; skipped: the bytes
  bool to_end = false;          // skipped: they run to the log's end
  LogTime time = 0;             // time_*: the record's time
  LogTime previous = 0;         // time_*: the time of the record in order before it
  // time_backwards: the records from this one on whose times fall within
  // those already passed (no later than `previous`).
  std::uint64_t shared = 0;
  LogTime next = 0;          // time_out_of_order: the time of the record after it
  bool has_previous = true;  // time_out_of_order: false for the log's first record
  // skipped, hole: the time lost. The last record in order before the bytes and
  // the first record read after them, when the log has such records (the
  // check fills `after` in once that record is read), and the log's usual
  // interval between records around them (0 when not known), by which the
  // records lost are counted. A hole's are both there, `offset` the record
  // after it. time_backwards: the interval, by which the step is told
  // (the record set back was due one interval after `previous`).
  bool has_before = false;
  LogTime before = 0;
  bool has_after = false;
  LogTime after = 0;
  std::uint32_t interval = 0;
};

// About how many records a skip or a hole lost: as many as the usual
// interval says were due between the records either side of it, however
// few bytes are left of them (a skip of 67 bytes between 07:06 and 08:48 in
// a minute log lost about 101); where the times or the interval are not
// known, a skip lost what its bytes could hold (at least one, as they held
// part of a record).
std::uint64_t records_lost(const Problem& skipped);

// What a problem is, as the report words it after its offset ("length 70
// (a body of 66 bytes, not 64)"; "70 bytes skipped between
// 1992-05-14T09:59:00Z and 1992-05-14T10:01:00Z: about 1 record, records
// resume at 42070"), its times in `zone` with its offset (Z in UTC).
// The seconds by which a step back set the clock back: from the time its
// record was due, one usual interval after the one before it.
std::uint64_t set_back_seconds(const Problem& step);

std::string describe(const Problem& problem, const TimeZone& zone = TimeZone());

// The whole days of `zone` (UTC's by default) that a gap from a record at
// `from` to one at `to` leaves with no record: "no record on 2024-01-03",
// "no record on 2024-07-04 to 2024-07-06, 3 days"; empty when it leaves
// none (the days of its two records, cut short by it, are not named). A
// local day is from one midnight of the zone's to the next, 23 or 25 hours
// across a change of offset.
std::string empty_days_text(LogTime from, LogTime to, const TimeZone& zone = TimeZone());

// The problem's kind as NDJSON names it ("odd_length").
std::string_view problem_kind_name(ProblemKind kind);

}  // namespace airtally
