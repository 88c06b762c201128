// What a file given as a log holds, told from its first bytes: a KX log, a
// gzip-compressed one, or a file of another kind (a SQLite archive, another
// compressed or archive format, text) that no command reads as records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "log/log_stream.h"

namespace airtally {

// The kinds of file that a log's first bytes tell apart.
enum class LogFormat {
  kx,    // a KX log, or bytes of no known kind (read as a log, damage and all)
  gzip,  // gzip-compressed: read as the bytes it holds
  sqlite,
  bzip2,
  xz,
  zstd,
  lz4,
  compress,  // Unix compress (.Z)
  zip,
  seven_zip,
  rar,
  tar,
  text,
};

// How many first bytes the format is told from (a tar header's magic lies
// at offset 257).
inline constexpr std::size_t format_sniff_size = 512;

// The format that `first` (the file's first bytes, format_sniff_size of
// them or the whole file when shorter) shows. A file that starts as a whole
// record does (its length field 68: the bytes 0x44 0x00) is always a KX log,
// and so is one of fewer than two bytes. Text is bytes that are all
// printable ASCII, tabs, line ends, form feeds or well-formed UTF-8: never a
// log whose first record is whole, since its length field holds a 0 byte.
LogFormat sniff_log_format(std::span<const std::uint8_t> first);

// The format as `not a KX log: ...` names it ("a SQLite database").
const char* format_description(LogFormat format);

// A source that decodes the bytes of another (a gzip-compressed log) and,
// when it fails on the data, says why.
class DecodingSource : public ByteSource {
 public:
  // Why decoding failed, when the data is at fault (cut short, damaged);
  // null when the source beneath failed to read, or nothing failed.
  virtual const char* data_fault() const = 0;
};

// Makes the decoder of a compressed source.
using DecoderMaker = std::unique_ptr<DecodingSource> (*)(ByteSource& compressed);

// The program's decoder of gzip-compressed logs; null when it has none. The
// gzip source (src/log/gzip_source.cpp, linked into kxtool where zlib is
// there) sets it as the program starts; airtally and a build without zlib
// read no gzip.
DecoderMaker& gzip_decoder();

// A log's bytes as the commands read them, told from its first bytes
// (read ahead once, so that a pipe works too): as they are, or decoded from
// gzip; none when the file is of another kind.
class LogInput {
 public:
  explicit LogInput(ByteSource& file);
  LogInput(const LogInput&) = delete;
  LogInput& operator=(const LogInput&) = delete;

  // Empty when the bytes are read as a log; else what the file is, as
  // `not a KX log: ...` says it.
  const std::string& not_a_log() const { return not_a_log_; }
  // The bytes of the log.
  ByteSource& bytes() { return decoded_ ? static_cast<ByteSource&>(*decoded_) : raw_; }
  // Why decoding stopped when the compressed data is at fault (cut short,
  // damaged); null otherwise, a read error of the file included.
  const char* data_fault() const { return decoder_ ? decoder_->data_fault() : nullptr; }

 private:
  PrefixSource raw_;
  std::unique_ptr<DecodingSource> decoder_;
  std::optional<PrefixSource> decoded_;  // the decoder's bytes, read ahead
  std::string not_a_log_;
};

}  // namespace airtally
