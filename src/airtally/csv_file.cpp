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
// the other wherever append access is a seek to the end and a write.
CsvOutcome append_locked(HANDLE file, const std::string& line) {
  OVERLAPPED lock_at{};
  lock_at.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock_at)) {
    CloseHandle(file);
    return CsvOutcome::cannot_write;
  }
  const LARGE_INTEGER zero{};
  const bool ok = SetFilePointerEx(file, zero, nullptr, FILE_END) && write_text(file, line);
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
    file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  // O_APPEND: the one write lands at the end whatever others append.
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return CsvOutcome::cannot_open;
  return write_in_one_write(file, line) ? CsvOutcome::written : CsvOutcome::cannot_write;
}

#endif

CsvOutcome write_csv_summary(const char* path, LogTime last_time, LogGeneration generation,
                             const CounterBlock& totals) {
  const std::string line = csv_summary_text(false, last_time, generation, totals);
  return append_summary(path, csv_header + line, line);
}

}  // namespace airtally
