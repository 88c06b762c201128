// What a file's first bytes say it is, by a table of first bytes; the read
// ahead that tells it giving every byte back; and LogInput's verdicts.
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_gen/log_builder.h"

namespace airtally {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view's own length decides how much is copied, so a literal with 0 bytes inside needs the sv
// suffix: without it the view would end at the first 0. The braces pick the vector's range
// constructor, since iterators do not convert to bytes.
Bytes bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A tar header: a file name, then "ustar" at offset 257.
Bytes tar_header(std::string_view name, std::string_view magic) {
  // The header fills the 512-byte window exactly. std::copy checks no bounds, so the name must fit
  // in the 257 bytes before the magic and the magic in the 255 after them. The zeros left over
  // keep the header from passing as text.
  Bytes header(512, 0);
  std::copy(name.begin(), name.end(), header.begin());
  std::copy(magic.begin(), magic.end(), header.begin() + 257);
  return header;
}

TEST(SniffLogFormat, TellsEachKindByItsFirstBytes) {
  using namespace std::string_view_literals;
  const Bytes whole_record = log_gen::LogBuilder{}.record(705801600).record(705801660).bytes;
  Bytes utf8 = bytes_of("Größe: 12 €\r\n");
  // Some rows turn on the order of the tests in sniff_log_format: the tar whose file is named D
  // starts 0x44 0x00, so it is a log before the magic at 257 is looked at. The rows that are no
  // text fall through to kx: 0xC0 leads no sequence, 0xA0 after 0xED is above the bound 0x9F, and
  // 0xE2 0x82 breaks off at byte 4, not at the end of a full window.
  const struct {
    const char* what;
    Bytes first;
    LogFormat format;
  } cases[] = {
      {"a log of whole records", whole_record, LogFormat::kx},
      {"a whole first record whose time and body bytes are all text",
       [] {
         // 'D' is 0x44, so with the 0 after it the length field reads 68. Four letters then stand
         // as the time and 64 as the body, 70 bytes in all.
         Bytes b = bytes_of("D");
         b.push_back(0);
         const Bytes rest = bytes_of("abcd" + std::string(64, 'x'));
         b.insert(b.end(), rest.begin(), rest.end());
         return b;
       }(),
       LogFormat::kx},
      {"a log cut inside its first length field", {0x44}, LogFormat::kx},
      {"an empty file", {}, LogFormat::kx},
      {"a damaged length field, then binary bytes", {0x45, 0x01, 0, 0, 0, 0, 0x80}, LogFormat::kx},
      {"a SQLite database", bytes_of("SQLite format 3\0\x10\0\x01\x01"sv), LogFormat::sqlite},
      {"gzip", {0x1F, 0x8B, 0x08, 0x00}, LogFormat::gzip},
      {"bzip2", bytes_of("BZh91AY&SY"), LogFormat::bzip2},
      {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00}, LogFormat::xz},
      {"zstd", {0x28, 0xB5, 0x2F, 0xFD, 0x24}, LogFormat::zstd},
      {"lz4", {0x04, 0x22, 0x4D, 0x18, 0x64}, LogFormat::lz4},
      {"compress (.Z)", {0x1F, 0x9D, 0x90}, LogFormat::compress},
      {"zip", bytes_of("PK\x03\x04\x14\0"sv), LogFormat::zip},
      {"an empty zip", bytes_of("PK\x05\x06\0\0"sv), LogFormat::zip},
      {"7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00}, LogFormat::seven_zip},
      {"rar", bytes_of("Rar!\x1A\x07\x01\0"sv), LogFormat::rar},
      {"a POSIX tar", tar_header("day.kx", "ustar\0"sv), LogFormat::tar},
      {"a GNU tar", tar_header("day.kx", "ustar  \0"sv), LogFormat::tar},
      {"a tar whose first file is named D: its first bytes are a whole record's", tar_header("D", "ustar\0"sv),
       LogFormat::kx},
      {"ASCII text with line ends", bytes_of("time,bytes\n705801600,1000\n"), LogFormat::text},
      {"two letters", bytes_of("hi"), LogFormat::text},
      {"UTF-8 text", utf8, LogFormat::text},
      {"text with a tab and a form feed", bytes_of("a\tb\fc"), LogFormat::text},
      {"an overlong UTF-8 form is no text", {'a', 'b', 0xC0, 0xAF}, LogFormat::kx},
      {"a UTF-16 surrogate in UTF-8 is no text", {'a', 'b', 0xED, 0xA0, 0x80}, LogFormat::kx},
      {"a UTF-8 sequence cut by the file's end is no text", {'a', 'b', 0xE2, 0x82}, LogFormat::kx},
      {"a control character is no text", bytes_of("ab\x01"), LogFormat::kx},
      {"DEL is no text", bytes_of("ab\x7F"), LogFormat::kx},
      {"a damaged length field of text before a binary time", {'a', 'b', 0x30, 0x2A, 0x0E, 0x00}, LogFormat::kx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // is_text knows a full window by its size being exactly format_sniff_size, so a longer case
    // has to be cut to that size before the call.
    const std::size_t size = std::min(c.first.size(), format_sniff_size);
    EXPECT_EQ(sniff_log_format(std::span(c.first).first(size)), c.format);
  }
}

TEST(SniffLogFormat, TextIsToldFromAFullWindowWhateverFollows) {
  // A window of text whose last UTF-8 sequence runs past it: the file goes on.
  Bytes window(format_sniff_size - 1, 'a');
  // After 511 letters this is byte 512. 0xE2 calls for two more bytes, the first of them already
  // past the end, and because the window is full the cut counts as text.
  window.push_back(0xE2);
  EXPECT_EQ(sniff_log_format(window), LogFormat::text);
  // A whole record after text far into the file does not make it a log.
  Bytes text(format_sniff_size, 'a');
  EXPECT_EQ(sniff_log_format(text), LogFormat::text);
}

TEST(PrefixSource, GivesBackEveryByteItReadAhead) {
  // The sizes lie on both sides of the capacity (511, 512 and 513), where a byte could be lost or
  // given twice between the bytes read ahead and those still in the source.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, PrefixSource::capacity - 1, PrefixSource::capacity,
                                 PrefixSource::capacity + 1, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    const Bytes log = log_gen::counting_body(size);
    MemorySource memory(log);
    PrefixSource prefix(memory);
    EXPECT_EQ(prefix.first().size(), std::min(size, PrefixSource::capacity));
    Bytes read;
    // A piece is smaller than the 512 bytes read ahead, so these take more than one read to come
    // out. Only the `got` bytes of each read are kept, and a read of 0 ends the loop.
    std::uint8_t piece[300];
    for (std::size_t got; (got = prefix.read(piece, sizeof piece)) > 0;) read.insert(read.end(), piece, piece + got);
    EXPECT_EQ(read, log);
  }
}

TEST(LogInput, ReadsALogAsItIsAndNamesWhatIsNone) {
  const Bytes log = log_gen::LogBuilder{}.record(705801600).bytes;
  MemorySource memory(log);
  LogInput input(memory);
  EXPECT_EQ(input.not_a_log(), "");
  // The room is larger than a whole record's 70 bytes, and the resize to the count that read
  // returned makes the comparison check the length as well as the bytes.
  Bytes read(200);
  read.resize(input.bytes().read(read.data(), read.size()));
  EXPECT_EQ(read, log);

  using namespace std::string_view_literals;
  const Bytes sqlite = bytes_of("SQLite format 3\0\x10\0"sv);
  MemorySource archive(sqlite);
  EXPECT_EQ(LogInput(archive).not_a_log(), "a SQLite database");

  // These tests link no gzip source: a gzip log is named, not read.
  ASSERT_EQ(gzip_decoder(), nullptr);
  // The first two bytes settle the format. With no decoder set, the constructor returns before it
  // decodes anything, so the stream need not be a whole one.
  const Bytes gzip = {0x1F, 0x8B, 0x08, 0x00};
  MemorySource compressed(gzip);
  EXPECT_EQ(LogInput(compressed).not_a_log(), "gzip-compressed (this build of the program reads no gzip)");
}

}  // namespace
}  // namespace airtally
