#include "text/output_path.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "log/path_kind.h"
#include "text/file_writer.h"
#include "text/whole_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace airtally {
namespace {

// The refusal of a path, for `fault` with `error_number`.
OutputTarget refused(OutputFault fault, int error_number) {
  OutputTarget target;
  target.error = {fault, error_number};
  return target;
}

// A target written by `way` at `file`.
OutputTarget written_by(OutputWay way, std::string file) {
  OutputTarget target;
  target.way = way;
  target.file = std::move(file);
  return target;
}

#ifndef _WIN32

// Opens `file` (a device, FIFO or socket) for writing, as a shell's `>`
// does but without creating it, and writes all of `text` to it.
OutputError write_in_place(const std::string& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {OutputFault::cannot_open, errno};
  OutputError result;
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      result = {OutputFault::cannot_write, wrote < 0 ? errno : EIO};
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::close(fd) != 0 && !result.failed() && errno != EINTR) result = {OutputFault::cannot_write, errno};
  return result;
}

}  // namespace

OutputTarget find_output_target(const std::string& path) {
  const LinkChainEnd end = follow_links(path);
  if (end.broken != 0) return refused(OutputFault::unreachable, end.broken);
  switch (end.what.kind) {
    case PathKind::missing:
      // Nothing there (perhaps the end of a dangling link): made whole. A
      // missing folder on the way shows when the scratch file is made; a
      // file taken for a folder on the way cannot be looked past.
      if (end.what.error == ENOENT) return written_by(OutputWay::whole_file, end.file.string());
      return refused(OutputFault::unreachable, end.what.error);
    case PathKind::unreachable:
    case PathKind::symlink:  // not reached: the chain ends where no link is
      return refused(OutputFault::unreachable, end.what.error);
    case PathKind::directory:
      return refused(OutputFault::is_directory, EISDIR);
    case PathKind::special:
      return written_by(OutputWay::in_place, end.file.string());
    case PathKind::regular:
      break;
  }
  OutputTarget target = written_by(OutputWay::whole_file, end.file.string());
  target.keep_mode = true;
  target.mode = end.what.mode & 0777;
  return target;
}

#else

// Opens `file` (a device such as NUL) for writing and writes all of `text`.
OutputError write_in_place(const std::string& file, std::string_view text) {
  return write_plain_file(file, text);
}

}  // namespace

// Windows: no links or FIFOs to follow; folders are refused, devices
// written in place, and files replaced whole.
OutputTarget find_output_target(const std::string& path) {
  const PathKind kind = look_at_path(path, true).kind;
  if (kind == PathKind::directory) return refused(OutputFault::is_directory, EISDIR);
  if (kind == PathKind::special) return written_by(OutputWay::in_place, path);
  return written_by(OutputWay::whole_file, path);
}

#endif

LinkChainEnd follow_links(std::filesystem::path file, LinkTidy tidy, int most) {
  for (int followed = 0;; ++followed) {
    LinkChainEnd end{file, look_at_path(file.string(), false), 0};
    if (end.what.kind != PathKind::symlink) return end;
    if (followed == most) {
      end.broken = ELOOP;
      return end;
    }
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(file, error);
    if (error) {
      end.broken = error.value();
      return end;
    }
    file = next.is_absolute() ? next : file.parent_path() / next;
    if (tidy != nullptr) file = tidy(file);
  }
}

OutputError write_plain_file(const std::string& file, std::string_view text) {
  const FileWritten written = write_file(file, "wb", text);
  if (written.open_error != 0) return {OutputFault::cannot_open, written.open_error};
  if (written.write_error != 0) return {OutputFault::cannot_write, written.write_error};
  return {};
}

OutputError write_output_file(const std::string& path, std::string_view text) {
  const OutputTarget target = find_output_target(path);
  switch (target.way) {
    case OutputWay::refused:
      return target.error;
    case OutputWay::in_place:
      return write_in_place(target.file, text);
    case OutputWay::whole_file:
      break;
  }
  int error = 0;
  const std::optional<unsigned> mode = target.keep_mode ? std::optional<unsigned>(target.mode) : std::nullopt;
  if (replace_whole_file(target.file, text, mode, error) != WholeFile::written)
    return {OutputFault::cannot_write, error != 0 ? error : EIO};
  return {};
}

}  // namespace airtally
