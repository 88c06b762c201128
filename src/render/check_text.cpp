/*
 * Turns the check of one log into plain text lines or into one line of JSON, with a matching pair
 * for a log that could not be read. Both reports walk the first `listed` problems and give the
 * rest as a count, `problem_count` less `listed`. Each problem's sentence comes from `describe` in
 * both formats, so the two agree in wording. Text passes names through `visible_text`, while the
 * JSON functions hand the raw name to the writer.
 */
#include "render/check_text.h"

#include "render/ndjson_writer.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The members of one problem's object: where and what it is, what its kind
// tells, and its message.
void put_problem(NdjsonWriter& json, const Problem& p, const TimeZone& zone) {
  json.number("offset", p.offset).text("kind", problem_kind_name(p.kind));
  switch (p.kind) {
    case ProblemKind::odd_length:
    case ProblemKind::cut_body:
      json.number("length", p.length).number("body_size", p.body_size);
      break;
    case ProblemKind::time_backwards:
      json.text("time", iso_text(p.time, zone))
          .text("previous_time", iso_text(p.previous, zone))
          .number("set_back_seconds", set_back_seconds(p))
          .number("records_shared", p.shared)
          .number("records_lost", 0);
      break;
    // An interval of 0 means no rhythm is known, so both the interval and the loss worked out from
    // it are null. With 60, a hole of 2460 seconds gives 40 lost records.
    case ProblemKind::hole:
      json.text("before_time", iso_text(p.before, zone))
          .text("after_time", iso_text(p.after, zone))
          .number("seconds", p.after - p.before)
          .number_or_null("interval", p.interval != 0, p.interval)
          .number_or_null("records_lost", p.interval != 0, records_lost(p));
      break;
    // Reading resumes right behind the skipped bytes: 67 bytes skipped at 29890 resume at 29957.
    // When the skip runs to the end there is no such place, and the offset is null.
    case ProblemKind::skipped:
      json.number("skipped", p.left_over)
          .number_or_null("resume_offset", !p.to_end, p.offset + p.left_over)
          .text_or_null("before_time", p.has_before, iso_text(p.before, zone))
          .text_or_null("after_time", p.has_after, iso_text(p.after, zone))
          .number("records_lost", records_lost(p));
      break;
    case ProblemKind::time_out_of_order:
      json.text("time", iso_text(p.time, zone))
          .text_or_null("previous_time", p.has_previous, iso_text(p.previous, zone))
          .text("next_time", iso_text(p.next, zone));
      break;
    default:
      break;
  }
  // Kept out of the switch because three kinds share this key; a cut body has it besides its
  // length and body size.
  if (p.kind == ProblemKind::cut_length || p.kind == ProblemKind::cut_time || p.kind == ProblemKind::cut_body)
    json.number("left_over", p.left_over);
  json.text("message", describe(p, zone));
}

}  // namespace

std::string check_text(std::string_view raw_name, const LogCheck& check, std::optional<LogGeneration> generation,
                       const TimeZone& zone) {
  const std::string name = visible_text(raw_name);
  std::string text = name;
  text += concat({": ", plural(check.complete, "record", "records")});
  // The times are the first and last in log order, so after a set back clock the second can be the
  // earlier one. A log with no time leaves this piece out.
  if (check.has_span) text += concat({", ", iso_text(check.first_time, zone), " to ", iso_text(check.last_time, zone)});
  if (generation) text += concat({", ", generation_name(*generation)});
  text += check.problem_count == 0 ? std::string(", clean\n")
                                   : concat({", ", plural(check.problem_count, "problem", "problems"), "\n"});
  for (std::size_t i = 0; i < check.listed; ++i)
    text += concat({name, ":", decimal_text(check.problems[i].offset), ": ", describe(check.problems[i], zone), "\n"});
  if (check.problem_count > check.listed)
    text += concat(
        {name, ": ", plural(check.problem_count - check.listed, "more problem", "more problems"), " not listed\n"});
  return text;
}

std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation,
                         const TimeZone& zone) {
  std::string line;
  // The writer fills `line` by reference, so `end()` has to run before `line` is returned.
  NdjsonWriter json(line);
  // Arguments are evaluated even where the flag makes the value null, so `generation` is tested
  // again before it is dereferenced.
  json.text("kind", "log")
      .text("log", name)
      .number("records", check.complete)
      .text_or_null("first_time", check.has_span, iso_text(check.first_time, zone))
      .text_or_null("last_time", check.has_span, iso_text(check.last_time, zone))
      .text_or_null("generation", generation.has_value(), generation ? generation_name(*generation) : "")
      .boolean("clean", check.problem_count == 0)
      .number("problem_count", check.problem_count)
      .begin_array("problems");
  for (std::size_t i = 0; i < check.listed; ++i) {
    json.begin_object();
    put_problem(json, check.problems[i], zone);
    json.end_object();
  }
  json.end_array().number("problems_not_listed", check.problem_count - check.listed).end();
  return line;
}

std::string unreadable_text(std::string_view name, LogFault fault, std::string_view reason) {
  // A fault other than the two tested here reads as "cannot open"; a new fault needs its own
  // branch here and in the JSON below.
  const char* what = fault == LogFault::cannot_read ? ": cannot read: "
                     : fault == LogFault::not_a_log ? ": not a KX log: "
                                                    : ": cannot open: ";
  return concat({visible_text(name), what, visible_text(reason), "\n"});
}

std::string unreadable_ndjson(std::string_view name, LogFault fault, std::string_view reason) {
  std::string line;
  // Keeps the keys of a readable log's object, so one reader can take both, and adds `error` and
  // `fault`. `clean` is false although `problem_count` is 0, so the count alone does not tell that
  // a log was read.
  NdjsonWriter(line)
      .text("kind", "log")
      .text("log", name)
      .text("error", reason)
      .text("fault", fault == LogFault::cannot_read ? "cannot_read"
                     : fault == LogFault::not_a_log ? "not_a_log"
                                                    : "cannot_open")
      .null("records")
      .null("first_time")
      .null("last_time")
      .null("generation")
      .boolean("clean", false)
      .number("problem_count", 0)
      .begin_array("problems")
      .end_array()
      .number("problems_not_listed", 0)
      .end();
  return line;
}

}  // namespace airtally
