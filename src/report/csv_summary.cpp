#include "report/csv_summary.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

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

}  // namespace

void add_counters(const CounterBlock& b, CounterBlock& t) {
  t.fill_cmds += b.fill_cmds;
  t.start_cmds += b.start_cmds;
  t.end_cmds += b.end_cmds;
  t.no_first += b.no_first;
  t.no_second += b.no_second;
  t.no_third += b.no_third;
  t.bytes_requested += b.bytes_requested;
  t.bytes_overwritten += b.bytes_overwritten;
  t.bytes_too_old += b.bytes_too_old;
  t.bytes_pfh_error += b.bytes_pfh_error;
  t.bytes_fopen_error += b.bytes_fopen_error;
  t.bytes_ended += b.bytes_ended;
  t.bytes_transmitted += b.bytes_transmitted;
  t.dir_requests += b.dir_requests;
  t.dir_bytes_transmitted += b.dir_bytes_transmitted;
}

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
  bool created = true;
  std::FILE* file = create_exclusive(path);
  if (file == nullptr && errno == EEXIST) {
    created = false;
    file = std::fopen(path, "a");
  }
  if (file == nullptr) return CsvOutcome::cannot_open;

  // A buffer larger than the text makes its one flush a single append.
  char buffer[4096];
  const std::string text =
      csv_summary_text(created, last_time, generation, totals);
  bool ok = text.size() < sizeof buffer &&
            std::setvbuf(file, buffer, _IOFBF, sizeof buffer) == 0;
  ok = ok && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok ? CsvOutcome::written : CsvOutcome::cannot_write;
}

}  // namespace airtally
