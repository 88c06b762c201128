// Text written to files and streams, with the errno of a failure handed
// back as a value, and the names of the scratch files and folders that
// are written beside a path before they are put in its place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace airtally {

// Writes all of `text` to `stream`: 0, or the errno of the failure (EIO
// when the C library gave none).
int write_to_stream(std::FILE* stream, std::string_view text);

// Writes all of `text` to `stream` and flushes it: 0, or the errno.
int write_and_flush(std::FILE* stream, std::string_view text);

// Writes all of `text` to the open `file`, flushes it, gives it the
// permission bits `mode` when given (POSIX; Windows files have none to
// give) and closes it: 0, or the errno of the first step that failed.
int write_and_close(std::FILE* file, std::string_view text, std::optional<unsigned> mode = std::nullopt);

// How writing a file went.
struct FileWritten {
  int open_error = 0;   // the errno when the file could not be opened; nothing was written
  int write_error = 0;  // the errno when it was opened but not written, flushed and closed whole
  bool failed() const { return open_error != 0 || write_error != 0; }
};

// Opens `path` as std::fopen does with `how` ("wb", or "wbx" to create it
// only) and writes all of `text` to it by write_and_close.
FileWritten write_file(const std::string& path, const char* how, std::string_view text,
                       std::optional<unsigned> mode = std::nullopt);

// The name of a scratch file or folder: `base` and ".RANDOM.KIND", the
// random part from the clock and where this call's stack lies, so that it
// is unlikely to be taken; another `attempt` gives another name.
std::string scratch_name(const std::string& base, std::string_view kind, std::uint64_t attempt = 0);

}  // namespace airtally
