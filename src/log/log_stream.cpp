#include "log/log_stream.h"

#include <algorithm>
#include <cerrno>

namespace airtally {

std::size_t FileSource::read(std::uint8_t* dest, std::size_t size) {
  errno = 0;
  std::size_t got = std::fread(dest, 1, size, file_);
  if (got < size && std::ferror(file_)) {
    failed_ = true;
    error_number_ = errno;
  }
  return got;
}

std::size_t LimitSource::read(std::uint8_t* dest, std::size_t size) {
  const std::size_t got = source_.read(dest, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
  left_ -= got;
  return got;
}

std::size_t MemorySource::read(std::uint8_t* dest, std::size_t size) {
  std::size_t got = std::min(size, bytes_.size());
  if (got > 0) std::memcpy(dest, bytes_.data(), got);
  bytes_ = bytes_.subspan(got);
  return got;
}

PrefixSource::PrefixSource(ByteSource& source) : source_(source) {
  size_ = source_.read(prefix_.data(), prefix_.size());
  source_finished_ = size_ < prefix_.size() && (size_ == 0 || !source_.may_grow());
}

std::size_t PrefixSource::read(std::uint8_t* dest, std::size_t size) {
  const std::size_t kept = std::min(size, size_ - given_);
  if (kept > 0) std::memcpy(dest, prefix_.data() + given_, kept);
  given_ += kept;
  // A source that fell short is finished: it is not read again. One that
  // may grow is not waited on while the prefix still gives bytes.
  if (kept == size || source_finished_ || (kept > 0 && source_.may_grow())) return kept;
  return kept + source_.read(dest + kept, size - kept);
}

std::size_t PrefixSource::read_now(std::uint8_t* dest, std::size_t size) {
  const std::size_t kept = std::min(size, size_ - given_);
  if (kept > 0) std::memcpy(dest, prefix_.data() + given_, kept);
  given_ += kept;
  if (kept == size || source_finished_) return kept;
  return kept + source_.read_now(dest + kept, size - kept);
}

// Fetches the next chunk; false when the source has nothing more. A source
// that fails sets the error indicator only once its good bytes are used up.
bool LogStream::refill() {
  chunk_start_ += end_;
  pos_ = 0;
  end_ = 0;
  if (source_finished_) return false;
  end_ = source_.read(chunk_.data(), chunk_.size());
  if (end_ < chunk_.size() && (end_ == 0 || !grows_)) source_finished_ = true;
  return end_ > 0;
}

// Moves the bytes not yet consumed to the chunk's front and reads after them
// until `size` are there or the source is finished.
std::size_t LogStream::fill_from_source(std::size_t size) {
  std::memmove(chunk_.data(), chunk_.data() + pos_, end_ - pos_);
  chunk_start_ += pos_;
  end_ -= pos_;
  pos_ = 0;
  while (end_ < size && !source_finished_) {
    const std::size_t room = chunk_.size() - end_;
    if (grows_) {
      const std::size_t now = source_.read_now(chunk_.data() + end_, room);
      if (now == 0) break;
      end_ += now;
      continue;
    }
    const std::size_t got = source_.read(chunk_.data() + end_, room);
    if (got < room && (got == 0 || !grows_)) source_finished_ = true;
    end_ += got;
  }
  return std::min(size, end_);
}

std::size_t LogStream::take(std::uint8_t* dest, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    if (pos_ == end_ && !refill()) {
      if (source_.failed())
        failed_ = true;
      else
        at_end_ = true;
      break;
    }
    const std::size_t n = std::min(size - got, end_ - pos_);
    if (dest != nullptr) std::memcpy(dest + got, chunk_.data() + pos_, n);
    pos_ += n;
    got += n;
  }
  return got;
}

}  // namespace airtally
