// Text output in large blocks: the table's lines are built in a buffer and
// handed on a block at a time, so a record costs no system call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace airtally {

// Copies `text` into a line at `out`; returns the end.
inline char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Where finished text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Writes all of `text`; false when any of it could not be written.
  virtual bool write(std::string_view text) = 0;
  // Writes the first `size` bytes of a TextBuffer's block. A sink may keep
  // the block and leave another of the same size in its place.
  virtual bool write_block(std::unique_ptr<char[]>& block, std::size_t size) { return write({block.get(), size}); }
};

// Text to a C stream (standard output), in the stream's own text mode.
class FileSink final : public TextSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool write(std::string_view text) override;
  // The errno of the first failed write, 0 when none failed.
  int error_number() const { return error_number_; }

 private:
  std::FILE* file_;
  int error_number_ = 0;
};

// Text kept in memory (tests and the fuzzer).
class StringSink final : public TextSink {
 public:
  bool write(std::string_view text) override {
    text_.append(text);
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Collects lines and passes them to a sink when the block is full. Once a
// write fails the buffer stays failed and drops further text.
class TextBuffer {
 public:
  // The block size unless another is asked for.
  static constexpr std::size_t capacity = 128 * 1024;
  // The most that one call of reserve_line may be asked for.
  static constexpr std::size_t max_line = 512;

  explicit TextBuffer(TextSink& sink, std::size_t block_size = capacity)
      : sink_(sink), block_size_(block_size), block_(new char[block_size]) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Room for at least max_line characters; give the end to commit_line.
  char* reserve_line() { return reserve(max_line); }
  // Room for at least `size` characters (at most the block size); give the end
  // to commit_line.
  char* reserve(std::size_t size) {
    if (block_size_ - used_ < size) flush();
    return block_.get() + used_;
  }
  // Appends `text`, of any size.
  void append(std::string_view text) {
    while (!text.empty()) {
      const std::size_t piece = text.size() < block_size_ ? text.size() : block_size_;
      char* out = reserve(piece);
      std::memcpy(out, text.data(), piece);
      commit_line(out + piece);
      text.remove_prefix(piece);
    }
  }
  void commit_line(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

  // Passes everything held to the sink; false if any write so far failed.
  bool flush();
  // Passes what is held, then the first `size` bytes of `block` (a block of
  // block_size(), made elsewhere) to the sink as one of its own; the sink
  // may leave another block of that size in its place.
  bool pass_block(std::unique_ptr<char[]>& block, std::size_t size);
  std::size_t block_size() const { return block_size_; }
  bool failed() const { return failed_; }

 private:
  TextSink& sink_;
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace airtally
