// airtally's table on its way out: lines built in large blocks, each block
// written by a writer thread while the next is filled, so that formatting
// and writing overlap.
#pragma once

#include <cstddef>

#include "text/background_sink.h"
#include "text/text_buffer.h"

namespace airtally {

class TableOutput {
 public:
  // Large enough that handing a block to the writer costs little beside
  // writing it; two blocks are held, whatever the log's size.
  static constexpr std::size_t block_size = 1024 * 1024;

  explicit TableOutput(TextSink& target) : writer_(target, block_size), buffer_(writer_, block_size) {}

  // Where the table's lines are built.
  TextBuffer& buffer() { return buffer_; }
  // Hands on what is left and waits for the writer; false when any write
  // failed, the last one included.
  bool finish();

 private:
  BackgroundSink writer_;
  TextBuffer buffer_;
};

}  // namespace airtally
