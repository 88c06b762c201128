#include "analysis/problem.h"

#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
std::string describe(const Problem& p) {
  switch (p.kind) {
    case ProblemKind::odd_length:
      return concat(
          {"length ", decimal_text(p.length), " (a body of ", plural(p.body_size, "byte", "bytes"), ", not 64)"});
    case ProblemKind::cut_length:
      return concat({"log ends inside a length field: ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_time:
      return concat({"log ends inside a time field (", decimal_text(p.left_over - 2),
                     " of 4 bytes): ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::cut_body:
      return concat({"log ends inside a body (", decimal_text(p.left_over - 6), " of ",
                     plural(p.body_size, "byte", "bytes"), "): ", plural(p.left_over, "byte", "bytes"), " left over"});
    case ProblemKind::time_backwards:
      return concat({"time ", iso_text(p.time), " is earlier than the one before it, ", iso_text(p.previous)});
    case ProblemKind::skipped:
      return p.to_end ? concat({plural(p.left_over, "byte", "bytes"), " skipped to the end of the log"})
                      : concat({plural(p.left_over, "byte", "bytes"), " skipped, records resume at ",
                                decimal_text(p.offset + p.left_over)});
    case ProblemKind::time_out_of_order:
      return concat({"time ", iso_text(p.time), " is out of order: ",
                     p.has_previous ? concat({"after ", iso_text(p.previous), ", "}) : std::string(), "before ",
                     iso_text(p.next)});
  }
  return {};
}

std::string_view problem_kind_name(ProblemKind kind) {
  // In ProblemKind's order.
  constexpr std::string_view names[] = {"odd_length",     "cut_length",        "cut_time", "cut_body",
                                        "time_backwards", "time_out_of_order", "skipped"};
  return names[static_cast<std::size_t>(kind)];
}

}  // namespace airtally
