#include "log/log_file.h"

#include <cerrno>

#include "log/path_kind.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace airtally {
namespace {

#ifndef _WIN32
// What a file not regular is, as a log's reason names it.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The regular file at `path`, opened without following a link and without
// blocking on a FIFO; checked once open, so that no swap after a look can
// hand the reader something else.
LogFile open_regular(const char* path) {
  LogFile log;
  const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      log.not_regular = "a symbolic link";
    else
      log.error = errno;
    return log;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    log.error = errno;
  else if (!S_ISREG(st.st_mode))
    log.not_regular = file_kind(st.st_mode);
  if (log.error != 0 || log.not_regular != nullptr) {
    ::close(fd);
    return log;
  }
  // A regular file never blocks; the flag goes so that reads are plain.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  log.file = ::fdopen(fd, "rb");
  if (log.file == nullptr) {
    log.error = errno;
    ::close(fd);
    return log;
  }
  std::setvbuf(log.file, nullptr, _IONBF, 0);
  return log;
}
#endif

}  // namespace

LogFile open_log_file(const char* path, bool regular_only) {
#ifndef _WIN32
  if (regular_only) return open_regular(path);
#else
  (void)regular_only;
#endif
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
