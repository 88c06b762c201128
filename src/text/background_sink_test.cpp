// Blocks written from the writer thread arrive whole and in order, and a
// failed write is reported.
#include "text/background_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace airtally {
namespace {

// A sink that fails from its `fail_at`th write on.
class FailingSink final : public TextSink {
 public:
  explicit FailingSink(int fail_at) : fail_at_(fail_at) {}
  bool write(std::string_view text) override {
    if (++writes_ >= fail_at_) return false;
    text_.append(text);
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  int fail_at_;
  int writes_ = 0;
  std::string text_;
};

std::string numbered_lines(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the output, in order\n";
  return text;
}

TEST(BackgroundSink, BlocksArriveWholeAndInOrder) {
  const std::string expected = numbered_lines(200000);  // dozens of blocks
  StringSink target;
  BackgroundSink background(target, TextBuffer::capacity);
  const auto out = std::make_unique<TextBuffer>(background);
  for (std::size_t at = 0; at < expected.size();) {
    const std::size_t end = expected.find('\n', at) + 1;
    out->append(std::string_view(expected).substr(at, end - at));
    at = end;
  }
  EXPECT_TRUE(out->flush());
  EXPECT_TRUE(background.finish());
  EXPECT_EQ(target.text(), expected);
}

TEST(BackgroundSink, AFailedWriteIsReportedAndStopsTheRest) {
  FailingSink target(3);
  BackgroundSink background(target, TextBuffer::capacity);
  const auto out = std::make_unique<TextBuffer>(background);
  out->append(numbered_lines(100000));
  out->flush();
  EXPECT_FALSE(background.finish());
  EXPECT_EQ(target.text().size(), 2 * TextBuffer::capacity);
}

// A sink whose `fail_at`th write alone fails, as a full disk may refuse
// one write and take the next.
class FailingOnceSink final : public TextSink {
 public:
  explicit FailingOnceSink(int fail_at) : fail_at_(fail_at) {}
  bool write(std::string_view text) override {
    if (++writes_ == fail_at_) return false;
    text_.append(text);
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  int fail_at_;
  int writes_ = 0;
  std::string text_;
};

// With blocks waiting for the writer, the order holds, and once a write
// fails the blocks still waiting are dropped: the target keeps what it had
// before the failure, as with one block at a time.
TEST(BackgroundSink, BlocksWaitingInLineKeepTheOrderAndFailAsOne) {
  const std::string expected = numbered_lines(200000);
  for (const std::size_t depth : {std::size_t{2}, std::size_t{4}, std::size_t{16}}) {
    SCOPED_TRACE(testing::Message() << depth << " blocks waiting");
    StringSink target;
    BackgroundSink background(target, TextBuffer::capacity, depth);
    const auto out = std::make_unique<TextBuffer>(background);
    out->append(expected);
    EXPECT_TRUE(out->flush());
    EXPECT_TRUE(background.finish());
    EXPECT_EQ(target.text(), expected);

    FailingOnceSink failing(3);
    BackgroundSink failing_background(failing, TextBuffer::capacity, depth);
    const auto failing_out = std::make_unique<TextBuffer>(failing_background);
    failing_out->append(expected);
    failing_out->flush();
    EXPECT_FALSE(failing_background.finish());
    EXPECT_EQ(failing.text(), expected.substr(0, 2 * TextBuffer::capacity));
  }
}

}  // namespace
}  // namespace airtally
