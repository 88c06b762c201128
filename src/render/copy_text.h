// The words for a log that is a copy of another: kxtool's line on standard
// error, import's line and check's finding all say it the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/log_copies.h"

namespace airtally {

// What a command did with a copy.
enum class CopyOutcome {
  counted_once,  // left out: its holder's records are counted
  dumped,        // dumped as every log is
  not_added,     // import: the archive holds its records under the holder's name
};

// "b.kx: a copy of a.kx, counted once", or for the first bytes of a longer
// log "old.kx: the beginning of a.kx, counted once"; the names made visible
// as every message shows them.
std::string copy_text(std::string_view copy, std::string_view holder, CopyKind kind, CopyOutcome outcome);

// import's words, after its line's own, for a stored early copy whose
// records the log imported holds from now on: "; old.kx is its beginning,
// now held by it".
std::string held_text(std::string_view early);
// And for one it held before and holds no more, its own bytes having
// changed: "; old.kx is no longer its beginning".
std::string released_text(std::string_view early);

// check's finding for a log with another's bytes, naming the copy first:
// "same content: b.kx is a copy of a.kx, the same 100800 bytes, counted
// once".
std::string same_content_text(std::string_view copy, std::string_view holder, std::uint64_t bytes);

// check's finding: "same beginning: old.kx holds the first 7000 bytes of
// a.kx, up to a record's end".
std::string same_beginning_text(std::string_view copy, std::string_view holder, std::uint64_t bytes);

}  // namespace airtally
