#include "text/whole_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "text/decimal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace airtally {
namespace {

// Exclusive creation; the Windows C library has no "x", and there the
// scratch name alone keeps writers apart.
#ifdef _WIN32
constexpr const char* create_mode = "wb";
#else
constexpr const char* create_mode = "wbx";
#endif

// Writes `text` to a new scratch file beside `path`, with the permission
// bits `mode` when given, and returns its name; nothing, with `error` set,
// when it could not be written whole. The name is unlikely to be taken
// (the clock, and where this call's stack lies); the exclusive create
// settles any clash, and the next name is tried.
std::optional<std::string> write_scratch(const std::string& path, std::string_view text,
                                         std::optional<unsigned> mode, int& error) {
  const char here = 0;
  const std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&here);
  std::string name;
  std::FILE* file = nullptr;
  for (std::uint64_t attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
    name = path + "." + hex_text(seed * 0x9E3779B97F4A7C15ULL + attempt) + ".new";
    errno = 0;
    file = std::fopen(name.c_str(), create_mode);
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) {
    error = errno != 0 ? errno : EEXIST;
    return std::nullopt;
  }
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
#ifndef _WIN32
  if (mode) written = written && fchmod(fileno(file), static_cast<mode_t>(*mode)) == 0;
#else
  (void)mode;  // Windows files have no permission bits to keep
#endif
  if (std::fclose(file) == 0 && written) return name;
  error = errno != 0 ? errno : EIO;
  std::remove(name.c_str());
  return std::nullopt;
}

}  // namespace

WholeFile create_whole_file(const std::string& path, std::string_view text, int& error) {
  const std::optional<std::string> scratch = write_scratch(path, text, std::nullopt, error);
  if (!scratch) return WholeFile::failed;
  std::error_code linked, ignored;
  std::filesystem::create_hard_link(*scratch, path, linked);
  std::filesystem::remove(*scratch, ignored);
  if (!linked) return WholeFile::written;
  if (linked == std::errc::file_exists) return WholeFile::exists;
  return WholeFile::unsupported;
}

WholeFile replace_whole_file(const std::string& path, std::string_view text, std::optional<unsigned> mode,
                             int& error) {
  const std::optional<std::string> scratch = write_scratch(path, text, mode, error);
  if (!scratch) return WholeFile::failed;
#ifdef _WIN32
  // One step that replaces the file, where rename refuses an existing one.
  if (MoveFileExA(scratch->c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return WholeFile::written;
  error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
  if (std::rename(scratch->c_str(), path.c_str()) == 0) return WholeFile::written;
  error = errno;
#endif
  std::remove(scratch->c_str());
  return WholeFile::failed;
}

}  // namespace airtally
