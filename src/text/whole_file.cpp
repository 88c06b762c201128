#include "text/whole_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "text/file_writer.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace airtally {
namespace {

// Writes `text` to a new scratch file beside `path`, locked by `lock` for
// as long as this run needs it, with the permission bits `mode` when given,
// and returns its name; nothing, with `error` set, when it could not be
// written whole. Scratch files of this path that killed runs left are
// cleared first. The name is unlikely to be taken; the exclusive create
// settles any clash, and the next name is tried.
std::optional<std::string> write_scratch(const std::string& path, std::string_view text, std::optional<unsigned> mode,
                                         ScratchLock& lock, int& error) {
  clear_dead_scratches(path, "new", ScratchShape::file);
  for (std::uint64_t attempt = 0; attempt < 16; ++attempt) {
    std::string name = scratch_name(path, "new", attempt);
    const FileWritten written = write_scratch_file(name, text, mode, lock);
    if (written.open_error == EEXIST) continue;
    if (!written.failed()) return name;
    error = written.open_error;
    if (written.open_error == 0) {
      error = written.write_error;
      std::remove(name.c_str());
    }
    return std::nullopt;
  }
  error = EEXIST;
  return std::nullopt;
}

}  // namespace

WholeFile create_whole_file(const std::string& path, std::string_view text, int& error) {
  ScratchLock lock;
  const std::optional<std::string> scratch = write_scratch(path, text, std::nullopt, lock, error);
  if (!scratch) return WholeFile::failed;
  std::error_code linked, ignored;
  std::filesystem::create_hard_link(*scratch, path, linked);
  std::filesystem::remove(*scratch, ignored);
  if (!linked) return WholeFile::written;
  if (linked == std::errc::file_exists) return WholeFile::exists;
  return WholeFile::unsupported;
}

WholeFile replace_whole_file(const std::string& path, std::string_view text, std::optional<unsigned> mode, int& error) {
  ScratchLock lock;
  const std::optional<std::string> scratch = write_scratch(path, text, mode, lock, error);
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
