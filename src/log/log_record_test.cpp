// The record reader: outcomes, the caller's time, the record buffer and the
// end-of-file indicator after each call.
#include "log/log_record.h"

#include <gtest/gtest.h>

#include <optional>

#include "log_builder.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::counting_body;
using testing::LogBuilder;

// The buffer that a sequence of bodies leaves: each replaces its leading bytes.
RecordBuffer buffer_after(std::initializer_list<Bytes> bodies) {
  // Starts zeroed, as the reader's buffer does, and is not cleared between bodies: after one of 64
  // bytes and one of 24, bytes 24 to 63 are still the first body's. Bytes past the 64th are
  // dropped, so a 96-byte body can be given as it is.
  RecordBuffer buffer{};
  for (const Bytes& body : bodies)
    for (std::size_t i = 0; i < body.size() && i < buffer.size(); ++i) buffer[i] = body[i];
  return buffer;
}

// What one call of read_record returns and the state it leaves. The time and the buffer carry over
// from call to call, so a step states their whole value, not just what its own record changed.
struct Step {
  ReadOutcome outcome;
  LogTime time;
  RecordBuffer buffer;
  // Set once a read has come up short, not when the last byte is taken: after the only record of a
  // log it is still false, and the next call, which finds nothing, sets it.
  bool at_end;
};

struct ReaderCase {
  const char* name;
  Bytes log;
  // The caller's time before the first call. A value other than 0 shows what a call leaves alone:
  // with no time byte read, 7 stays 7.
  LogTime initial_time;
  std::vector<Step> steps;
};

constexpr auto no_record = ReadOutcome::no_record;
constexpr auto time_only = ReadOutcome::time_only;
constexpr auto complete = ReadOutcome::complete;

std::vector<ReaderCase> reader_cases() {
  const Bytes full = counting_body(64, 1);
  const Bytes other = counting_body(64, 101);
  const Bytes big = counting_body(96, 201);
  // These 6 bytes and the 64 of `full` make 70, of which the buffer holds the first 64: the head
  // and 58 bytes of the body.
  Bytes swallowed{68, 0, 6, 0, 0, 0};  // the next record's head, then its body
  swallowed.insert(swallowed.end(), full.begin(), full.end());
  std::vector<ReaderCase> cases;
  cases.push_back({"empty log", {}, 7, {{no_record, 7, {}, true}}});
  cases.push_back({"one byte of length", {0x44}, 7, {{no_record, 7, {}, true}}});
  cases.push_back(
      {"one complete record",
       LogBuilder{}.raw_record(68, 705837600, full).bytes,
       0,
       {{complete, 705837600, buffer_after({full}), false}, {no_record, 705837600, buffer_after({full}), true}}});
  // Three of the four time bytes arrive, and each replaces one byte from the low end: 0xAABBCCDD
  // becomes 0xAA332211.
  cases.push_back({"five bytes: cut time keeps the earlier high-order bytes",
                   {0x44, 0x00, 0x11, 0x22, 0x33},
                   0xAABBCCDD,
                   {{no_record, 0xAA332211, {}, true}}});
  cases.push_back({"length 4 gives time only and consumes nothing more",
                   LogBuilder{}.raw_record(4, 100).raw_record(68, 200, full).bytes,
                   0,
                   {{time_only, 100, {}, false},
                    {complete, 200, buffer_after({full}), false},
                    {no_record, 200, buffer_after({full}), true}}});
  // The length counts the 4 bytes of the time, so 28 means a body of 24. All of it arrives, which
  // makes the outcome complete although the buffer is only partly replaced.
  cases.push_back(
      {"length 28 replaces only the first 24 bytes",
       LogBuilder{}.raw_record(68, 1, full).raw_record(28, 2, Bytes(other.begin(), other.begin() + 24)).bytes,
       0,
       {{complete, 1, buffer_after({full}), false},
        {complete, 2, buffer_after({full, Bytes(other.begin(), other.begin() + 24)}), false},
        {no_record, 2, buffer_after({full, Bytes(other.begin(), other.begin() + 24)}), true}}});
  // The log holds 16 bytes, too few for the 70 that the one-step read peeks at, so the record is
  // read by fields and its body stops after 10 bytes.
  cases.push_back({"cut body keeps the bytes that arrived",
                   LogBuilder{}.raw_record(68, 9, Bytes(other.begin(), other.begin() + 10)).bytes,
                   0,
                   {{time_only, 9, buffer_after({Bytes(other.begin(), other.begin() + 10)}), true}}});
  // A length of 100 gives a body of 96 bytes: 64 are kept and 32 skipped. The second step holds
  // only if the skip ends exactly where the next record starts.
  cases.push_back({"oversized body: first 64 bytes kept, the rest skipped",
                   LogBuilder{}.raw_record(100, 5, big).raw_record(68, 6, full).bytes,
                   0,
                   {{complete, 5, buffer_after({big}), false},
                    {complete, 6, buffer_after({full}), false},
                    {no_record, 6, buffer_after({full}), true}}});
  // Of the 96 body bytes 70 are there: the buffer is filled, but the skip gets 6 of its 32 bytes,
  // so the outcome is time_only.
  cases.push_back({"oversized body cut inside the skipped part",
                   LogBuilder{}.raw_record(100, 5, Bytes(big.begin(), big.begin() + 70)).bytes,
                   0,
                   {{time_only, 5, buffer_after({big}), true}}});
  // 0 - 4 wraps to 65532 in 16 bits. The next record's 70 bytes are taken as the start of that
  // body: 64 go to the buffer, and the skip of the other 65468 ends after 6.
  cases.push_back({"length 0 swallows the next record as its body",
                   LogBuilder{}.raw_record(0, 5).raw_record(68, 6, full).bytes,
                   0,
                   {{time_only, 5, buffer_after({swallowed}), true}}});
  // 3 - 4 wraps to 65535, and here all those bytes exist: 64 are kept, 65471 skipped, and the next
  // record is read in step. The steps stop before the end of the log, which a case is free to do.
  cases.push_back(
      {"length 3 with all of its 65535 body bytes is complete",
       LogBuilder{}.raw_record(3, 5, Bytes(65535, 0xEE)).raw_record(68, 6, full).bytes,
       0,
       {{complete, 5, buffer_after({Bytes(64, 0xEE)}), false}, {complete, 6, buffer_after({full}), false}}});
  return cases;
}

TEST(ReadRecord, MatchesTableOfByteSequences) {
  for (const ReaderCase& c : reader_cases()) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.log);
    LogStream log(source);
    // Both are declared outside the loop over the calls, since the cases check what earlier
    // records leave behind in them.
    LogTime time = c.initial_time;
    RecordBuffer buffer{};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      const Step& want = c.steps[i];
      EXPECT_EQ(read_record(log, time, buffer), want.outcome);
      EXPECT_EQ(time, want.time);
      EXPECT_EQ(buffer, want.buffer);
      EXPECT_EQ(log.at_end(), want.at_end);
      // A log that is cut short is at its end, which is not a read error.
      EXPECT_FALSE(log.failed());
    }
  }
}

TEST(ReadRecord, LogCutAtEveryByteOffset) {
  // Mixed records: complete, empty body, short body, oversized body.
  const testing::MixedLog mixed = testing::mixed_log();
  const LogBuilder& b = mixed.log;
  const std::vector<testing::LaidRecord>& laid = mixed.records;

  // The bound is inclusive, so the uncut log is tried too, as is the empty one.
  for (std::size_t size = 0; size <= b.bytes.size(); ++size) {
    SCOPED_TRACE("cut at " + std::to_string(size));
    const Bytes cut(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(size));
    MemorySource source(cut);
    LogStream log(source);
    LogTime time = 0;
    RecordBuffer buffer{};
    testing::CutExpectation got;
    int calls = 0;
    // A cut that falls between two records needs one more call to set the end indicator. The limit
    // of 100 calls turns a reader that never gets there into a failed assertion below instead of
    // an endless loop.
    while (!log.at_end() && calls++ < 100) {
      switch (read_record(log, time, buffer)) {
        case ReadOutcome::complete:
          ++got.complete;
          break;
        case ReadOutcome::time_only:
          ++got.time_only;
          break;
        // Not counted, but the call may have changed the time: a cut inside a time field leaves
        // the low bytes that arrived over the earlier time, and the last time is compared at those
        // cuts too.
        case ReadOutcome::no_record:
          break;
      }
    }
    const testing::CutExpectation want = testing::expect_cut(laid, size);
    ASSERT_TRUE(log.at_end());
    EXPECT_EQ(got.complete, want.complete);
    EXPECT_EQ(got.time_only, want.time_only);
    EXPECT_EQ(time, want.last_time);
  }
}

TEST(ReadRecord, RecordsAcrossChunkBoundaries) {
  LogBuilder b;
  const int records = 3000;  // about three chunks of the stream
  for (int i = 0; i < records; ++i) {
    CounterBlock block;
    // Two counters far apart in the body, the seventh and the last, differ from record to record,
    // so a body that is shifted or stale after a chunk boundary shows.
    block[Counter::bytes_requested] = static_cast<std::uint32_t>(i);
    block[Counter::dir_bytes_transmitted] = static_cast<std::uint32_t>(i) * 7;
    b.record(1000 + static_cast<LogTime>(i), block);
  }
  MemorySource source(b.bytes);
  LogStream log(source);
  LogTime time = 0;
  RecordBuffer buffer{};
  for (int i = 0; i < records; ++i) {
    // An assertion rather than an expectation: once one record is misread, those after it would
    // fail as well.
    ASSERT_EQ(read_record(log, time, buffer), ReadOutcome::complete) << i;
    ASSERT_EQ(time, 1000u + static_cast<LogTime>(i));
    const CounterBlock block = decode_counter_block(buffer);
    ASSERT_EQ(block[Counter::bytes_requested], static_cast<std::uint32_t>(i));
    ASSERT_EQ(block[Counter::dir_bytes_transmitted], static_cast<std::uint32_t>(i) * 7);
  }
  EXPECT_EQ(read_record(log, time, buffer), ReadOutcome::no_record);
  EXPECT_TRUE(log.at_end());
}

// A source that delivers some good bytes, then fails.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(Bytes good) : good_(std::move(good)) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override {
    const std::size_t n = std::min(size, good_.size() - given_);
    std::copy_n(good_.begin() + static_cast<std::ptrdiff_t>(given_), n, dest);
    given_ += n;
    // A read that gives fewer bytes than asked for has failed, even when it gives some, so good
    // bytes and the failure can come from the same call.
    failed_ = n < size;
    return n;
  }
  bool failed() const override { return failed_; }

 private:
  Bytes good_;
  std::size_t given_ = 0;
  bool failed_ = false;
};

TEST(ReadRecord, ReadErrorSetsErrorNotEndOfFile) {
  // Two whole records, then a length field and one byte of a time.
  FailingSource source(LogBuilder{}.record(10).record(20).raw({68, 0, 1}).bytes);
  LogStream log(source);
  LogTime time = 0;
  RecordBuffer buffer{};
  EXPECT_EQ(read_record(log, time, buffer), ReadOutcome::complete);
  EXPECT_EQ(read_record(log, time, buffer), ReadOutcome::complete);
  // The records before the failure are still read in full, and the stream reports no error until a
  // record needs bytes that did not arrive.
  EXPECT_FALSE(log.failed());
  EXPECT_EQ(read_record(log, time, buffer), ReadOutcome::no_record);
  EXPECT_TRUE(log.failed());
  EXPECT_FALSE(log.at_end());
}

TEST(CounterBlock, DecodesLittleEndianInBodyOrder) {
  Bytes body;
  // The top byte is i + 1 and the low byte i, so a reversed byte order or a neighbour's value
  // shows: counter 6 is 0x07000006, stored as 06 00 00 07.
  for (std::uint32_t i = 0; i < 16; ++i) testing::append_u32(body, 0x01000000u * (i + 1) + i);
  RecordBuffer buffer{};
  std::copy(body.begin(), body.end(), buffer.begin());
  const CounterBlock b = decode_counter_block(buffer);
  EXPECT_EQ(b[Counter::fill_cmds], 0x01000000u);
  EXPECT_EQ(b[Counter::start_cmds], 0x02000001u);
  EXPECT_EQ(b[Counter::no_third], 0x06000005u);
  EXPECT_EQ(b[Counter::bytes_requested], 0x07000006u);
  EXPECT_EQ(b[Counter::bytes_overwritten], 0x08000007u);
  EXPECT_EQ(b[Counter::bytes_pfh_error], 0x0A000009u);
  EXPECT_EQ(b[Counter::bytes_transmitted], 0x0D00000Cu);
  EXPECT_EQ(b[Counter::reserved], 0x0E00000Du);
  EXPECT_EQ(b[Counter::dir_bytes_transmitted], 0x1000000Fu);
  // Encoding gives back all 64 bytes, which also covers the counters not named above.
  EXPECT_EQ(encode_counter_block(b), buffer);
}

}  // namespace
}  // namespace airtally
