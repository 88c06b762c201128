// A problem found in a log: what it is, where, and how it is worded in
// check's report, the archive and every message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log_record.h"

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
  LogTime next = 0;             // time_out_of_order: the time of the record after it
  bool has_previous = true;     // time_out_of_order: false for the log's first record
};

// What a problem is, as the report words it after its offset ("length 70
// (a body of 66 bytes, not 64)").
std::string describe(const Problem& problem);

// The problem's kind as NDJSON names it ("odd_length").
std::string_view problem_kind_name(ProblemKind kind);

}  // namespace airtally
