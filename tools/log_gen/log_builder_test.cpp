// The builder's bytes against the record layout written out by hand, and a
// complete record read back by the core's reader.
#include "log_gen/log_builder.h"

#include <gtest/gtest.h>

#include <memory>

#include "log/log_stream.h"

namespace airtally::log_gen {
namespace {

TEST(LogBuilder, BytesFollowTheRecordLayout) {
  CounterBlock block;
  block[Counter::fill_cmds] = 0x04030201;
  block[Counter::dir_bytes_transmitted] = 0xFFFFFFFE;
  Bytes complete = {68, 0, 0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4};
  // Ten bytes are there already; growing to 66 fills the counters between the first and the last
  // with zeros, and the last counter's four bytes then end the record at 70.
  complete.resize(6 + 60);
  complete.insert(complete.end(), {0xFE, 0xFF, 0xFF, 0xFF});

  const struct {
    const char* name;
    Bytes built, expected;
  } cases[] = {
      {"a complete record", LogBuilder{}.record(0x11223344, block).bytes, complete},
      {"any length and body",
       LogBuilder{}.raw_record(0x1234, 0xA0B0C0D0, {7, 8}).bytes,
       {0x34, 0x12, 0xD0, 0xC0, 0xB0, 0xA0, 7, 8}},
      {"a record cut in its time", LogBuilder{}.raw_record(68, 0x01020304).cut(1).bytes, {68, 0, 4, 3, 2}},
      {"raw bytes after a record",
       LogBuilder{}.raw_record(4, 0).raw({9}).raw(Bytes{10, 11}).bytes,
       {4, 0, 0, 0, 0, 0, 9, 10, 11}},
      {"a counting body wraps after 255", counting_body(4, 254), {254, 255, 0, 1}},
      {"a counting body from 1", counting_body(3), {1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(LogBuilder, CompleteRecordReadsBack) {
  CounterBlock block;
  // The multiplier is odd, so the counters are all different and none is 0: one read from the
  // wrong place would show.
  for (std::size_t i = 0; i < counter_count; ++i) block.values[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
  // The second record has the largest 32-bit time and a default block.
  const Bytes log = LogBuilder{}.record(705837600, block).record(4294967295u).bytes;
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  LogTime time = 0;
  RecordBuffer body{};
  ASSERT_EQ(read_record(*stream, time, body), ReadOutcome::complete);
  EXPECT_EQ(time, 705837600u);
  EXPECT_EQ(decode_counter_block(body), block);
  ASSERT_EQ(read_record(*stream, time, body), ReadOutcome::complete);
  EXPECT_EQ(time, 4294967295u);
  // The buffer held the first record's counters, none of them 0, so this also shows that the
  // second read replaced them.
  EXPECT_EQ(decode_counter_block(body), CounterBlock{});
  // The log ends exactly after a record, which reads as no record rather than a partial one.
  EXPECT_EQ(read_record(*stream, time, body), ReadOutcome::no_record);
  EXPECT_TRUE(stream->at_end());
  // Two records of 70 bytes; the read at the end moved nothing on.
  EXPECT_EQ(stream->position(), 140u);
}

}  // namespace
}  // namespace airtally::log_gen
