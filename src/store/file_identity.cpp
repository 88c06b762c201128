/*
 * Fills an identity from a single stat call, which follows symbolic links, so a link gives its
 * target's identity.
 */
#include "store/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace airtally::store {

ArchiveError identity_of(const std::string& path, FileIdentity& identity) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return {"cannot be opened: " + std::string(std::strerror(errno))};
  // Set only once stat has succeeded, so on failure the caller's `identity` keeps its old value.
  identity = {seen.st_dev, seen.st_ino, seen.st_size,
              static_cast<std::int64_t>(seen.st_mtim.tv_sec) * 1000000000 + seen.st_mtim.tv_nsec};
  return {};
}

}  // namespace airtally::store
