/*
 * Turns a problem found in a log into one line of English and works out the figures that line
 * quotes. describe branches on the kind, which decides the fields of the Problem that are read,
 * and takes the lost records, the seconds of a step back and the empty days from helpers. No state
 * is kept and no field is checked for being unset, so the caller must fill in the fields and flags
 * of the kind first.
 */
#include "analysis/problem.h"

#include <algorithm>

#include "analysis/record_interval.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// Where in time a skip lies: between the records either side of it, or
// where there is none, that there is none.
std::string skip_place(const Problem& p, const TimeZone& zone) {
  // A record after the bytes means they stop short of the log's end, so to_end is not looked at
  // here.
  if (p.has_before && p.has_after)
    return concat({" between ", iso_text(p.before, zone), " and ", iso_text(p.after, zone)});
  if (p.has_after) return concat({" before the first record (", iso_text(p.after, zone), ")"});
  if (p.has_before)
    return concat(
        {" after the last record (", iso_text(p.before, zone), ")", p.to_end ? ", to the end of the log" : ""});
  return p.to_end ? " to the end of the log, in a log with no record" : " in a log with no record";
}

}  // namespace

std::string empty_days_text(LogTime from, LogTime to, const TimeZone& zone) {
  // From the first local midnight after the record at `from` to the
  // midnight of the day of the record at `to`, counted in the zone's dates.
  const std::int64_t first = zone.day_of(from).end;
  const std::int64_t end = zone.day_of(to).start;
  // Records on the same day put end before first, and records on neighbouring days make the two
  // equal: neither leaves a whole day between.
  if (end <= first) return {};
  constexpr std::int64_t day = 86400;
  // Day numbers are subtracted rather than seconds, since a local day of 23 or 25 hours would
  // upset a division by 86400.
  const std::int64_t first_date = zone.day_slot(first).day;
  const std::int64_t end_date = zone.day_slot(end).day;
  if (end_date - first_date == 1) return concat({"no record on ", iso_date(first_date * day)});
  // end opens the later record's own day, so the last empty day is the one before: records on 3
  // and 7 July give 4 to 6 July, 3 days.
  return concat({"no record on ", iso_date(first_date * day), " to ", iso_date((end_date - 1) * day), ", ",
                 plural(static_cast<std::uint64_t>(end_date - first_date), "day", "days")});
}

std::uint64_t records_lost(const Problem& p) {
  // Only a skip falls back on its bytes, rounded to the nearest whole record of 70: 210 bytes give
  // (210 + 35) / 70 = 3, while 1 byte gives 0 and is raised to 1.
  const bool skip = p.kind == ProblemKind::skipped;
  // The clock rules where it is known: bytes inserted between two records
  // (junk, zeros) lose none, however many records they could hold.
  if (!p.has_before || !p.has_after || p.interval == 0 || p.after <= p.before)
    return skip ? std::max<std::uint64_t>(1, (p.left_over + whole_record_size / 2) / whole_record_size) : 0;
  // The test above leaves after later than before, so the unsigned difference cannot wrap.
  return records_due(std::uint64_t{p.after - p.before}, p.interval);
}

std::uint64_t set_back_seconds(const Problem& p) {
  // previous must not be earlier than time, as the subtraction is unsigned. A record at 09:00
  // after one at 10:00 in a minute log was due at 10:01: 3600 + 60 = 3660.
  return std::uint64_t{p.previous - p.time} + p.interval;
}

std::string describe(const Problem& p, const TimeZone& zone) {
  switch (p.kind) {
    case ProblemKind::odd_length:
      return concat(
          {"length ", decimal_text(p.length), " (a body of ", plural(p.body_size, "byte", "bytes"), ", not 64)"});
    case ProblemKind::cut_length:
      return concat({"log ends inside a length field: ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_time:
      // left_over counts from the record's start, so the 2 bytes of the length field come off; a
      // cut body takes off 6, the time's 4 as well.
      return concat({"log ends inside a time field (", decimal_text(p.left_over - 2),
                     " of 4 bytes): ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_body:
      return concat({"log ends inside a body (", decimal_text(p.left_over - 6), " of ",
                     plural(p.body_size, "byte", "bytes"), "): ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::time_backwards:
      // The records sharing are counted where intervals are (never 0 then:
      // the record set back is one).
      return concat({"clock set back ", gap_length_text(set_back_seconds(p)), " at ",
                     iso_text(p.previous + p.interval, zone), ": ",
                     p.shared == 0 ? std::string()
                                   : concat({plural(p.shared, "record shares its", "records share their"),
                                             " hours with earlier ones, "}),
                     iso_text(p.time, zone), " after ", iso_text(p.previous, zone)});
    case ProblemKind::hole: {
      // This is 0 for an unknown interval too, so the text below tests the interval before it says
      // that no record is missing.
      const std::uint64_t lost = records_lost(p);
      const std::string days = empty_days_text(p.before, p.after, zone);
      return concat({gap_length_text(p.after - p.before), " with no record, ", iso_text(p.before, zone), " to ",
                     iso_text(p.after, zone), ": ",
                     p.interval == 0 ? std::string("records due not known")
                     : lost == 0     ? std::string("no record missing")
                                     : concat({"about ", plural(lost, "record", "records")}),
                     days.empty() ? std::string() : concat({"; ", days})});
    }
    case ProblemKind::skipped: {
      const std::uint64_t lost = records_lost(p);
      return concat({plural(p.left_over, "byte", "bytes"), " skipped", skip_place(p, zone), ": ",
                     lost == 0 ? "no record missing" : concat({"about ", plural(lost, "record", "records")}),
                     p.to_end ? "" : concat({", records resume at ", decimal_text(p.offset + p.left_over)})});
    }
    case ProblemKind::time_out_of_order:
      return concat({"time ", iso_text(p.time, zone), " is out of order: ",
                     p.has_previous ? concat({"after ", iso_text(p.previous, zone), ", "}) : std::string(), "before ",
                     iso_text(p.next, zone)});
  }
  return {};
}

std::string_view problem_kind_name(ProblemKind kind) {
  // In ProblemKind's order.
  constexpr std::string_view names[] = {"odd_length",     "cut_length",        "cut_time", "cut_body",
                                        "time_backwards", "time_out_of_order", "skipped",  "hole"};
  // The kind's value is the index, unchecked, so a new kind needs its name at the same position
  // here.
  return names[static_cast<std::size_t>(kind)];
}

}  // namespace airtally
