/*
 * Passes filled blocks to a sink and makes a failed write stick.
 */
#include "text/text_buffer.h"

#include "text/file_writer.h"

namespace airtally {

bool FileSink::write(std::string_view text) {
  const int error = write_to_stream(file_, text);
  if (error == 0) return true;
  if (error_number_ == 0) error_number_ = error;
  return false;
}

// The block is emptied even after a failure, so reserve() still has room.
bool TextBuffer::flush() {
  if (used_ > 0 && !failed_ && !sink_.write_block(block_, used_)) failed_ = true;
  used_ = 0;
  return !failed_;
}

// Held text goes first, which keeps the output in order.
bool TextBuffer::pass_block(std::unique_ptr<char[]>& block, std::size_t size) {
  if (!flush()) return false;
  if (size > 0 && !sink_.write_block(block, size)) failed_ = true;
  return !failed_;
}

}  // namespace airtally
