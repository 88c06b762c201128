#include "text/text_buffer.h"

#include <cerrno>

namespace airtally {

bool FileSink::write(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return true;
  if (error_number_ == 0) error_number_ = errno;
  return false;
}

bool TextBuffer::flush() {
  if (used_ > 0 && !failed_ && !sink_.write_block(block_, used_)) failed_ = true;
  used_ = 0;
  return !failed_;
}

}  // namespace airtally
