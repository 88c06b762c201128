#include "export/check_report.h"

#include "export/iso_time.h"
#include "export/record_rows.h"
#include "export/text_escape.h"

namespace airtally {
namespace {

std::string iso(LogTime time) {
  char text[iso_time_size];
  IsoTimeWriter writer;
  return std::string(text, writer.put(text, time));
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return concat({std::to_string(count), " ", count == 1 ? one : many});
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string describe(const Problem& p) {
  switch (p.kind) {
    case ProblemKind::odd_length:
      return concat({"length ", number(p.length), " (a body of ", plural(p.body_size, "byte", "bytes"),
                     ", not 64)"});
    case ProblemKind::cut_length:
      return concat({"log ends inside a length field: ", plural(p.left_over, "byte", "bytes"),
                     " left over"});
    case ProblemKind::cut_time:
      return concat({"log ends inside a time field (", number(p.left_over - 2), " of 4 bytes): ",
                     plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_body:
      return concat({"log ends inside a body (", number(p.left_over - 6), " of ",
                     plural(p.body_size, "byte", "bytes"), "): ", plural(p.left_over, "byte", "bytes"),
                     " left over"});
    case ProblemKind::time_backwards:
      return concat({"time ", iso(p.time), " is earlier than the one before it, ", iso(p.previous)});
    case ProblemKind::skipped:
      return p.to_end ? concat({plural(p.left_over, "byte", "bytes"), " skipped to the end of the log"})
                      : concat({plural(p.left_over, "byte", "bytes"), " skipped, records resume at ",
                                number(p.offset + p.left_over)});
  }
  return {};
}

// The kinds' names in NDJSON, in ProblemKind's order.
constexpr const char* kind_names[] = {"odd_length", "cut_length", "cut_time", "cut_body", "time_backwards",
                                     "skipped"};

std::string problem_json(const Problem& p) {
  std::string json = concat({"{\"offset\":", number(p.offset), ",\"kind\":\"", kind_names[static_cast<std::size_t>(p.kind)], "\""});
  switch (p.kind) {
    case ProblemKind::odd_length:
    case ProblemKind::cut_body:
      json += concat({",\"length\":", number(p.length), ",\"body_size\":", number(p.body_size)});
      break;
    case ProblemKind::time_backwards:
      json += concat({",\"time\":\"", iso(p.time), "\",\"previous_time\":\"", iso(p.previous), "\""});
      break;
    case ProblemKind::skipped:
      json += concat({",\"skipped\":", number(p.left_over), ",\"resume_offset\":",
                      p.to_end ? std::string("null") : number(p.offset + p.left_over)});
      break;
    default:
      break;
  }
  if (p.kind == ProblemKind::cut_length || p.kind == ProblemKind::cut_time || p.kind == ProblemKind::cut_body)
    json += concat({",\"left_over\":", number(p.left_over)});
  json += ",\"message\":\"";
  append_json_string(json, describe(p));
  json += "\"}";
  return json;
}

// A JSON string of `text`, or null.
std::string json_or_null(bool present, std::string_view text) {
  return present ? concat({"\"", text, "\""}) : std::string("null");
}

}  // namespace

void LogCheck::note(const Problem& problem) {
  ++problem_count;
  if (listed < problems.size()) problems[listed++] = problem;
}

void LogCheck::add_unusual(const WalkStep& step) {
  if (step.skipped) [[unlikely]] {
    note({.kind = ProblemKind::skipped, .offset = step.offset, .left_over = step.size, .to_end = step.at_end});
    return;
  }
  const std::uint32_t body_size = static_cast<std::uint16_t>(step.length - 4);
  if (step.size >= 2 && step.length != 68)
    note({.kind = ProblemKind::odd_length, .offset = step.offset, .length = step.length, .body_size = body_size});
  if (step.at_end && step.size > 0) {
    const ProblemKind kind = step.size < 2   ? ProblemKind::cut_length
                             : step.size < 6 ? ProblemKind::cut_time
                                             : ProblemKind::cut_body;
    note({.kind = kind, .offset = step.offset, .length = step.length, .body_size = body_size, .left_over = step.size});
  }
  if (step.outcome == ReadOutcome::no_record) return;
  if (have_previous_ && step.time < previous_time_)
    note({.kind = ProblemKind::time_backwards, .offset = step.offset, .time = step.time, .previous = previous_time_});
  have_previous_ = true;
  previous_time_ = step.time;
  if (step.outcome != ReadOutcome::complete) return;
  if (complete == 0) first_time = step.time;
  last_time = step.time;
  ++complete;
}

std::string check_text(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation) {
  std::string text(name);
  text += concat({": ", plural(check.complete, "record", "records")});
  if (check.complete > 0) text += concat({", ", iso(check.first_time), " to ", iso(check.last_time)});
  if (generation) text += concat({", ", generation_name(*generation)});
  text += check.problem_count == 0 ? std::string(", clean\n")
                                   : concat({", ", plural(check.problem_count, "problem", "problems"), "\n"});
  for (std::size_t i = 0; i < check.listed; ++i)
    text += concat({name, ":", number(check.problems[i].offset), ": ", describe(check.problems[i]), "\n"});
  if (check.problem_count > check.listed)
    text += concat({name, ": ", plural(check.problem_count - check.listed, "more problem", "more problems"),
                    " not listed\n"});
  return text;
}

std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation) {
  std::string json = "{\"log\":\"";
  append_json_string(json, name);
  json += concat({"\",\"records\":", number(check.complete),
                  ",\"first_time\":", json_or_null(check.complete > 0, iso(check.first_time)),
                  ",\"last_time\":", json_or_null(check.complete > 0, iso(check.last_time)),
                  ",\"generation\":", json_or_null(generation.has_value(), generation ? generation_name(*generation) : ""),
                  ",\"clean\":", check.problem_count == 0 ? "true" : "false",
                  ",\"problem_count\":", number(check.problem_count), ",\"problems\":["});
  for (std::size_t i = 0; i < check.listed; ++i) {
    if (i > 0) json += ',';
    json += problem_json(check.problems[i]);
  }
  json += concat({"],\"problems_not_listed\":", number(check.problem_count - check.listed), "}\n"});
  return json;
}

}  // namespace airtally
