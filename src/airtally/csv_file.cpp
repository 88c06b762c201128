#include "airtally/csv_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "log/path_kind.h"
#include "render/csv_summary.h"
#include "text/file_writer.h"
#include "text/output_path.h"
#include "text/whole_file.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace airtally {

#ifdef _WIN32

namespace {

// The text with LF made CR LF, as a text-mode stream would write it.
std::string with_crlf(const std::string& text) {
  std::string lines;
  lines.reserve(text.size() + 32);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

// Writes all of `text`, in text mode, at the handle's position.
bool write_text(HANDLE file, const std::string& text) {
  const std::string lines = with_crlf(text);
  DWORD written = 0;
  return WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) && written == lines.size();
}

CsvOutcome write_and_close(HANDLE file, const std::string& text) {
  const bool ok = write_text(file, text);
  return CloseHandle(file) && ok ? CsvOutcome::written : CsvOutcome::cannot_write;
}

// Appends under an exclusive lock on one byte far beyond any CSV's end,
// which every airtally run takes, so that concurrent runs append one after
// the other wherever append access is a seek to the end and a write. A
// last line left without its line end (by another program, or a cut) is
// ended first, so that this line starts whole; a write that fails or falls
// short is cut off again, leaving the file as it was.
CsvOutcome append_locked(HANDLE file, const std::string& line) {
  OVERLAPPED lock_at{};
  lock_at.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock_at)) {
    CloseHandle(file);
    return CsvOutcome::cannot_write;
  }
  LARGE_INTEGER end{};
  bool ok = GetFileSizeEx(file, &end) != 0;
  bool line_open = false;  // the file's last line has no line end
  if (ok && end.QuadPart > 0) {
    OVERLAPPED last_at{};
    const std::int64_t last = end.QuadPart - 1;
    last_at.Offset = static_cast<DWORD>(last & 0xFFFFFFFF);
    last_at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char last_byte = 0;
    DWORD read = 0;
    line_open = ReadFile(file, &last_byte, 1, &read, &last_at) && read == 1 && last_byte != '\n';
  }
  const std::string text = line_open ? "\n" + line : line;
  ok = ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && write_text(file, text);
  if (!ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  UnlockFileEx(file, 0, 1, 0, &lock_at);
  return CloseHandle(file) && ok ? CsvOutcome::written : CsvOutcome::cannot_write;
}

}  // namespace

// The creator holds the new file with no sharing until its header and line
// are in; the others open only existing files, waiting while the creator
// (or another program) holds it, for five seconds at most.
CsvOutcome append_summary(const char* path, const std::string& first_text, const std::string& line) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return write_and_close(file, first_text);
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_SHARING_VIOLATION)
      return CsvOutcome::cannot_open;
    // Read access too, for the last byte; a file that may only be written
    // is appended to without that look.
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
      file = CreateFileA(path, GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return append_locked(file, line);
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_FILE_NOT_FOUND) return CsvOutcome::cannot_open;
    Sleep(1);
  }
  return CsvOutcome::cannot_open;
}

#else

namespace {

// Writes all of `text` to an open stream in one flush and closes it. The
// buffer is larger than any summary, so the flush is a single write.
bool write_in_one_write(std::FILE* file, const std::string& text) {
  char buffer[4096];
  if (text.size() >= sizeof buffer || std::setvbuf(file, buffer, _IOFBF, sizeof buffer) != 0) {
    std::fclose(file);
    return false;
  }
  return write_and_close(file, text) == 0;
}

// The file that creating `path` makes: `path` itself, or, when it is a
// symbolic link (perhaps to a file not there yet), the end of its chain of
// links, so that the new file is made where the link points and gets its
// header there. A chain that loops or cannot be read is left to the open,
// and so is one of 40 links: airtally has always followed one fewer here.
std::string file_behind(const char* path) {
  const LinkChainEnd end = follow_links(path, nullptr, max_links - 1);
  return end.broken != 0 ? std::string(path) : end.file.string();
}

// Takes the exclusive lock on the whole file that every airtally run
// takes to append, waiting for it; false where the system has no locks.
bool lock_for_appending(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (::fcntl(fd, F_SETLKW, &whole) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Appends `line` to the existing file at `path` in one write. On a regular
// file, under the lock every airtally run takes: a last line left without
// its line end (by another program, or a cut) is ended first, so that this
// line starts whole, and a write that fails or falls short is cut off
// again, leaving the file as it was.
CsvOutcome append_line(const char* path, const std::string& line) {
  // O_APPEND: the one write lands at the end whatever others append. Read
  // access too on a regular file, for its last byte; a file that may only
  // be written, and anything else, is opened as fopen's "a" opens it.
  int fd = -1;
  if (look_at_path(path, true).kind == PathKind::regular) fd = ::open(path, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return CsvOutcome::cannot_open;
  struct stat seen {};
  const bool regular = ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode);
  bool line_open = false;  // the file's last line has no line end
  if (regular && lock_for_appending(fd) && ::fstat(fd, &seen) == 0 && seen.st_size > 0) {
    char last = 0;
    line_open = ::pread(fd, &last, 1, seen.st_size - 1) == 1 && last != '\n';
  }
  const std::string text = line_open ? "\n" + line : line;
  ssize_t written = 0;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  const bool whole = written == static_cast<ssize_t>(text.size());
  if (!whole && written > 0 && regular) {
    // Cut back to where this write began, unless something was appended
    // after it meanwhile (a writer that takes no lock).
    const off_t after = ::lseek(fd, 0, SEEK_CUR);
    if (after >= written && ::fstat(fd, &seen) == 0 && seen.st_size == after) (void)::ftruncate(fd, after - written);
  }
  // Closing drops the lock.
  return ::close(fd) == 0 && whole ? CsvOutcome::written : CsvOutcome::cannot_write;
}

}  // namespace

CsvOutcome append_summary(const char* path, const std::string& first_text, const std::string& line) {
  if (!look_at_path(path, true).found()) {
    const std::string new_file = file_behind(path);
    // The new file appears with its header and line already in it, so no
    // other run sees it without its header or appends before the header.
    int error = 0;
    switch (create_whole_file(new_file, first_text, error)) {
      case WholeFile::written:
        return CsvOutcome::written;
      case WholeFile::failed:
        return look_at_path(path, true).found() ? CsvOutcome::cannot_write : CsvOutcome::cannot_open;
      case WholeFile::exists:
        break;
      case WholeFile::unsupported:
        // No hard links here (some network and FAT file systems): create
        // the file exclusively and write its text in one write.
        if (std::FILE* file = std::fopen(new_file.c_str(), "ax"))
          return write_in_one_write(file, first_text) ? CsvOutcome::written : CsvOutcome::cannot_write;
        if (errno != EEXIST) return CsvOutcome::cannot_open;
        break;
    }
  }
  return append_line(path, line);
}

#endif

CsvOutcome write_csv_summary(const char* path, LogTime last_time, LogGeneration generation,
                             const CounterBlock& totals) {
  const std::string line = csv_summary_text(false, last_time, generation, totals);
  return append_summary(path, csv_header + line, line);
}

}  // namespace airtally
