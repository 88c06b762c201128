#include "log/log_format.h"

#include <string_view>

#include "log/log_record.h"

namespace airtally {
namespace {

// A format known by the bytes at an offset.
struct Magic {
  LogFormat format;
  std::size_t offset;
  std::string_view bytes;
};

using namespace std::string_view_literals;

constexpr Magic magics[] = {
    {LogFormat::gzip, 0, "\x1F\x8B"sv},
    {LogFormat::sqlite, 0, "SQLite format 3\0"sv},
    {LogFormat::xz, 0,
     "\xFD"
     "7zXZ\0"sv},
    {LogFormat::zstd, 0, "\x28\xB5\x2F\xFD"sv},
    {LogFormat::lz4, 0, "\x04\x22\x4D\x18"sv},
    {LogFormat::compress, 0, "\x1F\x9D"sv},
    {LogFormat::zip, 0, "PK\x03\x04"sv},
    {LogFormat::zip, 0, "PK\x05\x06"sv},  // an empty zip archive
    {LogFormat::zip, 0, "PK\x07\x08"sv},  // a zip archive in parts
    {LogFormat::seven_zip, 0, "7z\xBC\xAF\x27\x1C"sv},
    {LogFormat::rar, 0, "Rar!\x1A\x07"sv},
    {LogFormat::tar, 257, "ustar"sv},  // POSIX ("ustar\0") and GNU ("ustar  \0")
};

bool has_magic(std::span<const std::uint8_t> first, const Magic& magic) {
  if (first.size() < magic.offset + magic.bytes.size()) return false;
  for (std::size_t i = 0; i < magic.bytes.size(); ++i)
    if (first[magic.offset + i] != static_cast<std::uint8_t>(magic.bytes[i])) return false;
  return true;
}

// Whether `first` is all text: printable ASCII, tabs, line ends and form
// feeds, and UTF-8 sequences that are well formed (no overlong forms, no
// surrogates, nothing past U+10FFFF). A sequence cut by the end of a full
// window is taken as text: the file goes on after it.
bool is_text(std::span<const std::uint8_t> first) {
  const std::size_t n = first.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = first[i];
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') return false;
      if (b == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t more = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k == n) return n == format_sniff_size;
      const std::uint8_t c = first[i + k];
      if (k == 1 ? c < low || c > high : c < 0x80 || c > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

static_assert(PrefixSource::capacity == format_sniff_size);

LogFormat sniff_log_format(std::span<const std::uint8_t> first) {
  if (first.size() < 2 || is_usual_length(first.data())) return LogFormat::kx;
  for (const Magic& magic : magics)
    if (has_magic(first, magic)) return magic.format;
  // bzip2's "BZh" is followed by the block size, a digit from 1 to 9.
  if (first.size() >= 4 && first[0] == 'B' && first[1] == 'Z' && first[2] == 'h' && first[3] >= '1' && first[3] <= '9')
    return LogFormat::bzip2;
  return is_text(first) ? LogFormat::text : LogFormat::kx;
}

const char* format_description(LogFormat format) {
  switch (format) {
    case LogFormat::kx:
      return "a KX log";
    case LogFormat::gzip:
      return "gzip-compressed";
    case LogFormat::sqlite:
      return "a SQLite database";
    case LogFormat::bzip2:
      return "bzip2-compressed";
    case LogFormat::xz:
      return "xz-compressed";
    case LogFormat::zstd:
      return "zstd-compressed";
    case LogFormat::lz4:
      return "lz4-compressed";
    case LogFormat::compress:
      return "compressed (.Z)";
    case LogFormat::zip:
      return "a zip archive";
    case LogFormat::seven_zip:
      return "a 7z archive";
    case LogFormat::rar:
      return "a RAR archive";
    case LogFormat::tar:
      return "a tar archive";
    case LogFormat::text:
      return "text";
  }
  return "";
}

LogInput::LogInput(ByteSource& file) : raw_(file) {
  // A file whose first read failed is read on, for its error to show.
  if (file.failed()) return;
  const LogFormat format = sniff_log_format(raw_.first());
  if (format == LogFormat::kx) return;
  if (format != LogFormat::gzip) {
    not_a_log_ = format_description(format);
    return;
  }
  if (gzip_decoder() == nullptr) {
    not_a_log_ = "gzip-compressed (this build of the program reads no gzip)";
    return;
  }
  decoder_ = gzip_decoder()(raw_);
  decoded_.emplace(*decoder_);
  if (decoder_->failed()) return;
  const LogFormat held = sniff_log_format(decoded_->first());
  if (held != LogFormat::kx) not_a_log_ = std::string(format_description(held)) + ", gzip-compressed";
}

DecoderMaker& gzip_decoder() {
  static DecoderMaker maker = nullptr;
  return maker;
}

}  // namespace airtally
