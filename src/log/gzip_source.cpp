#include "log/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace airtally {
namespace {

std::unique_ptr<DecodingSource> make_gzip_source(ByteSource& compressed) {
  return std::make_unique<GzipSource>(compressed);
}

// The program reads gzip-compressed logs from its start.
[[maybe_unused]] const bool gzip_registered = (gzip_decoder() = make_gzip_source, true);

}  // namespace

struct GzipSource::Inflater {
  z_stream stream{};
  bool started = false;
};

GzipSource::GzipSource(ByteSource& compressed) : compressed_(compressed), inflater_(std::make_unique<Inflater>()) {
  // 16 + the largest window: the gzip wrapper, and nothing else.
  inflater_->started = inflateInit2(&inflater_->stream, 16 + MAX_WBITS) == Z_OK;
  if (!inflater_->started) fault_ = "zlib could not start";
}

GzipSource::~GzipSource() {
  if (inflater_->started) inflateEnd(&inflater_->stream);
}

std::size_t GzipSource::read(std::uint8_t* dest, std::size_t size) {
  if (finished_ || fault_ != nullptr) return 0;
  z_stream& z = inflater_->stream;
  const std::size_t asked = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
  z.next_out = dest;
  z.avail_out = static_cast<uInt>(asked);
  while (z.avail_out > 0) {
    if (z.avail_in == 0) {
      if (input_finished_) {
        finished_ = true;
        // A read error is the source's to tell; an end inside a member is
        // the data's.
        if (!member_ended_ && !compressed_.failed()) fault_ = "the gzip data is cut short";
        break;
      }
      const std::size_t got = compressed_.read(input_.data(), input_.size());
      input_finished_ = got < input_.size();
      z.next_in = input_.data();
      z.avail_in = static_cast<uInt>(got);
      continue;
    }
    if (member_ended_) {  // more bytes after a whole member: the next member
      inflateReset(&z);
      member_ended_ = false;
    }
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
      fault_ = status == Z_MEM_ERROR ? "zlib ran out of memory" : "the gzip data is damaged";
      break;
    }
  }
  return asked - z.avail_out;
}

}  // namespace airtally
