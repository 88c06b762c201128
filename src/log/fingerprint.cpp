#include "log/fingerprint.h"

namespace airtally {

void Fingerprint::add(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = hash_;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * prime;
  hash_ = hash;
  size_ += bytes.size();
}

std::size_t FingerprintSource::read(std::uint8_t* dest, std::size_t size) {
  const std::size_t got = source_.read(dest, size);
  fingerprint_.add({dest, got});
  return got;
}

}  // namespace airtally
