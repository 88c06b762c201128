#include "text/output_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "log/path_kind.h"
#include "text/decimal.h"
#include "text/file_writer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace airtally {
namespace {

namespace fs = std::filesystem;

// Whether `file` is a regular file (not a link) whose text begins with `text`.
bool is_marker(const fs::path& file, std::string_view text) {
  if (look_at_path(file.string(), false).kind != PathKind::regular) return false;
  std::FILE* in = std::fopen(file.string().c_str(), "rb");
  if (in == nullptr) return false;
  std::string head(text.size(), '\0');
  const bool read = std::fread(head.data(), 1, head.size(), in) == head.size();
  std::fclose(in);
  return read && head == text;
}

// `path` as an absolute path without "." or ".." or a trailing separator:
// the folders above its last name resolved as the system resolves them (a
// link among them followed before a ".." after it), the last name kept, so
// that a link there is followed one hop at a time.
fs::path plain_path(const fs::path& path) {
  std::error_code error;
  fs::path plain = fs::absolute(path, error);
  if (!plain.has_filename() && plain.has_parent_path() && plain != plain.root_path()) plain = plain.parent_path();
  const fs::path name = plain.filename();
  if (name.empty() || name == "." || name == "..") {
    const fs::path resolved = fs::weakly_canonical(plain, error);
    return error ? plain.lexically_normal() : resolved;
  }
  const fs::path parent = fs::weakly_canonical(plain.parent_path(), error);
  return (error ? plain.parent_path().lexically_normal() : parent) / name;
}

// A name beside `folder` that nothing holds yet: ".NAME.RANDOM.KIND".
fs::path beside(const fs::path& folder, const char* kind) {
  return scratch_name(folder.string(), kind);
}

// Swaps the two folders' names in one step where the system can; false
// when it cannot, with nothing changed.
bool exchange(const fs::path& a, const fs::path& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  return false;
#endif
}

}  // namespace

FolderTarget find_output_folder(const std::string& path, std::string_view marker, std::string_view marker_text) {
  FolderTarget target;
  const LinkChainEnd end = follow_links(plain_path(path), plain_path);
  if (end.broken != 0 || end.what.kind == PathKind::unreachable) {
    target.error = {OutputFault::unreachable, end.broken != 0 ? end.broken : end.what.error};
    return target;
  }
  if (end.what.kind != PathKind::missing) {
    target.exists = true;
    target.foreign = end.what.kind != PathKind::directory || !is_marker(end.file / marker, marker_text);
  }
  target.folder = end.file.string();
  return target;
}

ScratchFolder::ScratchFolder(const FolderTarget& target) : target_(target) {
  clear_dead_scratches(target.folder, "new", ScratchShape::folder);
  const fs::path scratch = beside(target.folder, "new");
  std::error_code error;
  if (!fs::create_directory(scratch, error) || error) {
    error_ = {OutputFault::cannot_write, error ? error.value() : EEXIST};
    return;
  }
  // Locked for this run's life, so that no other run takes it for one that
  // a killed run left.
  if (const int locked = lock_scratch_folder(scratch.string(), lock_); locked != 0) {
    fs::remove_all(scratch, error);
    error_ = {OutputFault::cannot_write, locked};
    return;
  }
  scratch_ = scratch.string();
#ifndef _WIN32
  if (target.exists) {
    if (const PathInfo info = look_at_path(target.folder, true); info.found()) mode_ = static_cast<int>(info.mode);
  }
#endif
}

ScratchFolder::~ScratchFolder() {
  if (committed_ || scratch_.empty()) return;
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

OutputError ScratchFolder::write_file(const std::string& name, std::string_view text) {
  if (scratch_.empty()) return error_;
  // A plain, visible name: nothing written outside the folder or hidden in it.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.')
    return {OutputFault::cannot_open, EINVAL};
  return write_plain_file((fs::path(scratch_) / name).string(), text);
}

OutputError ScratchFolder::commit(std::string_view marker, std::string_view marker_text) {
  if (scratch_.empty()) return error_;
  if (OutputError e = write_plain_file((fs::path(scratch_) / std::string(marker)).string(), marker_text); e.failed())
    return e;
  // The site goes in place without the lock file; the lock itself is held
  // on until this run is done with the folder.
  std::error_code error;
  fs::remove(fs::path(scratch_) / scratch_lock_file, error);
#ifndef _WIN32
  // The new folder keeps the permission bits of the one it replaces, given
  // once it is written, so that a folder without write permission for its
  // owner is replaced as well.
  if (mode_ >= 0) ::chmod(scratch_.c_str(), static_cast<mode_t>(mode_));
#endif
  error.clear();
  if (!target_.exists) {
    fs::rename(scratch_, target_.folder, error);
    if (!error) {
      committed_ = true;
      return {};
    }
    // Another run put its site there meanwhile: this one replaces it, as
    // it would had it been there from the start; anything else stays.
    const bool raced = error == std::errc::directory_not_empty || error == std::errc::file_exists;
    if (!raced || !is_marker(fs::path(target_.folder) / marker, marker_text))
      return {OutputFault::cannot_write, error.value()};
    error.clear();
  }
  if (exchange(scratch_, target_.folder)) {
    committed_ = true;
    fs::remove_all(scratch_, error);  // now the old folder
    return {};
  }
  // Two renames: for a moment the path holds nothing, never half a folder.
  const fs::path old = beside(target_.folder, "old");
  fs::rename(target_.folder, old, error);
  if (error) return {OutputFault::cannot_write, error.value()};
  fs::rename(scratch_, target_.folder, error);
  if (error) {
    std::error_code ignored;
    fs::rename(old, target_.folder, ignored);
    return {OutputFault::cannot_write, error.value()};
  }
  committed_ = true;
  fs::remove_all(old, error);
  return {};
}

}  // namespace airtally
