// The counter sums held to a plain field-by-field sum over random bodies
// and generations, airtally's wrapped totals to add_counters, a log's
// times, and the bytes not sent.
#include "analysis/counter_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace airtally {
namespace {

// A random body, its counters often at the top of 32 bits so that a
// wrapped sum would show.
CounterBlock random_block(std::mt19937& rng) {
  CounterBlock c;
  // A quarter of the counters get the 32-bit maximum; of the others, one in five is drawn from the
  // full range and the rest stay below 1000.
  for (std::uint32_t& v : c.values)
    v = static_cast<std::uint32_t>(rng() % 4 == 0 ? 4294967295u : rng() % 5 == 0 ? rng() : rng() % 1000);
  return c;
}

TEST(CounterSums, EachAddIsTheFieldByFieldSumOfWhatItCounts) {
  std::mt19937 rng(17);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    CounterSums held, counted, first_half, second_half;
    std::uint64_t records = 0;
    std::array<std::uint64_t, counter_count> plain_held{}, plain_counted{};
    CounterBlock airtally;
    // May be 0, which leaves every sum at zero, and need not be even.
    const int n = static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) {
      const CounterBlock block = random_block(rng);
      const RecordBuffer body = encode_counter_block(block);
      // Drawn per record, so one sum mixes both generations: what is taken back out must be that
      // record's own bytes.
      const LogGeneration generation = rng() % 3 == 0 ? LogGeneration::early : LogGeneration::current;
      ++records;
      for (std::size_t k = 0; k < counter_count; ++k) {
        // Summed from the block, not the encoded body, so a counter read from the wrong place in
        // the body shows too.
        plain_held[k] += block.values[k];
        if (counts(generation, static_cast<Counter>(k))) plain_counted[k] += block.values[k];
      }
      add_counters(block, airtally);
      held.add(body);
      counted.add(body, generation);
      (i < n / 2 ? first_half : second_half).add(body);
    }
    EXPECT_EQ(held.records, records);
    EXPECT_EQ(counted.records, records);
    EXPECT_EQ(held.counters, plain_held);
    EXPECT_EQ(counted.counters, plain_counted);
    // Checked apart from plain_counted, which relies on the same counts() as the code under test.
    EXPECT_EQ(counted[Counter::reserved], 0u);
    // With n = 5, records 0 and 1 are in the first half and 2 to 4 in the second; joined, they
    // must equal the single pass, record count included.
    first_half.add(second_half);
    EXPECT_EQ(first_half, held);
    // Two maxima sum to 8589934590, whose low 32 bits, 4294967294, are what wrapping addition
    // gives.
    EXPECT_EQ(wrapped_totals(held), airtally);
  }
}

TEST(LogSums, KeepTheEarliestAndLatestTimesInAnyOrder) {
  CounterBlock top;
  top.values.fill(4294967295u);
  const RecordBuffer body = encode_counter_block(top);
  LogSums sums;
  // 0 is a real time and not the last one added: were a `first` of 0 taken to mean empty,
  // 705887999 would replace it.
  for (LogTime t : {705837600u, 705801600u, 4294967295u, 0u, 705887999u}) sums.add(t, body);
  EXPECT_EQ(sums.records, 5u);
  EXPECT_EQ(sums.first, 0u);
  EXPECT_EQ(sums.last, 4294967295u);
  // The 64-bit operand keeps the product at 21474836475; in 32 bits it would wrap to 4294967291.
  for (std::uint64_t sum : sums.counters) EXPECT_EQ(sum, 5 * std::uint64_t{4294967295u});
  LogSums one;
  one.add(705801600u, body);
  EXPECT_EQ(one.first, 705801600u);
  EXPECT_EQ(one.last, 705801600u);
}

TEST(BytesNotSent, RequestedLessTransmittedNeverBelowNothing) {
  const struct {
    std::uint64_t requested, transmitted, not_sent;
    double share;
  } cases[] = {
      {1000, 750, 250, 0.25}, {1000, 1000, 0, 0},
      {1000, 1200, 0, 0},  // more sent than asked: none missing
      {0, 0, 0, 0},        // none requested: no share
      {0, 5, 0, 0},           {std::uint64_t{1} << 40, 0, std::uint64_t{1} << 40, 1},  // past 32 bits
  };
  for (const auto& c : cases) {
    CounterSums sums;
    sums.counters[position(Counter::bytes_requested)] = c.requested;
    sums.counters[position(Counter::bytes_transmitted)] = c.transmitted;
    // For 1000 less 1200, a bare unsigned subtraction would wrap to nearly 2^64.
    EXPECT_EQ(bytes_not_sent(sums), c.not_sent) << c.requested << " less " << c.transmitted;
    EXPECT_DOUBLE_EQ(share_not_sent(sums), c.share) << c.requested << " less " << c.transmitted;
  }
}

}  // namespace
}  // namespace airtally
