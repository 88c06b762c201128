// The gzip source over streams made here with zlib: every member decodes
// whole, whatever its length against the source's input buffer and the
// reader's chunk, and a stream cut short or damaged says so.
#include "log/gzip_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "log/log_stream.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

using log_gen::Bytes;

// One gzip member holding `bytes`.
Bytes gzip_member(const Bytes& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(bytes.size())));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What the source gave, read a chunk of the log reader's size at a time.
struct Decoded {
  Bytes bytes;
  const char* fault = nullptr;
};

Decoded decode(const Bytes& compressed) {
  MemorySource source(compressed);
  GzipSource gzip(source);
  Decoded decoded;
  std::vector<std::uint8_t> chunk(LogStream::chunk_size);
  for (;;) {
    const std::size_t got = gzip.read(chunk.data(), chunk.size());
    decoded.bytes.insert(decoded.bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
    if (got < chunk.size()) break;
  }
  decoded.fault = gzip.data_fault();
  return decoded;
}

TEST(GzipSource, EveryMemberDecodesWholeAndACutOneIsTold) {
  // Members of synthetic logs (70 bytes a record): 3000 records are 210 kB,
  // more than one chunk of the reader and, compressed, more than the
  // source's input buffer holds.
  const struct {
    const char* name;
    std::vector<std::size_t> records;  // each member's
    std::size_t cut;                   // bytes cut from the stream's end
    const char* fault;
  } cases[] = {
      {"one member", {3000}, 0, nullptr},
      {"a short member, then a long one", {500, 3000}, 0, nullptr},
      {"two long members", {3000, 3000}, 0, nullptr},
      {"three members", {20, 3000, 1}, 0, nullptr},
      {"a long second member cut in half", {500, 3000}, 40000, "the gzip data is cut short"},
      {"a short second member cut short", {500, 500}, 1000, "the gzip data is cut short"},
      {"the second member's size field lost", {500, 3000}, 4, "the gzip data is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes log, compressed;
    std::uint64_t seed = 1;
    for (std::size_t records : c.records) {
      const Bytes member = log_gen::synthetic_log(records, {.seed = seed++});
      const Bytes packed = gzip_member(member);
      log.insert(log.end(), member.begin(), member.end());
      compressed.insert(compressed.end(), packed.begin(), packed.end());
    }
    ASSERT_LT(c.cut, compressed.size());
    compressed.resize(compressed.size() - c.cut);
    const Decoded decoded = decode(compressed);
    if (c.fault == nullptr) {
      EXPECT_EQ(decoded.fault, nullptr) << decoded.fault;
      EXPECT_EQ(decoded.bytes, log);
      continue;
    }
    EXPECT_STREQ(decoded.fault, c.fault);
    // What came before the cut is the log's own beginning.
    EXPECT_TRUE(decoded.bytes.size() <= log.size() &&
                std::equal(decoded.bytes.begin(), decoded.bytes.end(), log.begin()));
  }
}

TEST(GzipSource, DamagedDataIsTold) {
  Bytes compressed = gzip_member(log_gen::synthetic_log(3000, {.seed = 1}));
  for (std::size_t i = compressed.size() / 2; i < compressed.size() / 2 + 64; ++i) compressed[i] ^= 0x5A;
  EXPECT_STREQ(decode(compressed).fault, "the gzip data is damaged");
}

}  // namespace
}  // namespace airtally
