// A fingerprint of every byte read from a log, taken as the bytes pass: two
// logs with the same fingerprint and size hold the same bytes (FNV-1a, 64
// bits, so a chance match of different bytes is about one in 2^64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "log/log_stream.h"

namespace airtally {

// The FNV-1a hash of a byte stream, fed in pieces of any size, and the
// number of bytes fed.
class Fingerprint {
 public:
  static constexpr std::uint64_t offset_basis = 0xcbf29ce484222325u;
  static constexpr std::uint64_t prime = 0x100000001b3u;

  void add(std::span<const std::uint8_t> bytes);

  std::uint64_t hash() const { return hash_; }
  std::uint64_t size() const { return size_; }

 private:
  std::uint64_t hash_ = offset_basis;
  std::uint64_t size_ = 0;
};

// A source that passes every byte of another through its fingerprint, one
// chunk at a time (nothing per record).
class FingerprintSource final : public ByteSource {
 public:
  explicit FingerprintSource(ByteSource& source) : source_(source) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return source_.failed(); }

  const Fingerprint& fingerprint() const { return fingerprint_; }

 private:
  ByteSource& source_;
  Fingerprint fingerprint_;
};

}  // namespace airtally
