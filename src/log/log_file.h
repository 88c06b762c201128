// Opening a log for binary reading: a named file (a FIFO and /dev/stdin
// included) or standard input.
#pragma once

#include <cstdio>
#include <string_view>

namespace airtally {

// Whether a log's name stands for standard input.
inline bool names_standard_input(std::string_view name) {
  return name == "-";
}

// An open log; `file` is null when it could not be opened, and `error`
// then holds the errno (EISDIR for a directory), or `not_regular` what the
// path held instead of the regular file asked for.
struct LogFile {
  std::FILE* file = nullptr;
  int error = 0;
  bool is_standard_input = false;
  const char* not_regular = nullptr;  // "a FIFO", "a symbolic link", ...
};

// Opens the file at `path`; a directory is refused. With `regular_only`
// (a file found in a folder, which another program may swap for something
// else between a look and the open), a link is not followed, a FIFO or
// device is opened without waiting for a writer, and what was opened is
// kept only when it is a regular file.
LogFile open_log_file(const char* path, bool regular_only = false);

// Standard input, switched to binary reading.
LogFile standard_input_log();

// Closes the log (standard input stays open); false when closing failed.
bool close_log_file(LogFile& log);

}  // namespace airtally
