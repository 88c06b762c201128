// The table through the program's way out, its writer thread, is the table
// written straight to a sink, byte for byte over many blocks; and a write
// that fails, the last one among them, is reported.
#include "airtally/table_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "airtally/run.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::LogBuilder;

// A sink that keeps what it is given and fails its `fail_at`th write and
// every one after.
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

// A log of `records` records, one a minute, with counters that change.
testing::Bytes varied_log(LogTime records) {
  LogBuilder log;
  for (LogTime i = 0; i < records; ++i) {
    CounterBlock block;
    for (std::size_t c = 0; c < counter_count; ++c)
      block.values[c] = static_cast<std::uint32_t>((i * 7919u + c * 104729u) % 100000u);
    log.record(705801600 + 60 * i, block);
  }
  return log.bytes;
}

// The table of `log` through the program's way out into `target`; the
// finish's result.
bool table_through_writer(const testing::Bytes& log_bytes, TextSink& target) {
  MemorySource source(log_bytes);
  const auto log = std::make_unique<LogStream>(source);
  const auto out = std::make_unique<TableOutput>(target);
  TimeBase time_base;
  ActivityTable table{&out->buffer(), &time_base, CounterGroup::bytes};
  tally_log(*log, table);
  return out->finish();
}

// The table of `log` written straight into a sink.
std::string table_written_straight(const testing::Bytes& log_bytes) {
  MemorySource source(log_bytes);
  const auto log = std::make_unique<LogStream>(source);
  StringSink straight;
  TextBuffer out(straight);
  TimeBase time_base;
  ActivityTable table{&out, &time_base, CounterGroup::bytes};
  tally_log(*log, table);
  EXPECT_TRUE(out.flush());
  return straight.text();
}

TEST(TableOutput, TheTableOfManyBlocksIsTheOneWrittenStraight) {
  const testing::Bytes log_bytes = varied_log(60000);  // some 5 MB of rows
  const std::string straight = table_written_straight(log_bytes);
  ASSERT_GT(straight.size(), 4 * TableOutput::block_size);
  StringSink through;
  EXPECT_TRUE(table_through_writer(log_bytes, through));
  EXPECT_EQ(through.text(), straight);
}

TEST(TableOutput, AFailedWriteIsReportedWhereverItFalls) {
  // The table takes five blocks: a failure at the first, a middle and the
  // last write, which nothing is handed after. The blocks before it arrive
  // whole, the rest not at all.
  const testing::Bytes log_bytes = varied_log(60000);
  const std::string straight = table_written_straight(log_bytes);
  for (int fail_at : {1, 3, 5}) {
    FailingSink target(fail_at);
    EXPECT_FALSE(table_through_writer(log_bytes, target)) << fail_at;
    const std::size_t blocks = static_cast<std::size_t>(fail_at - 1);
    EXPECT_TRUE(straight.starts_with(target.text())) << fail_at;
    EXPECT_LE(target.text().size(), blocks * TableOutput::block_size) << fail_at;
    EXPECT_GE(target.text().size(), blocks * (TableOutput::block_size - TextBuffer::max_line)) << fail_at;
  }
  FailingSink never(100);
  EXPECT_TRUE(table_through_writer(log_bytes, never));
  EXPECT_EQ(never.text(), straight);
}

}  // namespace
}  // namespace airtally
