// Text written to files and streams, with the errno of a failure handed
// back as a value, and the names of the scratch files and folders that
// are written beside a path before they are put in its place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace airtally {

// Writes all of `text` to `stream`: 0, or the errno of the failure (EIO
// when the C library gave none).
int write_to_stream(std::FILE* stream, std::string_view text);

// Writes all of `text` to `stream` and flushes it: 0, or the errno.
int write_and_flush(std::FILE* stream, std::string_view text);

// Writes all of `text` to the open `file`, flushes it, gives it the
// permission bits `mode` when given (POSIX; Windows files have none to
// give) and closes it: 0, or the errno of the first step that failed.
int write_and_close(std::FILE* file, std::string_view text, std::optional<unsigned> mode = std::nullopt);

// How writing a file went.
struct FileWritten {
  int open_error = 0;   // the errno when the file could not be opened; nothing was written
  int write_error = 0;  // the errno when it was opened but not written, flushed and closed whole
  bool failed() const { return open_error != 0 || write_error != 0; }
};

// Opens `path` as std::fopen does with `how` ("wb", or "wbx" to create it
// only) and writes all of `text` to it by write_and_close.
FileWritten write_file(const std::string& path, const char* how, std::string_view text,
                       std::optional<unsigned> mode = std::nullopt);

// The name of a scratch file or folder for `target`: in the target's own
// folder, so that a rename puts it in place, and hidden: ".NAME.RANDOM.KIND",
// NAME the target's name, RANDOM sixteen hex digits from the clock and where
// this call's stack lies, so that it is unlikely to be taken; another
// `attempt` gives another name. A NAME that would make the scratch name
// longer than the folder allows is cut to its head and "~" and a hash of the
// whole name, so that every name the system takes has a scratch name too.
std::string scratch_name(const std::string& target, std::string_view kind, std::uint64_t attempt = 0);

// Whether `name`, a name in the target's folder, is exactly one that
// scratch_name gives for `target` and `kind`.
bool is_scratch_name(const std::string& target, std::string_view kind, std::string_view name);

// A lock that a run holds on its scratch for as long as it lives, so that a
// later run can tell a scratch that a killed run left from one still being
// written (POSIX: flock on a descriptor of its own; Windows holds none, as
// a file in use there cannot be removed).
class ScratchLock {
 public:
  ScratchLock() = default;
  ~ScratchLock() { release(); }
  ScratchLock(const ScratchLock&) = delete;
  ScratchLock& operator=(const ScratchLock&) = delete;

  // Takes the lock on the open file `fd` and keeps it on a duplicate, so
  // that closing `fd` leaves it held: 0, or the errno.
  int take(int fd);
  void release();

 private:
  int fd_ = -1;
};

// Creates the scratch file `path` exclusively, takes `lock` on it before a
// byte is written, then writes all of `text` as write_and_close does.
FileWritten write_scratch_file(const std::string& path, std::string_view text, std::optional<unsigned> mode,
                               ScratchLock& lock);

// The file inside a scratch folder that its run holds the lock on.
inline constexpr const char* scratch_lock_file = ".lock";

// Creates the lock file in the new scratch folder `folder` and takes `lock`
// on it: 0, or the errno. Once locked, the file holds a line (the run's
// process id), so that a locked-then-abandoned folder is told from one
// whose run is between creating the file and locking it.
int lock_scratch_folder(const std::string& folder, ScratchLock& lock);

// What a scratch is.
enum class ScratchShape { file, folder };

// Removes the scratches of `kind` for `target` that killed runs left: a
// file or folder (never a link) whose name is exactly scratch_name's for
// the target and whose lock no run holds. One with nothing written yet is
// left alone for a quarter of an hour, as its run may be about to lock it.
// Anything else is never touched; failures are ignored. POSIX only.
void clear_dead_scratches(const std::string& target, std::string_view kind, ScratchShape shape);

}  // namespace airtally
