// The fingerprint of a log's bytes: the published XXH64 values, the same
// whatever pieces the bytes come in, and every byte read through a stream.
#include "log/fingerprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "log/log_record.h"

namespace airtally {
namespace {

std::uint64_t hash_of(std::string_view text) {
  Fingerprint f;
  f.add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return f.hash();
}

TEST(Fingerprint, GivesThePublishedXxh64Values) {
  const struct {
    std::string_view text;
    std::uint64_t hash;
  } cases[] = {
      {"", 0xEF46DB3751D8E999u},
      {"a", 0xD24EC4F1A98C6E5Bu},
      {"abc", 0x44BC2CF5AD770999u},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_of(c.text), c.hash) << c.text;
}

// Bytes that differ in a varied way, so that a fault in the order or the
// pieces shows.
std::vector<std::uint8_t> varied_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
  return bytes;
}

TEST(Fingerprint, IsTheSameWhateverThePieces) {
  const std::vector<std::uint8_t> bytes = varied_bytes(1000);
  Fingerprint whole;
  whole.add(bytes);
  // The low half as zstd's frame checksum (XXH64's low 32 bits) gives it,
  // for the path through whole stripes.
  EXPECT_EQ(whole.hash() & 0xFFFFFFFFu, 0x1afca83eu);
  for (std::size_t piece : {1u, 3u, 64u, 999u}) {
    Fingerprint pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      pieces.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    EXPECT_EQ(pieces.hash(), whole.hash()) << piece;
    EXPECT_EQ(pieces.size(), 1000u);
  }
  std::vector<std::uint8_t> changed = bytes;
  changed[500] ^= 1;
  Fingerprint other;
  other.add(changed);
  EXPECT_NE(other.hash(), whole.hash());
  std::vector<std::uint8_t> swapped = bytes;
  std::swap(swapped[10], swapped[11]);
  Fingerprint reordered;
  reordered.add(swapped);
  EXPECT_NE(reordered.hash(), whole.hash());
}

TEST(Fingerprint, SourceHashesEveryByteThatTheStreamReads) {
  // More than two chunks, and a tail that is no whole record.
  for (std::size_t size : {std::size_t{0}, std::size_t{70}, 2 * LogStream::chunk_size + 1234}) {
    const std::vector<std::uint8_t> bytes = varied_bytes(size);
    MemorySource memory(bytes);
    FingerprintSource source(memory);
    const auto stream = std::make_unique<LogStream>(source);
    LogTime time = 0;
    RecordBuffer buffer{};
    while (!stream->at_end() && !stream->failed()) read_record(*stream, time, buffer);
    Fingerprint expected;
    expected.add(bytes);
    EXPECT_EQ(source.fingerprint().hash(), expected.hash()) << size;
    EXPECT_EQ(source.fingerprint().size(), size);
  }
}

// The fingerprint at a mark is that of the first `mark` bytes alone,
// wherever the mark falls in the chunks read; none when the log is shorter.
TEST(Fingerprint, SourceKeepsTheFingerprintAtTheMark) {
  const std::vector<std::uint8_t> bytes = varied_bytes(2 * LogStream::chunk_size + 1234);
  const std::size_t chunk = LogStream::chunk_size;
  for (std::uint64_t mark : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{chunk - 1}, std::uint64_t{chunk},
                             std::uint64_t{chunk + 1}, std::uint64_t{bytes.size()}, std::uint64_t{bytes.size() + 1}}) {
    MemorySource memory(bytes);
    FingerprintSource source(memory, mark);
    const auto stream = std::make_unique<LogStream>(source);
    LogTime time = 0;
    RecordBuffer buffer{};
    while (!stream->at_end() && !stream->failed()) read_record(*stream, time, buffer);
    Fingerprint whole;
    whole.add(bytes);
    EXPECT_EQ(source.fingerprint().hash(), whole.hash()) << mark;
    if (mark > bytes.size()) {
      EXPECT_FALSE(source.at_mark().has_value()) << mark;
      continue;
    }
    Fingerprint prefix;
    prefix.add(std::span(bytes).first(static_cast<std::size_t>(mark)));
    ASSERT_TRUE(source.at_mark().has_value()) << mark;
    EXPECT_EQ(source.at_mark()->hash(), prefix.hash()) << mark;
    EXPECT_EQ(source.at_mark()->size(), mark);
  }
}

}  // namespace
}  // namespace airtally
