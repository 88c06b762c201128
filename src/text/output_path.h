// The one rule for every output path a user names: what is at the path
// decides how it is written. A regular file (or a missing one) is replaced
// whole through a scratch file beside it, keeping its permission bits; a
// symbolic link is followed and its target written, the link staying a
// link; a device, a FIFO or a socket is written in place, as a shell's `>`
// would; a folder is refused. "-" names standard output, which the caller
// writes itself.
#pragma once

#include <string>
#include <string_view>

namespace airtally {

// Whether an output name stands for standard output.
inline bool names_standard_output(std::string_view path) { return path == "-"; }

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
  std::string file;       // the name written: the path, or the end of its chain of links
  bool keep_mode = false;  // whole_file over an existing file: its bits are kept
  unsigned mode = 0;       // the permission bits to keep
  OutputError error;
};

// Follows `path` through its links (a dangling link leads to the file that
// it names, to be created) and says how it is to be written.
OutputTarget find_output_target(const std::string& path);

// Writes `text` to `path` by the rule. A failure leaves what was at the
// path as it was, and no scratch file behind.
OutputError write_output_file(const std::string& path, std::string_view text);

}  // namespace airtally
