// Buffered, item-at-a-time reading of a KX log from a file, a pipe or memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

namespace airtally {

// Where a log's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `size` bytes of `dest` and returns how many arrived. Fewer
  // than `size` means the source is finished: at its end, or failed(); for
  // a source that may grow, only none does.
  virtual std::size_t read(std::uint8_t* dest, std::size_t size) = 0;
  // True when the source stopped on a read error rather than at its end.
  virtual bool failed() const = 0;
  // Whether a read may fall short and the source still go on: a log being
  // followed gives the bytes it holds, and waits only when it holds none.
  virtual bool may_grow() const { return false; }
  // For a source that may grow: the bytes that are there now, up to
  // `size`, none when no more has arrived yet, without waiting for more.
  virtual std::size_t read_now(std::uint8_t* dest, std::size_t size) { return read(dest, size); }
};

// The first `limit` bytes of another source: a followed log read only as
// far as its last whole record, while the record after it is being written.
class LimitSource final : public ByteSource {
 public:
  LimitSource(ByteSource& source, std::uint64_t limit) : source_(source), left_(limit) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return source_.failed(); }

 private:
  ByteSource& source_;
  std::uint64_t left_;
};

// A log opened with the C library (a file, a FIFO, /dev/stdin).
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return failed_; }
  // The errno of the failed read, 0 when none failed.
  int error_number() const { return error_number_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
  int error_number_ = 0;
};

// A log held in memory (tests, the fuzzer, benchmarks).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return false; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Another source whose first bytes are read ahead and kept, to tell what
// the source holds before its bytes are read (a pipe is read only once);
// then gives every byte, the first ones too.
class PrefixSource final : public ByteSource {
 public:
  static constexpr std::size_t capacity = 512;

  // Reads up to capacity bytes of `source` ahead.
  explicit PrefixSource(ByteSource& source);
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return source_.failed(); }
  bool may_grow() const override { return source_.may_grow(); }
  std::size_t read_now(std::uint8_t* dest, std::size_t size) override;

  // The bytes read ahead: capacity of them, or all of a shorter source.
  std::span<const std::uint8_t> first() const { return {prefix_.data(), size_}; }

 private:
  ByteSource& source_;
  std::array<std::uint8_t, capacity> prefix_;
  std::size_t size_ = 0;
  std::size_t given_ = 0;         // the bytes of the prefix already given
  bool source_finished_ = false;  // the read ahead fell short
};

// The open log: reads fixed-size items the way a stdio stream reads one item,
// keeping the bytes of a read that falls short, with an end-of-file indicator
// that is set only when a read falls short at the end of the log.
class LogStream {
 public:
  static constexpr std::size_t chunk_size = 128 * 1024;

  explicit LogStream(ByteSource& source) : source_(source), grows_(source.may_grow()) {}
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // Reads `size` bytes into `dest`; returns how many arrived (all of them
  // unless the log ended or failed first). The bytes that arrived are stored.
  std::size_t read_item(std::uint8_t* dest, std::size_t size) {
    if (end_ - pos_ >= size) {
      std::memcpy(dest, chunk_.data() + pos_, size);
      pos_ += size;
      return size;
    }
    return take(dest, size);
  }

  // The next `size` bytes if the current chunk holds them all, else nullptr;
  // nothing is consumed. Lets the reader take a whole record in one step.
  const std::uint8_t* peek(std::size_t size) const { return end_ - pos_ >= size ? chunk_.data() + pos_ : nullptr; }
  // Consumes `size` bytes that peek has just shown.
  void consume(std::size_t size) { pos_ += size; }

  // Makes the next `size` bytes (at most chunk_size) visible to peek,
  // reading on as needed; returns how many are visible, fewer only when the
  // log ends or fails first. Lets a reader look ahead across a chunk's end.
  // From a source that may grow, only the bytes there now: a look ahead
  // decides on what has arrived, as at the log's end, and the reader waits
  // only once it reads on past them.
  std::size_t fill(std::size_t size) { return end_ - pos_ >= size ? size : fill_from_source(size); }

  // Consumes `size` bytes without storing them; returns how many were there.
  std::size_t skip(std::size_t size) { return take(nullptr, size); }

  // Bytes consumed so far: the byte offset of the next read in the log.
  std::uint64_t position() const { return chunk_start_ + pos_; }

  // The end-of-file indicator.
  bool at_end() const { return at_end_; }
  // The error indicator: a read failed with an error, not at the end.
  bool failed() const { return failed_; }

 private:
  // Moves up to `size` bytes out of the stream into `dest` (nowhere when
  // null), across chunks; sets the end or error indicator when it falls short.
  std::size_t take(std::uint8_t* dest, std::size_t size);
  bool refill();
  std::size_t fill_from_source(std::size_t size);

  ByteSource& source_;
  bool grows_;                     // a short read leaves the source open: only an empty one finishes it
  std::uint64_t chunk_start_ = 0;  // log offset of the chunk's first byte
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_finished_ = false;
  bool at_end_ = false;
  bool failed_ = false;
  std::array<std::uint8_t, chunk_size> chunk_;
};

}  // namespace airtally
