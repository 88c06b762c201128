/*
 * Looks at a path once through std::filesystem and turns the file type and error code into a
 * PathInfo.
 */
#include "log/path_kind.h"

#include <filesystem>
#include <system_error>

namespace airtally {

PathInfo look_at_path(const std::string& path, bool follow_links) {
  namespace fs = std::filesystem;
  // Passing an error_code makes a failed look come back as a status type instead of an exception.
  std::error_code error;
  const fs::file_status status = follow_links ? fs::status(path, error) : fs::symlink_status(path, error);
  PathInfo info;
  switch (status.type()) {
    // The kind stays at its default, missing.
    case fs::file_type::not_found:  // ENOENT or ENOTDIR
      info.error = error.value();
      return info;
    case fs::file_type::none:
      info.kind = PathKind::unreachable;
      info.error = error.value();
      return info;
    case fs::file_type::regular:
      info.kind = PathKind::regular;
      break;
    case fs::file_type::directory:
      info.kind = PathKind::directory;
      break;
    case fs::file_type::symlink:
      info.kind = PathKind::symlink;
      break;
    default:
      info.kind = PathKind::special;
      break;
  }
  // Reached only when something was found; the early returns leave mode 0.
  info.mode = static_cast<unsigned>(status.permissions() & fs::perms::mask);
  return info;
}

}  // namespace airtally
