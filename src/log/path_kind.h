// What is at a path in the file system, looked at once: the one test that
// tells a regular file from a folder, a symbolic link, or a device, FIFO
// or socket, for logs, outputs and archives alike.
#pragma once

#include <string>

namespace airtally {

// The kinds of thing a path can lead to.
enum class PathKind {
  missing,      // nothing there, or a name on the way is missing or no folder
  unreachable,  // the path cannot be looked at
  regular,      // a regular file
  directory,    // a folder
  symlink,      // a symbolic link (seen only when links are not followed)
  special,      // a device, FIFO, socket or anything else
};

// What a path leads to.
struct PathInfo {
  PathKind kind = PathKind::missing;
  unsigned mode = 0;  // the permission bits (07777) of what is there
  int error = 0;      // missing or unreachable: the errno of the look
  // Whether something is there to be seen.
  bool found() const { return kind != PathKind::missing && kind != PathKind::unreachable; }
};

// What is at `path`: with `follow_links`, what its symbolic links lead to;
// without, a link itself.
PathInfo look_at_path(const std::string& path, bool follow_links);

}  // namespace airtally
