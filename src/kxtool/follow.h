// Following logs as they grow (import --follow, dump --follow), ended by
// the stop signals (text/stop_signals.h) after the work in hand: the wait
// for a change (inotify where the system has it, else a look every half
// second), the regular files of a folder, and a log file read as it grows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "text/stop_signals.h"

namespace airtally::kxtool {

// The Windows build follows nothing: its commands say so.
#ifndef _WIN32

// What a path holds, as far as a follow tells a change in it: a file that
// grew, was written, or was replaced by another.
struct FileState {
  bool found = false;
  bool regular = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;

  bool operator==(const FileState&) const = default;
};

// The state of `path`: with `follow_links`, of what its links lead to;
// without, of a link itself (never regular).
FileState file_state(const std::string& path, bool follow_links);

// Waits for a change in the files and folders watched: through inotify,
// unless the environment sets KXTOOL_FOLLOW_POLL (for the tests of the
// other way) or inotify cannot be had; then by the clock alone, the caller
// looking at every file after each wait.
class ChangeWatch {
 public:
  // Half a second when polling; with inotify a look at least every second
  // all the same, for a change that inotify does not report (a log that
  // appears where no folder is watched).
  static constexpr int poll_ms = 500;
  static constexpr int inotify_ms = 1000;

  explicit ChangeWatch(const StopSignals& stop);
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  ~ChangeWatch();

  // Watches the file or folder at `path` (a folder for the files made or
  // moved into it); one that cannot be watched is left to the look after
  // each wait.
  void watch(const std::string& path);
  // Returns once something watched may have changed, after the period at
  // the latest, and at once when a stop is requested.
  void wait();
  bool polling() const { return inotify_fd_ < 0; }

 private:
  const StopSignals& stop_;
  int inotify_fd_ = -1;
};

// What is directly in a folder, as paths in it, sorted by name: its
// regular files, and what a follow or an import of the folder leaves out
// (links, to anywhere, folders and special files), each with its kind.
struct FolderListing {
  std::vector<std::string> files;
  std::vector<std::pair<std::string, const char*>> left_out;  // path, "a link", "a folder" or "a special file"
};
FolderListing list_folder(const std::string& folder);

// The regular files directly in `folder`, as list_folder gives them.
std::vector<std::string> folder_files(const std::string& folder);

// The folder that holds `path`.
std::string parent_folder(const std::string& path);

// A log file read as it grows, for a walk that follows it: a read gives
// the bytes there are, and when there are none yet, calls `before_wait`
// (which writes out what the reader made of the bytes so far) and waits
// for more. It gives none, ending the walk, when a stop is requested, or
// when the file is truncated below what was read or another file replaces
// it under its name, which end() then says.
class GrowingFile final : public ByteSource {
 public:
  enum class End { open, stopped, truncated, replaced, failed };
  GrowingFile(std::string path, ChangeWatch& watch, const StopSignals& stop, std::function<void()> before_wait);
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  ~GrowingFile() override;

  // Opens the file; false with the errno in error_number() when it cannot
  // be opened (a folder is refused).
  bool open();
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  std::size_t read_now(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return end_ == End::failed; }
  bool may_grow() const override { return true; }
  int error_number() const { return error_number_; }
  End end() const { return end_; }

 private:
  // Why the file ended under the reader, when it did (none: open).
  End changed() const;

  std::string path_;
  ChangeWatch& watch_;
  const StopSignals& stop_;
  std::function<void()> before_wait_;
  int fd_ = -1;
  std::uint64_t position_ = 0;
  End end_ = End::open;
  int error_number_ = 0;
};
#endif

}  // namespace airtally::kxtool
