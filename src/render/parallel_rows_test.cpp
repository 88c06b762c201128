// The rows laid out by worker threads are RowWriter's, byte for byte and in
// order, across batches, blocks, logs and generations; a failed output
// keeps what was written before the failure and drops the rest.
#include "render/parallel_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_gen/random.h"

namespace airtally {
namespace {

using log_gen::Random;

// What dump tells a row writer, in order.
struct Call {
  enum Kind { begins_log, sets_generation, writes_row } kind;
  std::string name = {};  // begins_log
  LogGeneration generation = LogGeneration::current;
  std::uint64_t offset = 0;  // row
  LogTime time = 0;
  RecordBuffer body{};
};

// `logs` logs (one name twice) of `rows` records each, counters of every
// size, times across days, and the generation set early partway into the
// second log, as a log's first full time may decide.
std::vector<Call> dump_calls(std::size_t logs, std::size_t rows, std::uint64_t seed) {
  Random random(seed);
  std::vector<Call> calls;
  for (std::size_t l = 0; l < logs; ++l) {
    calls.push_back(
        {.kind = Call::begins_log, .name = l == 2 ? "folder/log-0.kx" : "folder/log-" + std::to_string(l) + ".kx"});
    LogTime time = 700000000 + static_cast<LogTime>(l) * 90000;
    for (std::size_t r = 0; r < rows; ++r) {
      if (l == 1 && r == rows / 3) calls.push_back({.kind = Call::sets_generation, .generation = LogGeneration::early});
      Call row{.kind = Call::writes_row};
      row.offset = r * 70 + (l == 1 ? 3 : 0);
      row.time = time += 1 + random.below(400);
      for (std::uint8_t& byte : row.body) byte = static_cast<std::uint8_t>(random.below(4) == 0 ? random.next() : 0);
      calls.push_back(row);
    }
  }
  return calls;
}

template <typename Rows>
void replay(Rows& rows, const std::vector<Call>& calls) {
  rows.write_header();
  WalkStep step;
  for (const Call& call : calls) {
    if (call.kind == Call::begins_log) rows.begin_log(call.name);
    if (call.kind == Call::sets_generation) rows.set_generation(call.generation);
    if (call.kind != Call::writes_row) continue;
    step.offset = call.offset;
    step.time = call.time;
    rows.write_row(step, call.body);
  }
}

// The plain writer's text for `calls`.
std::string plain_rows(const std::vector<Call>& calls, RowFormat format, const TimeZone& zone) {
  StringSink sink;
  TextBuffer out(sink);
  RowWriter rows(out, format, zone);
  replay(rows, calls);
  EXPECT_TRUE(out.flush());
  return sink.text();
}

// A zone whose offset changes inside the logs' times, once with seconds.
TimeZone changing_zone() {
  return TimeZone("Test/Changing", {{0, 3600}, {700050000, -16200}, {700150000, 3208}});
}

TEST(ParallelRowWriter, WritesThePlainRowsInOrder) {
  struct Case {
    RowFormat format;
    bool zoned;
    std::size_t logs, rows;
    std::size_t batch_rows;
    unsigned workers;
    std::size_t block_size;
  };
  const Case cases[] = {
      {RowFormat::csv, false, 1, 5, 64, 3, TextBuffer::capacity},        // fewer than a batch: no thread
      {RowFormat::csv, false, 1, 64, 64, 2, TextBuffer::capacity},       // exactly one batch
      {RowFormat::csv, false, 4, 3000, 7, 4, TextBuffer::capacity},      // many batches, logs between them
      {RowFormat::ndjson, false, 4, 3000, 100, 3, 4096},                 // rows across small blocks
      {RowFormat::csv, true, 3, 2000, 1, 2, 8192},                       // a batch a row
      {RowFormat::ndjson, true, 3, 5000, 256, 1, TextBuffer::capacity},  // one worker
      {RowFormat::csv, false, 2, 20000, ParallelRowWriter::default_batch_rows, 4, TextBuffer::capacity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << row_format_name(c.format) << (c.zoned ? " zoned" : "") << ", " << c.logs
                                      << " logs of " << c.rows << ", batches of " << c.batch_rows << ", " << c.workers
                                      << " workers, blocks of " << c.block_size);
    const TimeZone zone = c.zoned ? changing_zone() : TimeZone();
    const std::vector<Call> calls = dump_calls(c.logs, c.rows, c.rows);
    StringSink sink;
    TextBuffer out(sink, c.block_size);
    {
      ParallelRowWriter rows(out, c.format, zone, c.workers, c.batch_rows);
      replay(rows, calls);
      rows.finish();
      EXPECT_FALSE(rows.failed());
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text(), plain_rows(calls, c.format, zone));
  }
}

// A sink whose writes fail from the `fail_at`th on.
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

TEST(ParallelRowWriter, AFailedWriteKeepsWhatWentBeforeAndDropsTheRest) {
  const std::vector<Call> calls = dump_calls(2, 20000, 7);
  const std::string expected = plain_rows(calls, RowFormat::csv, TimeZone());
  for (const int fail_at : {1, 2, 5}) {
    SCOPED_TRACE(::testing::Message() << "failing from write " << fail_at);
    FailingSink sink(fail_at);
    TextBuffer out(sink, 4096);
    ParallelRowWriter rows(out, RowFormat::csv, TimeZone(), 3, 50);
    replay(rows, calls);
    rows.finish();
    EXPECT_TRUE(rows.failed());
    EXPECT_FALSE(out.flush());
    // Whole writes before the failure, in order, and none after it.
    EXPECT_EQ(sink.text(), expected.substr(0, sink.text().size()));
    EXPECT_LT(sink.text().size(), expected.size());
    EXPECT_EQ(sink.text().empty(), fail_at == 1);
  }
}

}  // namespace
}  // namespace airtally
