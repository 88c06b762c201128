// A fingerprint of every byte read from a log, taken as the bytes pass: two
// logs with the same fingerprint and size hold the same bytes (XXH64 with
// seed 0, so a chance match of different bytes is about one in 2^64; it
// takes 32 bytes a step, several times faster than a byte-wise hash).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "log/log_stream.h"

namespace airtally {

// The XXH64 hash of a byte stream, fed in pieces of any size, and the
// number of bytes fed.
class Fingerprint {
 public:
  // Feeds the next bytes of the stream.
  void add(std::span<const std::uint8_t> bytes);

  // The hash of the bytes fed so far, and how many they are.
  std::uint64_t hash() const;
  std::uint64_t size() const { return size_; }

  // The fingerprint of `size` bytes whose hash is `hash`, as taken before
  // and kept (an archive's): it takes no more bytes.
  static Fingerprint known(std::uint64_t size, std::uint64_t hash) {
    Fingerprint f;
    f.size_ = size;
    f.known_ = hash;
    return f;
  }

 private:
  // Feeds `count` whole stripes of 32 bytes to the four lanes.
  void stripes(const std::uint8_t* bytes, std::size_t count);

  std::array<std::uint64_t, 4> lanes_ = {0x9E3779B185EBCA87u + 0xC2B2AE3D27D4EB4Fu, 0xC2B2AE3D27D4EB4Fu, 0,
                                         0 - 0x9E3779B185EBCA87u};
  std::array<std::uint8_t, 32> pending_{};  // the bytes of a stripe not yet whole
  std::size_t pending_size_ = 0;
  std::uint64_t size_ = 0;
  std::optional<std::uint64_t> known_;  // the hash, when known() made it
};

// A source that passes every byte of another through its fingerprint, one
// chunk at a time (nothing per record). Given a mark, it also keeps the
// fingerprint of the first `mark` bytes once that many have passed: what
// tells a log that has grown from one whose earlier bytes changed.
class FingerprintSource final : public ByteSource {
 public:
  explicit FingerprintSource(ByteSource& source, std::optional<std::uint64_t> mark = std::nullopt)
      : source_(source), mark_(mark) {
    if (mark_ == 0u) at_mark_ = fingerprint_;
  }
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return source_.failed(); }

  // The fingerprint of the bytes read so far.
  const Fingerprint& fingerprint() const { return fingerprint_; }
  // The fingerprint of the first `mark` bytes; none until that many passed.
  const std::optional<Fingerprint>& at_mark() const { return at_mark_; }

 private:
  ByteSource& source_;
  Fingerprint fingerprint_;
  std::optional<std::uint64_t> mark_;
  std::optional<Fingerprint> at_mark_;
};

}  // namespace airtally
