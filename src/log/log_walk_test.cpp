// The walk's offsets, sizes and lengths of each read, and the first time
// read in full, over a log built here byte by byte.
#include "log/log_walk.h"

#include <gtest/gtest.h>

#include <memory>

#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::counting_body;
using testing::LogBuilder;

// Each size is the 2-byte length field plus the bytes read after it: 2 + 68 = 70, 2 + 28 = 30, 2 +
// 4 = 6, which puts the records at 0, 70, 100 and 106. The last one claims 68 bytes but holds 4 of
// time and 10 of body, so its read takes 16 and falls short.
TEST(LogWalk, OffsetsSizesAndLengthsOfEachRead) {
  const Bytes log = LogBuilder{}
                        .record(705837600)
                        .raw_record(28, 705837660, counting_body(24))
                        .raw_record(4, 705837720)
                        .raw_record(68, 705837780, counting_body(10))
                        .bytes;
  MemorySource source(log);
  // On the heap, as the stream holds its 128 KiB chunk inside itself.
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  LogWalk walk(*stream, time_base);
  const struct {
    ReadOutcome outcome;
    std::uint64_t offset, size;
    std::uint16_t length;
    bool at_end;
  } expected[] = {{ReadOutcome::complete, 0, 70, 68, false},
                  {ReadOutcome::complete, 70, 30, 28, false},
                  {ReadOutcome::time_only, 100, 6, 4, false},
                  {ReadOutcome::time_only, 106, 16, 68, true}};
  WalkStep step;
  for (const auto& e : expected) {
    ASSERT_TRUE(walk.next(step));
    EXPECT_EQ(step.outcome, e.outcome);
    EXPECT_EQ(step.offset, e.offset);
    EXPECT_EQ(step.size, e.size);
    EXPECT_EQ(step.length, e.length);
    EXPECT_EQ(step.at_end, e.at_end);
  }
  // The cut read set the end-of-file indicator, so next returns before reading again.
  EXPECT_FALSE(walk.next(step));
  EXPECT_EQ(walk.first().time(), 705837600u);
}

}  // namespace
}  // namespace airtally
