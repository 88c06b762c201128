// Reading a gzip-compressed log (as log rotation leaves them) as the log it
// holds, through zlib. Linked into kxtool alone, where zlib is there: it
// sets gzip_decoder() as the program starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/log_format.h"

namespace airtally {

// The bytes that a gzip stream of one or more members (as `cat a.gz b.gz`
// makes) holds, decoded from another source one chunk at a time.
class GzipSource final : public DecodingSource {
 public:
  explicit GzipSource(ByteSource& compressed);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return fault_ != nullptr || compressed_.failed(); }
  const char* data_fault() const override { return fault_; }

 private:
  struct Inflater;  // zlib's stream, kept out of this header

  ByteSource& compressed_;
  std::unique_ptr<Inflater> inflater_;
  const char* fault_ = nullptr;
  bool input_finished_ = false;  // the compressed source fell short
  bool member_ended_ = false;    // the last member read so far is whole
  bool finished_ = false;
  std::array<std::uint8_t, 64 * 1024> input_;
};

}  // namespace airtally
