#include "report/csv_summary.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace airtally {
namespace {

long as_signed(std::uint32_t counter) {
  return static_cast<std::int32_t>(counter);
}

// Writes all of `text` to an open text stream in one flush and closes it.
// The buffer is larger than any summary, so the flush is a single write.
bool write_in_one_append(std::FILE* file, const std::string& text) {
  char buffer[4096];
  bool ok = text.size() < sizeof buffer &&
            std::setvbuf(file, buffer, _IOFBF, sizeof buffer) == 0;
  ok = ok && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  return std::fclose(file) == 0 && ok;
}

// Creates `path` for appending when it does not exist yet; nullptr with errno
// EEXIST when it does.
std::FILE* create_exclusive(const char* path) {
#ifdef _WIN32
  int fd = -1;
  const errno_t e =
      _sopen_s(&fd, path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_TEXT,
               _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (e != 0) {
    errno = e;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "a");
  if (file == nullptr) _close(fd);
  return file;
#else
  return std::fopen(path, "ax");
#endif
}

// How an attempt to create the CSV file with its first text went.
enum class Creation { created, exists, failed, unsupported };

// Creates `path` holding `text` in one step: the text goes to a private file
// beside it, which is then hard-linked into place. The link fails if `path`
// exists, so no other run can see the new file without its header, nor
// append to it before the header is there.
Creation create_with_text(const char* path, const std::string& text) {
  namespace fs = std::filesystem;
  std::random_device random;
  std::string scratch;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.new", random());
    scratch = std::string(path) + suffix;
    file = std::fopen(scratch.c_str(), "wx");
    if (file == nullptr && errno != EEXIST) return Creation::failed;
  }
  if (file == nullptr) return Creation::failed;
  std::error_code ignored;
  if (!write_in_one_append(file, text)) {
    fs::remove(scratch, ignored);
    return Creation::failed;
  }
  std::error_code linked;
  fs::create_hard_link(scratch, path, linked);
  fs::remove(scratch, ignored);
  if (!linked) return Creation::created;
  if (linked == std::errc::file_exists) return Creation::exists;
  return Creation::unsupported;
}

}  // namespace

double serial_date(LogTime time) { return time / 86400.0 + 25569.0; }

std::string csv_summary_text(bool with_header, LogTime last_time,
                             LogGeneration generation,
                             const CounterBlock& totals) {
  CounterBlock t = totals;
  if (generation == LogGeneration::early) {
    t.bytes_overwritten = 0;
    t.bytes_too_old = 0;
  }
  char line[256];
  const int size = std::snprintf(
      line, sizeof line,
      "%8.4f,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n",
      serial_date(last_time), as_signed(t.start_cmds), as_signed(t.fill_cmds),
      as_signed(t.end_cmds), as_signed(t.no_first), as_signed(t.no_second),
      as_signed(t.no_third), as_signed(t.bytes_requested),
      as_signed(t.bytes_transmitted), as_signed(t.bytes_overwritten),
      as_signed(t.bytes_too_old), as_signed(t.bytes_ended),
      as_signed(t.bytes_fopen_error), as_signed(t.bytes_pfh_error),
      as_signed(t.dir_requests), as_signed(t.dir_bytes_transmitted));
  std::string text = with_header ? csv_header : "";
  text.append(line, static_cast<std::size_t>(size));
  return text;
}

CsvOutcome write_csv_summary(const char* path, LogTime last_time,
                             LogGeneration generation,
                             const CounterBlock& totals) {
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    switch (create_with_text(path, csv_summary_text(true, last_time, generation, totals))) {
      case Creation::created:
        return CsvOutcome::written;
      case Creation::failed:
        return std::filesystem::exists(path, ignored) ? CsvOutcome::cannot_write
                                                      : CsvOutcome::cannot_open;
      case Creation::exists:
        break;
      case Creation::unsupported:
        // No hard links here (some network and FAT file systems): create
        // the file exclusively and write its text in one append.
        if (std::FILE* file = create_exclusive(path))
          return write_in_one_append(
                     file, csv_summary_text(true, last_time, generation, totals))
                     ? CsvOutcome::written
                     : CsvOutcome::cannot_write;
        if (errno != EEXIST) return CsvOutcome::cannot_open;
        break;
    }
  }
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return CsvOutcome::cannot_open;
  return write_in_one_append(file, csv_summary_text(false, last_time, generation, totals))
             ? CsvOutcome::written
             : CsvOutcome::cannot_write;
}

}  // namespace airtally
