#include "text/file_writer.h"

#include "text/decimal.h"

#include <cerrno>
#include <chrono>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace airtally {
namespace {

// The errno just set, or EIO when the C library set none.
int last_error() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

int write_to_stream(std::FILE* stream, std::string_view text) {
  errno = 0;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? 0 : last_error();
}

int write_and_flush(std::FILE* stream, std::string_view text) {
  if (const int error = write_to_stream(stream, text); error != 0) return error;
  return std::fflush(stream) == 0 ? 0 : last_error();
}

int write_and_close(std::FILE* file, std::string_view text, std::optional<unsigned> mode) {
  int error = write_and_flush(file, text);
#ifndef _WIN32
  errno = 0;
  if (error == 0 && mode && fchmod(fileno(file), static_cast<mode_t>(*mode)) != 0) error = last_error();
#else
  (void)mode;
#endif
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = last_error();
  return error;
}

FileWritten write_file(const std::string& path, const char* how, std::string_view text, std::optional<unsigned> mode) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), how);
  if (file == nullptr) return {last_error(), 0};
  return {0, write_and_close(file, text, mode)};
}

std::string scratch_name(const std::string& base, std::string_view kind, std::uint64_t attempt) {
  const char here = 0;
  const std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             reinterpret_cast<std::uintptr_t>(&here);
  std::string name = base;
  name += '.';
  name += hex_text(seed * 0x9E3779B97F4A7C15ULL + attempt);
  name += '.';
  name += kind;
  return name;
}

}  // namespace airtally
