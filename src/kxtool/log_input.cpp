/*
 * Opens a named log for binary reading, or hands out standard input for "-", and reports a failure
 * as an errno value beside a null stream. The opened struct remembers whether the stream is
 * standard input, so closing can leave that one open.
 */
#include "kxtool/log_input.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace airtally::kxtool {

OpenedLog open_log(const std::string& name) {
  OpenedLog log;
  if (name == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    log.file = stdin;
    log.is_standard_input = true;
    return log;
  }
  std::error_code ignored;
  // Refused up front, because on POSIX systems fopen can open a directory for reading and only the
  // first read would fail.
  if (std::filesystem::is_directory(name, ignored)) {
    log.error_number = EISDIR;
    return log;
  }
  // Cleared so that an older error is not taken for this one; if fopen leaves it at 0, ENOENT
  // stands in.
  errno = 0;
  log.file = std::fopen(name.c_str(), "rb");
  if (log.file == nullptr) {
    log.error_number = errno != 0 ? errno : ENOENT;
    return log;
  }
  // The stream reads in large chunks of its own; stdio need not copy them.
  std::setvbuf(log.file, nullptr, _IONBF, 0);
  return log;
}

void close_log(OpenedLog& log) {
  if (log.file != nullptr && !log.is_standard_input) std::fclose(log.file);
  log.file = nullptr;
}

LogGeneration generation_of(bool time_seen, LogTime first_time, TimeBase& time_base) {
  if (!time_seen) return LogGeneration::current;
  return time_base.is_current_generation(first_time) ? LogGeneration::current : LogGeneration::early;
}

}  // namespace airtally::kxtool
