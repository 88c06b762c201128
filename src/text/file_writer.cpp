#include "text/file_writer.h"

#include "text/decimal.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace airtally {
namespace {

// The errno just set, or EIO when the C library set none.
int last_error() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

int write_to_stream(std::FILE* stream, std::string_view text) {
  errno = 0;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() ? 0 : last_error();
}

int write_and_flush(std::FILE* stream, std::string_view text) {
  if (const int error = write_to_stream(stream, text); error != 0) return error;
  return std::fflush(stream) == 0 ? 0 : last_error();
}

int write_and_close(std::FILE* file, std::string_view text, std::optional<unsigned> mode) {
  int error = write_and_flush(file, text);
#ifndef _WIN32
  errno = 0;
  if (error == 0 && mode && fchmod(fileno(file), static_cast<mode_t>(*mode)) != 0) error = last_error();
#else
  (void)mode;
#endif
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = last_error();
  return error;
}

FileWritten write_file(const std::string& path, const char* how, std::string_view text, std::optional<unsigned> mode) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), how);
  if (file == nullptr) return {last_error(), 0};
  return {0, write_and_close(file, text, mode)};
}

namespace {

constexpr std::size_t random_digits = 16;
constexpr std::size_t hash_digits = 8;

// Where the target's own name begins: after its folder's last separator.
std::size_t name_start(const std::string& target) {
#ifdef _WIN32
  const std::size_t separator = target.find_last_of("/\\");
#else
  const std::size_t separator = target.rfind('/');
#endif
  return separator == std::string::npos ? 0 : separator + 1;
}

// The longest name that `folder` ("" for the current one) takes.
std::size_t longest_name(const std::string& folder) {
#ifndef _WIN32
  const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (most > 0) return static_cast<std::size_t>(most);
#else
  (void)folder;
#endif
  return 255;
}

// FNV-1a over the name: the hash that tells shortened names apart.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return hash;
}

// What every scratch name of a target and kind begins with: the target's
// folder and ".NAME.", NAME shortened where the whole would be too long.
struct ScratchStem {
  std::string folder;  // with its separator; empty for the current folder
  std::string head;    // ".NAME."
};

ScratchStem scratch_stem(const std::string& target, std::string_view kind) {
  const std::size_t start = name_start(target);
  ScratchStem stem{target.substr(0, start), "."};
  const std::string_view name = std::string_view(target).substr(start);
  const std::size_t fixed = 1 + 1 + random_digits + 1 + kind.size();
  const std::size_t most = longest_name(stem.folder);
  if (name.size() + fixed <= most) {
    stem.head += name;
  } else {
    std::size_t keep = most > fixed + 1 + hash_digits ? most - fixed - 1 - hash_digits : 0;
    // The head keeps its last UTF-8 character whole.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    stem.head += name.substr(0, keep);
    stem.head += '~';
    char hash[hash_digits];
    stem.head.append(hash, put_hex_digits(hash, name_hash(name), hash_digits));
  }
  stem.head += '.';
  return stem;
}

bool matches_stem(const ScratchStem& stem, std::string_view kind, std::string_view name) {
  if (name.size() != stem.head.size() + random_digits + 1 + kind.size() || !name.starts_with(stem.head)) return false;
  const std::string_view random = name.substr(stem.head.size(), random_digits);
  for (char c : random)
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  return name[stem.head.size() + random_digits] == '.' && name.ends_with(kind);
}

#ifndef _WIN32

// Whether a scratch with nothing written yet has waited so long that its
// run cannot be between making and locking it any more.
bool long_abandoned(const struct stat& seen) {
  constexpr std::time_t grace_seconds = 15 * 60;
  return std::time(nullptr) - seen.st_mtime >= grace_seconds;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the scratch at `path` when the run that made it is gone: its lock
// (the file itself, or the folder's lock file) can be taken, and its run
// had locked it (something is written) or left it long ago.
void clear_if_dead(const std::string& path, ScratchShape shape) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) return;
  if (shape == ScratchShape::file ? !S_ISREG(seen.st_mode) : !S_ISDIR(seen.st_mode)) return;
  const std::string lock_path = shape == ScratchShape::file ? path : path + "/" + scratch_lock_file;
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  std::error_code ignored;
  if (fd < 0) {
    // A folder without its lock file: its run is between making the
    // folder and the file, or putting it in place, or was killed there.
    if (shape == ScratchShape::folder && errno == ENOENT && long_abandoned(seen))
      std::filesystem::remove_all(path, ignored);
    return;
  }
  struct stat locked {};
  const bool dead = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
                    (locked.st_size > 0 || long_abandoned(locked));
  struct stat now {};
  if (dead && ::lstat(path.c_str(), &now) == 0 && same_file(now, seen)) {
    // Removed while the lock is held, so that no other run takes it meanwhile.
    if (shape == ScratchShape::file)
      ::unlink(path.c_str());
    else
      std::filesystem::remove_all(path, ignored);
  }
  ::close(fd);
}

#endif

}  // namespace

std::string scratch_name(const std::string& target, std::string_view kind, std::uint64_t attempt) {
  const char here = 0;
  const std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             reinterpret_cast<std::uintptr_t>(&here);
  const ScratchStem stem = scratch_stem(target, kind);
  std::string name = stem.folder + stem.head;
  name += hex_text(seed * 0x9E3779B97F4A7C15ULL + attempt);
  name += '.';
  name += kind;
  return name;
}

bool is_scratch_name(const std::string& target, std::string_view kind, std::string_view name) {
  return matches_stem(scratch_stem(target, kind), kind, name);
}

#ifndef _WIN32

int ScratchLock::take(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return last_error();
  while (::flock(copy, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = last_error();
    ::close(copy);
    return error;
  }
  release();
  fd_ = copy;
  return 0;
}

void ScratchLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileWritten write_scratch_file(const std::string& path, std::string_view text, std::optional<unsigned> mode,
                               ScratchLock& lock) {
  errno = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return {last_error(), 0};
  // Where the system has no locks the scratch goes unlocked: no other run
  // can take a lock on it either, and so none removes it.
  (void)lock.take(fd);
  errno = 0;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = last_error();
    ::close(fd);
    return {0, error};
  }
  return {0, write_and_close(file, text, mode)};
}

int lock_scratch_folder(const std::string& folder, ScratchLock& lock) {
  const std::string path = folder + "/" + scratch_lock_file;
  errno = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  int error = 0;
  if (lock.take(fd) == 0) {
    const std::string line = std::to_string(::getpid()) + "\n";
    errno = 0;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) error = last_error();
  }
  ::close(fd);
  return error;
}

void clear_dead_scratches(const std::string& target, std::string_view kind, ScratchShape shape) {
  const ScratchStem stem = scratch_stem(target, kind);
  DIR* listing = ::opendir(stem.folder.empty() ? "." : stem.folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(listing))
    if (matches_stem(stem, kind, entry->d_name)) found.push_back(stem.folder + entry->d_name);
  ::closedir(listing);
  for (const std::string& path : found) clear_if_dead(path, shape);
}

#else

int ScratchLock::take(int) {
  return 0;
}

void ScratchLock::release() {
  fd_ = -1;
}

FileWritten write_scratch_file(const std::string& path, std::string_view text, std::optional<unsigned> mode,
                               ScratchLock&) {
  return write_file(path, "wb", text, mode);
}

int lock_scratch_folder(const std::string&, ScratchLock&) {
  return 0;
}

void clear_dead_scratches(const std::string&, std::string_view, ScratchShape) {}

#endif

}  // namespace airtally
