// Following logs: the wait for a change, a folder's files and a file read
// as it grows. POSIX only; the Windows build follows nothing.
#include "kxtool/follow.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace airtally::kxtool {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

FileState file_state(const std::string& path, bool follow_links) {
  struct stat st {};
  FileState state;
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return state;
  state.found = true;
  state.regular = S_ISREG(st.st_mode);
  state.device = static_cast<std::uint64_t>(st.st_dev);
  state.inode = static_cast<std::uint64_t>(st.st_ino);
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified_ns = nanoseconds(st.st_mtim);
  state.changed_ns = nanoseconds(st.st_ctim);
  return state;
}

ChangeWatch::ChangeWatch(const StopSignals& stop) : stop_(stop) {
#ifdef __linux__
  const char* poll = std::getenv("KXTOOL_FOLLOW_POLL");
  if (poll == nullptr || *poll == '\0') inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
}

ChangeWatch::~ChangeWatch() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

void ChangeWatch::watch([[maybe_unused]] const std::string& path) {
#ifdef __linux__
  if (inotify_fd_ < 0) return;
  const std::uint32_t mask =
      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF;
  // Unwatched when it cannot be (gone, too many watches): the look after
  // each wait still sees it change.
  ::inotify_add_watch(inotify_fd_, path.c_str(), mask);
#endif
}

void ChangeWatch::wait() {
  if (stop_.requested()) return;
  std::array<pollfd, 2> fds{};
  fds[0] = {stop_.wake_fd(), POLLIN, 0};
  fds[1] = {inotify_fd_, POLLIN, 0};
  const nfds_t count = inotify_fd_ >= 0 ? 2 : 1;
  ::poll(fds.data(), count, polling() ? poll_ms : inotify_ms);
  // The events only wake the wait: what changed is looked at by the caller.
  if (inotify_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
    alignas(8) std::array<char, 4096> events;
    while (::read(inotify_fd_, events.data(), events.size()) > 0) {
    }
  }
}

std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FolderListing list_folder(const std::string& folder) {
  FolderListing listing;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return listing;
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Looked at without following links: a link, even to a log, leads out
    // of the folder.
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISREG(st.st_mode))
      listing.files.push_back(prefix + name);
    else
      listing.left_out.emplace_back(prefix + name, S_ISLNK(st.st_mode)   ? "a link"
                                                   : S_ISDIR(st.st_mode) ? "a folder"
                                                                         : "a special file");
  }
  ::closedir(dir);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.left_out.begin(), listing.left_out.end());
  return listing;
}

std::vector<std::string> folder_files(const std::string& folder) {
  return list_folder(folder).files;
}

GrowingFile::GrowingFile(std::string path, ChangeWatch& watch, const StopSignals& stop,
                         std::function<void()> before_wait)
    : path_(std::move(path)), watch_(watch), stop_(stop), before_wait_(std::move(before_wait)) {}

GrowingFile::~GrowingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool GrowingFile::open() {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_number_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    error_number_ = EISDIR;
    return false;
  }
  return true;
}

GrowingFile::End GrowingFile::changed() const {
  struct stat open_file {};
  if (::fstat(fd_, &open_file) == 0 && static_cast<std::uint64_t>(open_file.st_size) < position_) return End::truncated;
  // Replaced only once another file is there under the name: a log
  // removed and not yet made again is waited for.
  const FileState named = file_state(path_, true);
  if (named.found && (named.device != static_cast<std::uint64_t>(open_file.st_dev) ||
                      named.inode != static_cast<std::uint64_t>(open_file.st_ino)))
    return End::replaced;
  return End::open;
}

std::size_t GrowingFile::read_now(std::uint8_t* dest, std::size_t size) {
  if (end_ != End::open || stop_.requested()) return 0;
  ssize_t got = 0;
  do {
    got = ::read(fd_, dest, size);
  } while (got < 0 && errno == EINTR);
  // A failed read is left to read(), which the reader calls next.
  if (got <= 0) return 0;
  position_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

std::size_t GrowingFile::read(std::uint8_t* dest, std::size_t size) {
  while (end_ == End::open) {
    if (stop_.requested()) {
      end_ = End::stopped;
      break;
    }
    const ssize_t got = ::read(fd_, dest, size);
    if (got > 0) {
      position_ += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_number_ = errno;
      end_ = End::failed;
      break;
    }
    // Every byte there read: the file has changed under its name, or its
    // next bytes are waited for.
    if ((end_ = changed()) != End::open) break;
    if (before_wait_) before_wait_();
    watch_.wait();
  }
  return 0;
}

}  // namespace airtally::kxtool
#endif
