/*
 * Words the relation between a log and the log it copies or begins. The first three functions
 * return pieces without a line end, to be joined into a caller's line, while the last two return
 * whole lines. Names go through `visible_text` in each of them.
 */
#include "render/copy_text.h"

#include "text/text_escape.h"

namespace airtally {

std::string copy_text(std::string_view copy, std::string_view holder, CopyKind kind, CopyOutcome outcome) {
  // A kind other than `same` reads as a beginning, and below an outcome other than the two tested
  // reads as "not added".
  const char* how = kind == CopyKind::same ? ": a copy of " : ": the beginning of ";
  const char* done = outcome == CopyOutcome::counted_once ? ", counted once"
                     : outcome == CopyOutcome::dumped     ? ", dumped as well"
                                                          : ", not added";
  return concat({visible_text(copy), how, visible_text(holder), done});
}

std::string held_text(std::string_view early) {
  // Starts with a semicolon because it follows words already on the line.
  return concat({"; ", visible_text(early), " is its beginning, now held by it"});
}

std::string released_text(std::string_view early) {
  return concat({"; ", visible_text(early), " is no longer its beginning"});
}

std::string same_content_text(std::string_view copy, std::string_view holder, std::uint64_t bytes) {
  return concat({"same content: ", visible_text(copy), " is a copy of ", visible_text(holder), ", the same ",
                 plural(bytes, "byte", "bytes"), ", counted once\n"});
}

std::string same_beginning_text(std::string_view copy, std::string_view holder, std::uint64_t bytes) {
  return concat({"same beginning: ", visible_text(copy), " holds the first ", plural(bytes, "byte", "bytes"), " of ",
                 visible_text(holder), ", up to a record's end\n"});
}

}  // namespace airtally
