// The block buffer: a failed write is kept and reported.
#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace airtally {
namespace {

// A sink that fails after its first block: the buffer reports the failure.
class FullDisk final : public TextSink {
 public:
  bool write(std::string_view) override { return writes_++ == 0; }

 private:
  int writes_ = 0;
};

TEST(TextBuffer, ReportsAFailedWrite) {
  FullDisk sink;
  TextBuffer out(sink);
  for (std::size_t i = 0; i < 3 * TextBuffer::capacity / 61; ++i) {
    char* line = out.reserve_line();
    line = std::fill_n(line, 60, 'x');
    *line++ = '\n';
    out.commit_line(line);
  }
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.flush());
}

}  // namespace
}  // namespace airtally
