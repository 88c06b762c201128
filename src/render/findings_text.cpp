/*
 * Turns the findings of a whole archive into report text, once as plain sentences and once as
 * NDJSON, by two functions that walk the same lists in the same order. Findings refer to logs by
 * index, so both resolve names and sizes through `archive.logs()`, and the findings must come from
 * that same archive. Each function appends to one string that it returns; with no findings and no
 * totals asked for, that string is empty.
 */
#include "render/findings_text.h"

#include "render/copy_text.h"
#include "render/ndjson_writer.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {

std::string findings_text(const ArchiveFindings& archive, const Findings& f, bool with_totals, const TimeZone& zone) {
  const auto name = [&archive](std::size_t log) { return visible_text(archive.logs()[log].name); };
  std::string text;
  for (const TimeGap& g : f.gaps) {
    // An interval of 0 means no rhythm is known, so it is tested first: the record count says
    // nothing without it. A gap from 23:45 to midnight two days later is 87300 seconds, or "1d
    // 15m"; with records every 900 seconds it reads "about 96 records".
    text += concat({"gap: ", gap_length_text(g.to - g.from), " with no record, ", iso_text(g.from, zone), " to ",
                    iso_text(g.to, zone), ": ",
                    g.interval == 0  ? std::string("records due not known")
                    : g.records == 0 ? std::string("no record missing")
                                     : concat({"about ", plural(g.records, "record", "records")}),
                    ", "});
    // A gap within a log is placed by its offset there, one between logs by the names on either
    // side.
    text += g.within ? concat({"in ", name(g.before_log), " before offset ", decimal_text(g.offset)})
                     : concat({"between ", name(g.before_log), " and ", name(g.after_log)});
    // Empty when the gap leaves no whole day of `zone` without a record; the line then ends at
    // once.
    const std::string days = empty_days_text(g.from, g.to, zone);
    text += days.empty() ? "\n" : concat({"; ", days, "\n"});
  }
  if (f.gaps_not_listed > 0)
    text += concat({"gap: ", plural(f.gaps_not_listed, "more gap", "more gaps"), " not listed\n"});
  for (const SpanOverlap& o : f.overlaps)
    text += concat({"overlap: ", name(o.earlier_log), " and ", name(o.later_log), " both span ", iso_text(o.from, zone),
                    " to ", iso_text(o.to, zone), "\n"});
  for (const SameContent& c : f.copies)
    text += same_content_text(archive.logs()[c.copy].name, archive.logs()[c.original].name,
                              archive.logs()[c.original].content.size());
  // The byte count is the copy's, not the original's as above, since only a beginning is shared
  // and the two sizes can differ.
  for (const SameContent& c : f.beginnings)
    text += same_beginning_text(archive.logs()[c.copy].name, archive.logs()[c.original].name,
                                archive.logs()[c.copy].content.size());
  for (const SameName& s : f.same_names)
    text += concat({"same name: ", name(s.first), " given ", decimal_text(s.times), " times\n"});
  // A `gap_seconds` of 0 stands for the default rule, worded as a number of usual intervals; 3600
  // reads "1h". Copies are mentioned only when there are some.
  if (with_totals)
    text += concat({"totals: ", plural(f.totals.logs, "log", "logs", CountDigits::grouped), ", ",
                    plural(f.totals.records, "record", "records", CountDigits::grouped), ", ",
                    grouped_decimal(f.totals.damaged), " damaged, ", grouped_decimal(f.totals.unreadable),
                    " unreadable, ", plural(f.totals.gaps, "gap", "gaps", CountDigits::grouped), " longer than ",
                    f.gap_seconds != 0 ? gap_length_text(f.gap_seconds)
                                       : concat({decimal_text(hole_intervals), " usual intervals"}),
                    f.totals.copies > 0
                        ? concat({", ", plural(f.totals.copies, "copy", "copies", CountDigits::grouped), " left out"})
                        : "",
                    "\n"});
  return text;
}

std::string findings_ndjson(const ArchiveFindings& archive, const Findings& f, bool with_totals, const TimeZone& zone) {
  // The spelled-out return type gives a view of the archive's own name, not escaped here as the
  // text report's is.
  const auto name = [&archive](std::size_t log) -> std::string_view { return archive.logs()[log].name; };
  std::string text;
  // `after_log` is looked up for every gap, so it must be a valid index even when `within` is
  // true. Null keeps unknown apart from zero: `records_lost` is null without an interval, and 0
  // when no record is missing.
  for (const TimeGap& g : f.gaps)
    NdjsonWriter(text)
        .text("kind", "gap")
        .text("from", iso_text(g.from, zone))
        .text("to", iso_text(g.to, zone))
        .number("seconds", g.to - g.from)
        .boolean("within", g.within)
        .text("before_log", name(g.before_log))
        .text("after_log", name(g.after_log))
        .number_or_null("offset", g.within, g.offset)
        .number_or_null("interval", g.interval != 0, g.interval)
        .number_or_null("records_lost", g.interval != 0, g.records)
        .end();
  if (f.gaps_not_listed > 0)
    NdjsonWriter(text).text("kind", "gaps_not_listed").number("count", f.gaps_not_listed).end();
  // An overlap from 12:00 to 23:45 gives 42300 seconds.
  for (const SpanOverlap& o : f.overlaps)
    NdjsonWriter(text)
        .text("kind", "overlap")
        .begin_array("logs")
        .element(name(o.earlier_log))
        .element(name(o.later_log))
        .end_array()
        .text("from", iso_text(o.from, zone))
        .text("to", iso_text(o.to, zone))
        .number("seconds", o.to - o.from)
        .end();
  for (const SameContent& c : f.copies) {
    // Size and hash are read from the original and stand for both logs, their content being the
    // same.
    const Fingerprint& content = archive.logs()[c.original].content;
    NdjsonWriter(text)
        .text("kind", "same_content")
        .begin_array("logs")
        .element(name(c.original))
        .element(name(c.copy))
        .end_array()
        .text("copy", name(c.copy))
        .number("bytes", content.size())
        .text("fingerprint", hex_text(content.hash()))
        .end();
  }
  // No "copy" key here: the order tells the two apart, the original first, then the log whose size
  // is given.
  for (const SameContent& c : f.beginnings)
    NdjsonWriter(text)
        .text("kind", "same_beginning")
        .begin_array("logs")
        .element(name(c.original))
        .element(name(c.copy))
        .end_array()
        .number("bytes", archive.logs()[c.copy].content.size())
        .end();
  for (const SameName& s : f.same_names)
    NdjsonWriter(text).text("kind", "same_name").text("log", name(s.first)).number("times", s.times).end();
  // Exactly one of `gap_seconds` and `gap_intervals` is a number, the other null, which shows the
  // rule that was applied. Unlike the text, `copies_left_out` is written even when 0.
  if (with_totals)
    NdjsonWriter(text)
        .text("kind", "totals")
        .number("logs", f.totals.logs)
        .number("records", f.totals.records)
        .number("damaged", f.totals.damaged)
        .number("unreadable", f.totals.unreadable)
        .number("gaps", f.totals.gaps)
        .number("gaps_not_listed", f.gaps_not_listed)
        .number_or_null("gap_seconds", f.gap_seconds != 0, f.gap_seconds)
        .number_or_null("gap_intervals", f.gap_seconds == 0, hole_intervals)
        .number("copies_left_out", f.totals.copies)
        .end();
  return text;
}

}  // namespace airtally
