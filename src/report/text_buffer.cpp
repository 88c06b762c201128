/*
 * Hands buffered text to a sink; after one failed write, later flushes drop their text and return
 * false.
 */
#include "report/text_buffer.h"

namespace airtally {

bool FileSink::write(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool TextBuffer::flush() {
  if (used_ > 0 && !failed_ && !sink_.write({block_.get(), used_})) failed_ = true;
  used_ = 0;
  return !failed_;
}

}  // namespace airtally
