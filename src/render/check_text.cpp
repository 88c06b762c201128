#include "render/check_text.h"

#include "text/decimal.h"
#include "text/iso_time.h"
#include "render/record_rows.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// A JSON string of `text`, or null.
std::string json_or_null(bool present, std::string_view text) {
  return present ? concat({"\"", text, "\""}) : std::string("null");
}

std::string problem_json(const Problem& p) {
  std::string json = concat({"{\"offset\":", decimal_text(p.offset), ",\"kind\":\"", problem_kind_name(p.kind), "\""});
  switch (p.kind) {
    case ProblemKind::odd_length:
    case ProblemKind::cut_body:
      json += concat({",\"length\":", decimal_text(p.length), ",\"body_size\":", decimal_text(p.body_size)});
      break;
    case ProblemKind::time_backwards:
      json += concat({",\"time\":\"", iso_text(p.time), "\",\"previous_time\":\"", iso_text(p.previous), "\""});
      break;
    case ProblemKind::skipped:
      json += concat({",\"skipped\":", decimal_text(p.left_over), ",\"resume_offset\":",
                      p.to_end ? std::string("null") : decimal_text(p.offset + p.left_over)});
      break;
    case ProblemKind::time_out_of_order:
      json += concat({",\"time\":\"", iso_text(p.time), "\",\"previous_time\":", json_or_null(p.has_previous, iso_text(p.previous)),
                      ",\"next_time\":\"", iso_text(p.next), "\""});
      break;
    default:
      break;
  }
  if (p.kind == ProblemKind::cut_length || p.kind == ProblemKind::cut_time || p.kind == ProblemKind::cut_body)
    json += concat({",\"left_over\":", decimal_text(p.left_over)});
  json += ",\"message\":\"";
  append_json_string(json, describe(p));
  json += "\"}";
  return json;
}

}  // namespace

std::string check_text(std::string_view raw_name, const LogCheck& check, std::optional<LogGeneration> generation) {
  const std::string name = visible_text(raw_name);
  std::string text = name;
  text += concat({": ", plural(check.complete, "record", "records")});
  if (check.has_span) text += concat({", ", iso_text(check.first_time), " to ", iso_text(check.last_time)});
  if (generation) text += concat({", ", generation_name(*generation)});
  text += check.problem_count == 0 ? std::string(", clean\n")
                                   : concat({", ", plural(check.problem_count, "problem", "problems"), "\n"});
  for (std::size_t i = 0; i < check.listed; ++i)
    text += concat({name, ":", decimal_text(check.problems[i].offset), ": ", describe(check.problems[i]), "\n"});
  if (check.problem_count > check.listed)
    text += concat({name, ": ", plural(check.problem_count - check.listed, "more problem", "more problems"),
                    " not listed\n"});
  return text;
}

std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation) {
  std::string json = "{\"kind\":\"log\",\"log\":\"";
  append_json_string(json, name);
  json += concat({"\",\"records\":", decimal_text(check.complete),
                  ",\"first_time\":", json_or_null(check.has_span, iso_text(check.first_time)),
                  ",\"last_time\":", json_or_null(check.has_span, iso_text(check.last_time)),
                  ",\"generation\":", json_or_null(generation.has_value(), generation ? generation_name(*generation) : ""),
                  ",\"clean\":", check.problem_count == 0 ? "true" : "false",
                  ",\"problem_count\":", decimal_text(check.problem_count), ",\"problems\":["});
  for (std::size_t i = 0; i < check.listed; ++i) {
    if (i > 0) json += ',';
    json += problem_json(check.problems[i]);
  }
  json += concat({"],\"problems_not_listed\":", decimal_text(check.problem_count - check.listed), "}\n"});
  return json;
}

std::string unreadable_text(std::string_view name, bool opened, std::string_view reason) {
  return concat({visible_text(name), opened ? ": cannot read: " : ": cannot open: ", visible_text(reason), "\n"});
}

std::string unreadable_ndjson(std::string_view name, bool opened, std::string_view reason) {
  std::string json = "{\"kind\":\"log\",\"log\":\"";
  append_json_string(json, name);
  json += "\",\"error\":\"";
  append_json_string(json, reason);
  json += concat({"\",\"fault\":\"", opened ? "cannot_read" : "cannot_open",
                  "\",\"records\":null,\"first_time\":null,\"last_time\":null,\"generation\":null,"
                  "\"clean\":false,\"problem_count\":0,\"problems\":[],\"problems_not_listed\":0}\n"});
  return json;
}

}  // namespace airtally
