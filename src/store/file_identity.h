// The file a path names, as the file system tells it apart, so that a
// reader of the archive knows when another file was put at its path
// while it was read, or the file was written over in place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "store/archive_connection.h"

namespace airtally::store {

// Another file put in a path's place (by rename, or removed and made
// again) is another, and a file written over in place has another size
// or time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // in nanoseconds since 1970

  // The same file, whatever was written to it.
  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` into `identity`; when there is none,
// the reason in the words of a missing archive ("cannot be opened: No
// such file or directory").
ArchiveError identity_of(const std::string& path, FileIdentity& identity);

}  // namespace airtally::store
