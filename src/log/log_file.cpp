#include "log/log_file.h"

#include <cerrno>

#include "log/path_kind.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace airtally {

LogFile open_log_file(const char* path) {
  LogFile log;
  if (look_at_path(path, true).kind == PathKind::directory) {
    log.error = EISDIR;
    return log;
  }
  errno = 0;
  log.file = std::fopen(path, "rb");
  if (log.file == nullptr) {
    log.error = errno != 0 ? errno : ENOENT;
    return log;
  }
  // The log is read in large chunks of the reader's own; stdio need not
  // copy them.
  std::setvbuf(log.file, nullptr, _IONBF, 0);
  return log;
}

LogFile standard_input_log() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  return {stdin, 0, true};
}

bool close_log_file(LogFile& log) {
  const bool closed = log.file == nullptr || log.is_standard_input || std::fclose(log.file) == 0;
  log.file = nullptr;
  return closed;
}

}  // namespace airtally
