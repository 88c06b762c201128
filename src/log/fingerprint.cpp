/*
 * Computes a 64-bit hash of a byte stream fed in pieces, and hashes what a source reads as it
 * passes. Whole 32-byte stripes go straight into four running lanes, while a shorter rest waits in
 * pending_ for the next add(). hash() folds lanes, size and rest together on local copies, so
 * feeding can go on afterwards.
 */
#include "log/fingerprint.h"

#include <bit>
#include <cstring>

namespace airtally {
namespace {

constexpr std::uint64_t prime_1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t prime_2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t prime_3 = 0x165667B19E3779F9u;
constexpr std::uint64_t prime_4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t prime_5 = 0x27D4EB2F165667C5u;

// A little-endian 64-bit word, in one load on the usual hosts.
std::uint64_t load_u64(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    // The lowest byte is taken first and so ends up highest, which reverses the eight bytes.
    for (int i = 0; i < 8; ++i) swapped = swapped << 8 | (value >> (8 * i) & 0xFF);
    value = swapped;
  }
  return value;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
  return std::rotl(lane + input * prime_2, 31) * prime_1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t lane) {
  return (hash ^ round(0, lane)) * prime_1 + prime_4;
}

}  // namespace

void Fingerprint::stripes(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; count > 0; --count, bytes += 32) {
    a = round(a, load_u64(bytes));
    b = round(b, load_u64(bytes + 8));
    c = round(c, load_u64(bytes + 16));
    d = round(d, load_u64(bytes + 24));
  }
  lanes_ = {a, b, c, d};
}

void Fingerprint::add(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  if (pending_size_ > 0) {
    const std::size_t taken = std::min(bytes.size(), pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, bytes.data(), taken);
    pending_size_ += taken;
    bytes = bytes.subspan(taken);
    // Still short of a stripe, so the input is used up; going on would overwrite the bytes held.
    if (pending_size_ < pending_.size()) return;
    stripes(pending_.data(), 1);
    pending_size_ = 0;
  }
  stripes(bytes.data(), bytes.size() / 32);
  // Of 70 bytes, two stripes take 64 and the last 6 are kept, so pending_size_ stays below 32
  // between calls.
  bytes = bytes.subspan(bytes.size() / 32 * 32);
  if (!bytes.empty()) std::memcpy(pending_.data(), bytes.data(), bytes.size());
  pending_size_ = bytes.size();
}

std::uint64_t Fingerprint::hash() const {
  if (known_) return *known_;
  std::uint64_t hash = prime_5;
  // Below 32 bytes no stripe has run and the lanes hold only their starting values, so they are
  // left out.
  if (size_ >= 32) {
    hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
    for (std::uint64_t lane : lanes_) hash = merge(hash, lane);
  }
  hash += size_;
  const std::uint8_t* tail = pending_.data();
  std::size_t left = pending_size_;
  // The rest goes in by falling widths: 15 bytes are one word of 8, one of 4 and three single
  // bytes.
  for (; left >= 8; tail += 8, left -= 8) hash = std::rotl(hash ^ round(0, load_u64(tail)), 27) * prime_1 + prime_4;
  if (left >= 4) {
    const std::uint64_t word = std::uint64_t{tail[0]} | std::uint64_t{tail[1]} << 8 | std::uint64_t{tail[2]} << 16 |
                               std::uint64_t{tail[3]} << 24;
    hash = std::rotl(hash ^ word * prime_1, 23) * prime_2 + prime_3;
    tail += 4;
    left -= 4;
  }
  for (; left > 0; ++tail, --left) hash = std::rotl(hash ^ *tail * prime_5, 11) * prime_1;
  hash ^= hash >> 33;
  hash *= prime_2;
  hash ^= hash >> 29;
  hash *= prime_3;
  hash ^= hash >> 32;
  return hash;
}

std::size_t FingerprintSource::read(std::uint8_t* dest, std::size_t size) {
  const std::size_t got = source_.read(dest, size);
  std::span<const std::uint8_t> bytes(dest, got);
  // While at_mark_ is empty, fewer than *mark_ bytes have passed, so the unsigned subtraction
  // cannot wrap. With a mark of 100, 90 bytes passed and 64 got, 10 go in before the copy and 54
  // after.
  if (mark_ && !at_mark_ && *mark_ - fingerprint_.size() <= got) {
    // The chunk that reaches the mark is fed in two parts, split at it.
    const std::size_t before = static_cast<std::size_t>(*mark_ - fingerprint_.size());
    fingerprint_.add(bytes.first(before));
    at_mark_ = fingerprint_;
    bytes = bytes.subspan(before);
  }
  fingerprint_.add(bytes);
  return got;
}

}  // namespace airtally
