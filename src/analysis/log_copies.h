// Which of the logs a command is given are copies of another: the same
// bytes, or the beginning of another log's bytes up to a record's end (an
// earlier copy of a log that has grown since). A copy is counted once: the
// log that holds it stays, the copy is left out. Of logs with the same
// bytes, the one a user would call the original stays: the one modified
// first (`cp` gives its copy a later time), then the one given first.
// Worked out before any log
// is counted, from the regular files read ahead; standard input, pipes and
// FIFOs, whose bytes are gone once read, are counted as they come and take
// no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace airtally {

// How a copy's bytes stand to those of the log that holds it.
enum class CopyKind {
  same,       // the same bytes
  beginning,  // the first bytes of the holder, up to a record's end
};

// A log left out as a copy: the log that holds its bytes, and how.
struct LogCopy {
  std::size_t holder = 0;  // its index among the logs given
  CopyKind kind = CopyKind::same;
  bool operator==(const LogCopy&) const = default;
};

// What the copy rule weighs of one log.
struct CopyContent {
  bool known = false;  // read ahead to its end: a regular file that could be read
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;   // of all its bytes
  bool ends_whole = false;  // its last bytes end a record
  // When its bytes were last changed (nanoseconds of the file clock), when
  // known: of equal logs, the one changed first is the original.
  std::optional<std::int64_t> modified;
  // The hashes of its first N bytes at the sizes N of other logs that it
  // may hold, ascending by N.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> at_sizes;
};

// The copy rule: a known, non-empty log is held by another known log of a
// different name whose first `size` bytes are its bytes, when the sizes are
// equal or it ends whole; of the logs that hold it (itself included), the
// longest stays (a log that has grown holds its early copy, whatever their
// times), and of equals the one modified first, then the one given first
// (a log whose time is not known comes after those whose time is). Gives,
// for each log, the log that holds it, when that is another.
std::vector<std::optional<LogCopy>> copy_rule(const std::vector<CopyContent>& logs);

// The logs' contents as the rule weighs them, read from the files: a first
// look at each regular file's first bytes, then a whole read of only those
// whose first bytes another shares. `resync`: records as --resync reads
// them, for where the last one ends.
std::vector<CopyContent> read_copy_contents(const std::vector<std::string>& logs, bool resync);

// The same, each regular file read whole and hashed at every other's size:
// the plain reading that read_copy_contents is held against.
std::vector<CopyContent> read_copy_contents_plainly(const std::vector<std::string>& logs, bool resync);

// The copies among the files `logs`: copy_rule over read_copy_contents.
std::vector<std::optional<LogCopy>> find_copies(const std::vector<std::string>& logs, bool resync);

}  // namespace airtally
