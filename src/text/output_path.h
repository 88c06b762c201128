// The one rule for every output path a user names: what is at the path
// decides how it is written. A regular file (or a missing one) is replaced
// whole through a scratch file beside it, keeping its permission bits; a
// symbolic link is followed and its target written, the link staying a
// link; a device, a FIFO or a socket is written in place, as a shell's `>`
// would; a folder is refused. "-" names standard output, which the caller
// writes itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "log/path_kind.h"

namespace airtally {

// The most links followed in one chain, as the system itself counts: one
// more is taken for a loop.
constexpr int max_links = 40;

// Where a chain of symbolic links ends.
struct LinkChainEnd {
  std::filesystem::path file;  // the last name looked at
  PathInfo what;               // what is at `file`, the link itself not followed
  int broken = 0;              // the errno when a link could not be read, or ELOOP; 0 at the chain's end
};

// A name to look at, made from a name reached on a chain of links.
using LinkTidy = std::filesystem::path (*)(const std::filesystem::path&);

// Follows `file` link by link to the first name that is no link (nothing
// there, or a name that cannot be looked at, included), over at most
// `most` links; a link's relative target is taken from the link's folder,
// and `tidy`, when given, is applied to every name reached.
LinkChainEnd follow_links(std::filesystem::path file, LinkTidy tidy = nullptr, int most = max_links);

// Whether an output name stands for standard output.
inline bool names_standard_output(std::string_view path) {
  return path == "-";
}

// Why an output could not be written.
enum class OutputFault {
  none,
  unreachable,   // the path or a link on the way to its end cannot be looked at
  is_directory,  // the path leads to a folder
  cannot_open,   // a device, FIFO or socket could not be opened for writing
  cannot_write,  // the text could not be written whole (nothing replaced)
};

// How writing an output went: the fault and the errno behind it.
struct OutputError {
  OutputFault fault = OutputFault::none;
  int error_number = 0;
  bool failed() const { return fault != OutputFault::none; }
};

// How the rule writes what a path leads to.
enum class OutputWay {
  whole_file,  // a scratch file beside `file`, then renamed over it
  in_place,    // `file` opened for writing and truncated, as it is
  refused,     // `error` says why
};

// What an output path leads to once its symbolic links are followed.
struct OutputTarget {
  OutputWay way = OutputWay::refused;
  std::string file;        // the name written: the path, or the end of its chain of links
  bool keep_mode = false;  // whole_file over an existing file: its bits are kept
  unsigned mode = 0;       // the permission bits to keep
  OutputError error;
};

// Follows `path` through its links (a dangling link leads to the file that
// it names, to be created) and says how it is to be written.
OutputTarget find_output_target(const std::string& path);

// Opens `file` for writing, made or emptied, and writes all of `text` to
// it: the fault, cannot_open or cannot_write, and its errno.
OutputError write_plain_file(const std::string& file, std::string_view text);

// Writes `text` to `path` by the rule. A failure leaves what was at the
// path as it was, and no scratch file behind.
OutputError write_output_file(const std::string& path, std::string_view text);

}  // namespace airtally
