// A file read ahead gives the file's bytes, whatever the sizes asked for,
// and ends or fails where the file itself does, with its errno.
#include "log/read_ahead_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "log_gen/random.h"
#include "temp_dir.h"

namespace airtally {
namespace {

using log_gen::Random;
using testing::TempDir;

TEST(ReadAheadSource, GivesTheFileAsItIs) {
  struct Case {
    std::size_t file_size, chunk_size, depth, read_size;
  };
  const Case cases[] = {
      {0, 64, 2, 10},           // an empty file
      {1000, 64, 2, 10},        // reads smaller than the chunks
      {1000, 64, 3, 1000},      // one read of the whole file
      {1024, 64, 4, 100},       // the file a whole number of chunks
      {100003, 4096, 4, 70},    // many chunks, the ring turning over
      {100003, 4096, 2, 9000},  // reads larger than the chunks
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file_size << " bytes, chunks of " << c.chunk_size << " (" << c.depth
                                      << "), reads of " << c.read_size);
    Random random(c.file_size);
    std::string bytes(c.file_size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random.next());
    const std::string path = dir.file("log.kx");
    std::ofstream(path, std::ios::binary) << bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    {
      FileSource plain(file);
      ReadAheadSource ahead(plain, c.chunk_size, c.depth);
      std::string got;
      std::vector<std::uint8_t> piece(c.read_size);
      for (;;) {
        const std::size_t n = ahead.read(piece.data(), piece.size());
        got.append(reinterpret_cast<const char*>(piece.data()), n);
        if (n < piece.size()) break;
        EXPECT_FALSE(ahead.failed());
      }
      EXPECT_EQ(got, bytes);
      EXPECT_FALSE(ahead.failed());
      EXPECT_EQ(ahead.read(piece.data(), piece.size()), 0u);
    }
    std::fclose(file);
  }
}

TEST(ReadAheadSource, FailsAsTheFileFails) {
  // A folder opens as a stream on Linux, and its first read fails.
  TempDir dir;
  std::FILE* file = std::fopen(dir.file("").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  {
    FileSource plain(file);
    ReadAheadSource ahead(plain, 64, 2);
    std::uint8_t piece[10];
    EXPECT_EQ(ahead.read(piece, sizeof piece), 0u);
    EXPECT_TRUE(ahead.failed());
    EXPECT_EQ(ahead.error_number(), EISDIR);
  }
  std::fclose(file);
}

TEST(ReadAheadSource, StopsWhenTheWalkStopsEarly) {
  TempDir dir;
  const std::string path = dir.file("log.kx");
  std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  {
    FileSource plain(file);
    ReadAheadSource ahead(plain, 4096, 3);
    std::uint8_t piece[10];
    EXPECT_EQ(ahead.read(piece, sizeof piece), sizeof piece);
  }  // the reader, with chunks still to read, is stopped and joined
  std::fclose(file);
}

}  // namespace
}  // namespace airtally
