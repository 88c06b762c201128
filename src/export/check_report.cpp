/*
 * Turns the walk steps of one log into a list of problems, and words that list as plain text or
 * NDJSON. Steps that add() does not settle itself reach add_unusual(), which holds a record until
 * judge() sees the next time; verdicts go through accept(), out_of_order() or step_back(), and
 * problems end up in note(). finish() settles what is still held, so it has to run before a report
 * reads the results. Both report forms take their wording from describe().
 */
#include "export/check_report.h"

#include "export/iso_time.h"
#include "export/record_rows.h"
#include "export/text_escape.h"

namespace airtally {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// A JSON string of `text`, or null.
std::string json_or_null(bool present, std::string_view text) {
  // The text goes in unescaped, so it must hold no quotes or control characters; the callers here
  // pass ISO times and generation names.
  return present ? concat({"\"", text, "\""}) : std::string("null");
}

std::string problem_json(const Problem& p) {
  // Offset, kind and message are common to all problems; the switch adds only the fields that the
  // kind has filled in.
  std::string json = concat({"{\"offset\":", number(p.offset), ",\"kind\":\"", problem_kind_name(p.kind), "\""});
  switch (p.kind) {
    case ProblemKind::odd_length:
    case ProblemKind::cut_body:
      json += concat({",\"length\":", number(p.length), ",\"body_size\":", number(p.body_size)});
      break;
    case ProblemKind::time_backwards:
      json += concat({",\"time\":\"", iso_text(p.time), "\",\"previous_time\":\"", iso_text(p.previous), "\""});
      break;
    case ProblemKind::skipped:
      json += concat({",\"skipped\":", number(p.left_over), ",\"resume_offset\":",
                      p.to_end ? std::string("null") : number(p.offset + p.left_over)});
      break;
    case ProblemKind::time_out_of_order:
      json += concat({",\"time\":\"", iso_text(p.time), "\",\"previous_time\":", json_or_null(p.has_previous, iso_text(p.previous)),
                      ",\"next_time\":\"", iso_text(p.next), "\""});
      break;
    default:
      break;
  }
  if (p.kind == ProblemKind::cut_length || p.kind == ProblemKind::cut_time || p.kind == ProblemKind::cut_body)
    json += concat({",\"left_over\":", number(p.left_over)});
  json += ",\"message\":\"";
  // The message is escaped here because describe() returns plain text.
  append_json_string(json, describe(p));
  json += "\"}";
  return json;
}

}  // namespace

std::string describe(const Problem& p) {
  switch (p.kind) {
    case ProblemKind::odd_length:
      return concat({"length ", number(p.length), " (a body of ", plural(p.body_size, "byte", "bytes"),
                     ", not 64)"});
    case ProblemKind::cut_length:
      return concat({"log ends inside a length field: ", plural(p.left_over, "byte", "bytes"),
                     " left over"});
    case ProblemKind::cut_time:
      // left_over counts the 2 bytes of the length field too. This kind is noted only for 2 to 5
      // bytes, so the subtraction cannot wrap.
      return concat({"log ends inside a time field (", number(p.left_over - 2), " of 4 bytes): ",
                     plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_body:
      // The 6 bytes taken off are the length and time fields: 36 bytes left over mean 30 bytes of
      // body.
      return concat({"log ends inside a body (", number(p.left_over - 6), " of ",
                     plural(p.body_size, "byte", "bytes"), "): ", plural(p.left_over, "byte", "bytes"),
                     " left over"});
    case ProblemKind::time_backwards:
      return concat({"time ", iso_text(p.time), " is earlier than the one before it, ", iso_text(p.previous)});
    case ProblemKind::skipped:
      return p.to_end ? concat({plural(p.left_over, "byte", "bytes"), " skipped to the end of the log"})
                      : concat({plural(p.left_over, "byte", "bytes"), " skipped, records resume at ",
                                number(p.offset + p.left_over)});
    case ProblemKind::time_out_of_order:
      return concat({"time ", iso_text(p.time), " is out of order: ",
                     p.has_previous ? concat({"after ", iso_text(p.previous), ", "}) : std::string(), "before ",
                     iso_text(p.next)});
  }
  return {};
}


std::string_view problem_kind_name(ProblemKind kind) {
  // In ProblemKind's order.
  constexpr std::string_view names[] = {"odd_length", "cut_length", "cut_time", "cut_body", "time_backwards",
                                        "time_out_of_order", "skipped"};
  // The enumerator's value is the index, so a new kind needs its name at the same place in the
  // array.
  return names[static_cast<std::size_t>(kind)];
}

void LogCheck::note(const Problem& problem) {
  // Counted before the test for room, so that problem_count - listed is the number of problems the
  // report leaves out.
  ++problem_count;
  if (listed == problems.size()) return;
  // A verdict on a held record can come after the next record's own
  // problems: it goes in before them, so that the list stays in offset order.
  std::size_t at = listed++;
  // Example: the first record is at 0 and an earlier, odd-length one at 70. The odd length is
  // noted at once, the verdict on 0 only with the third time, so it moves in front. Equal offsets
  // keep the order they were noted in, since only greater ones shift.
  for (; at > 0 && problems[at - 1].offset > problem.offset; --at) problems[at] = problems[at - 1];
  problems[at] = problem;
}

void LogCheck::accept(const Timed& record) {
  have_order_ = true;
  order_time_ = record.time;
  // A record with a cut body still moves the order on by its time, but it does not count towards
  // the span and the watcher is not told.
  if (!record.complete) return;
  if (!has_span) first_time = record.time;
  has_span = true;
  last_time = record.time;
  if (watcher != nullptr) watcher->in_order(record.offset, record.time);
}

void LogCheck::out_of_order(const Timed& record, bool has_previous, LogTime previous, LogTime next) {
  // order_time_ is left alone, so the next record is compared with the one before the outlier.
  note({.kind = ProblemKind::time_out_of_order, .offset = record.offset, .time = record.time,
        .previous = previous, .next = next, .has_previous = has_previous});
}

void LogCheck::step_back(const Timed& record, LogTime previous) {
  // Only notes the problem; the caller accepts the record afterwards, which makes its earlier time
  // the new order time.
  note({.kind = ProblemKind::time_backwards, .offset = record.offset, .time = record.time, .previous = previous});
}

// Gives the verdict on the held records now that `next`'s time is known;
// keeps them held while the log's first record is still in doubt.
void LogCheck::judge(const Timed& next) {
  if (held_count_ == 0) return;
  const LogTime n = next.time;
  if (held_count_ == 2) {  // the first record, and a second one earlier than it
    const Timed& a = held_[0];
    const Timed& b = held_[1];
    // Times 100, 50, 60: the second and third agree, so the first is the outlier and the span
    // starts at 50.
    if (n >= b.time && n < a.time) {
      out_of_order(a, false, 0, b.time);
      accept(b);
    } else if (n >= a.time) {
      // Times 100, 50, 120: the third fits the first, so the second is the outlier.
      accept(a);
      out_of_order(b, true, a.time, n);
    } else {
      // Times 100, 50, 40: neither stands out, so the clock stepped back and both stay in the
      // order.
      accept(a);
      step_back(b, a.time);
      accept(b);
    }
    held_count_ = 0;
    return;
  }
  const Timed& h = held_[0];
  if (!have_order_) {
    // The held record stays, and add_unusual() puts `next` beside it. That is the only way two get
    // held, and the branch above always empties both slots on the following time.
    if (n < h.time) return;  // which of the two is out of order is not known yet
    accept(h);
  } else if (h.time >= order_time_) {
    // With the order at 100, a held 500 followed by 110 is a spike and left out. Followed by 90 it
    // is accepted, and the doubt passes on to the 90.
    if (n < h.time && n >= order_time_)
      out_of_order(h, true, order_time_, n);
    else
      accept(h);
  } else if (n >= order_time_) {
    // With the order at 100, a held 50 followed by 105 is a single dip and left out.
    out_of_order(h, true, order_time_, n);
  } else {
    // With the order at 100, a held 50 followed by 60 is a step back, and the order goes on from
    // 50.
    step_back(h, order_time_);
    accept(h);
  }
  held_count_ = 0;
}

// No later time can show a held record to be an outlier, so an earlier one counts as a step back
// and stays in the order. The order time itself is kept: a record read after this is still
// compared with it.
void LogCheck::finish() {
  if (held_count_ == 2) {
    accept(held_[0]);
    step_back(held_[1], held_[0].time);
    accept(held_[1]);
  } else if (held_count_ == 1) {
    if (have_order_ && held_[0].time < order_time_) step_back(held_[0], order_time_);
    accept(held_[0]);
  }
  held_count_ = 0;
}

void LogCheck::add_unusual(const WalkStep& step) {
  if (step.skipped) {
    finish();  // the records after the bytes passed over start afresh
    note({.kind = ProblemKind::skipped, .offset = step.offset, .left_over = step.size, .to_end = step.at_end});
    return;
  }
  if (step.outcome == ReadOutcome::no_record) {
    finish();  // no time follows a cut length or time field
  } else {
    const Timed timed{step.offset, step.time, step.outcome == ReadOutcome::complete};
    // Judging comes before holding: it empties the slots or leaves one record in them, so there is
    // always room for this one.
    judge(timed);
    held_[held_count_++] = timed;
    if (step.outcome == ReadOutcome::complete) ++complete;
  }
  // The length covers the 4 bytes of time as well as the body. The cast wraps at 16 bits, so
  // length 68 gives 64 and length 0 gives 65532.
  const std::uint32_t body_size = static_cast<std::uint16_t>(step.length - 4);
  // With fewer than 2 bytes the length field was not read in full, so its value means nothing. An
  // odd length does not stop a whole record from counting as complete.
  if (step.size >= 2 && step.length != 68)
    note({.kind = ProblemKind::odd_length, .offset = step.offset, .length = step.length, .body_size = body_size});
  // The same step can add a second problem at the same offset, such as an odd length whose body is
  // also cut. An end with nothing left over is no cut.
  if (step.at_end && step.size > 0) {
    const ProblemKind kind = step.size < 2   ? ProblemKind::cut_length
                             : step.size < 6 ? ProblemKind::cut_time
                                             : ProblemKind::cut_body;
    note({.kind = kind, .offset = step.offset, .length = step.length, .body_size = body_size, .left_over = step.size});
  }
}

std::string check_text(std::string_view raw_name, const LogCheck& check, std::optional<LogGeneration> generation) {
  // Log names can hold control characters; escaping them keeps every finding on one line.
  const std::string name = visible_text(raw_name);
  std::string text = name;
  text += concat({": ", plural(check.complete, "record", "records")});
  if (check.has_span) text += concat({", ", iso_text(check.first_time), " to ", iso_text(check.last_time)});
  if (generation) text += concat({", ", generation_name(*generation)});
  text += check.problem_count == 0 ? std::string(", clean\n")
                                   : concat({", ", plural(check.problem_count, "problem", "problems"), "\n"});
  for (std::size_t i = 0; i < check.listed; ++i)
    text += concat({name, ":", number(check.problems[i].offset), ": ", describe(check.problems[i]), "\n"});
  // With 2999 problems counted and 1000 listed, this line says 1999 more.
  if (check.problem_count > check.listed)
    text += concat({name, ": ", plural(check.problem_count - check.listed, "more problem", "more problems"),
                    " not listed\n"});
  return text;
}

std::string check_ndjson(std::string_view name, const LogCheck& check, std::optional<LogGeneration> generation) {
  std::string json = "{\"kind\":\"log\",\"log\":\"";
  append_json_string(json, name);
  // The generation is tested before it is dereferenced, because the arguments of json_or_null()
  // are worked out even when the result is null.
  json += concat({"\",\"records\":", number(check.complete),
                  ",\"first_time\":", json_or_null(check.has_span, iso_text(check.first_time)),
                  ",\"last_time\":", json_or_null(check.has_span, iso_text(check.last_time)),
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

std::string unreadable_text(std::string_view name, bool opened, std::string_view reason) {
  return concat({visible_text(name), opened ? ": cannot read: " : ": cannot open: ", visible_text(reason), "\n"});
}

std::string unreadable_ndjson(std::string_view name, bool opened, std::string_view reason) {
  std::string json = "{\"kind\":\"log\",\"log\":\"";
  append_json_string(json, name);
  json += "\",\"error\":\"";
  append_json_string(json, reason);
  // Carries the keys of check_ndjson() plus error and fault, so a reader can treat both alike.
  // `clean` is false although problem_count is 0: a log that was not read has no verdict.
  json += concat({"\",\"fault\":\"", opened ? "cannot_read" : "cannot_open",
                  "\",\"records\":null,\"first_time\":null,\"last_time\":null,\"generation\":null,"
                  "\"clean\":false,\"problem_count\":0,\"problems\":[],\"problems_not_listed\":0}\n"});
  return json;
}

}  // namespace airtally
