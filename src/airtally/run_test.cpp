// The run sequence over a log in memory: option matching, the generation,
// the last time and the totals.
#include "airtally/run.h"

#include <gtest/gtest.h>

#include <string>

#include "log_builder.h"

namespace airtally {
namespace {

using testing::LogBuilder;

TEST(TableGroupOf, MatchesAfterAsciiLowerCasingInPlace) {
  // The whole option must match, so a longer word or a trailing space names no group.
  const std::pair<const char*, std::optional<CounterGroup>> cases[] = {
      {"-b", CounterGroup::bytes},
      {"-B", CounterGroup::bytes},
      {"-c", CounterGroup::commands},
      {"-C", CounterGroup::commands},
      {"-d", CounterGroup::directories},
      {"-D", CounterGroup::directories},
      {"-bytes", std::nullopt},
      {"b", std::nullopt},
      {"", std::nullopt},
      {"sums.csv", std::nullopt},
      {"-b ", std::nullopt},
      {"\xC3\x89-b", std::nullopt},
  };
  for (const auto& [option, mode] : cases) {
    // A copy, because table_group_of writes into its argument.
    std::string text = option;
    EXPECT_EQ(table_group_of(text.data()), mode) << option;
  }
  std::string mixed = "-Bytes\xC3\x89Z";
  // Lower-casing comes before the comparison, so an option that names no group is changed too;
  // bytes outside A to Z stay as they are.
  table_group_of(mixed.data());
  EXPECT_EQ(mixed, "-bytes\xC3\x89z");
}

struct Tally {
  LogPass pass;
  std::string table;
};

// Runs tally_log over bytes in memory. The flush has to come before the sink is read, or rows
// still held in the buffer would be missing from the table.
Tally tally(const testing::Bytes& log_bytes, std::optional<CounterGroup> mode = CounterGroup::commands) {
  MemorySource source(log_bytes);
  LogStream log(source);
  StringSink sink;
  TextBuffer out(sink);
  TimeBase time_base;
  ActivityTable table{&out, &time_base, mode};
  Tally t{tally_log(log, table), {}};
  out.flush();
  t.table = sink.text();
  return t;
}

TEST(TallyLog, FirstTimeReadInFullDecidesTheGeneration) {
  // The first record has an empty body: its time alone decides.
  const Tally early = tally(LogBuilder{}.raw_record(4, 699840000).record(705837600).bytes, CounterGroup::bytes);
  EXPECT_EQ(early.pass.generation, LogGeneration::early);
  // The title waits for the first complete record, so 14/05 is the day of 705837600, not of the
  // record that decided the generation.
  EXPECT_TRUE(early.table.starts_with(
      "Broadcast activity 14/05 - (Bytes)\nHH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n"))
      << early.table;
  // One second after 699840000 the log is already current, and the later record at time 1 does not
  // change that. An empty log keeps LogPass's default.
  EXPECT_EQ(tally(LogBuilder{}.record(699840001).record(1).bytes).pass.generation, LogGeneration::current);
  EXPECT_EQ(tally({}).pass.generation, LogGeneration::current);
}

TEST(TallyLog, LastTime) {
  struct Case {
    const char* name;
    testing::Bytes log;
    LogTime last_time;
  };
  // The last time is the last one read, not the greatest. tally_log keeps one time variable for
  // the whole log, so a cut time field overwrites only the bytes that arrived: 705837600 ends in
  // byte 0x20, and a 0 there gives 705837568.
  const Case cases[] = {
      {"empty log", {}, 0},
      {"five bytes: no time read in full", {68, 0, 0x11, 0x22, 0x33}, 0},
      {"last complete record", LogBuilder{}.record(705837600).record(705837000).bytes, 705837000},
      {"length-4 record's time counts", LogBuilder{}.record(705837600).raw_record(4, 705899999).bytes, 705899999},
      {"cut one byte into a time field, that byte 0", LogBuilder{}.record(705837600).raw({68, 0, 0}).bytes, 705837568},
  };
  for (const Case& c : cases) EXPECT_EQ(tally(c.log).pass.last_time, c.last_time) << c.name;
}

TEST(TallyLog, TotalsOnlyFromCompleteRecords) {
  CounterBlock b;
  b[Counter::start_cmds] = 5;
  b[Counter::reserved] = 77;
  const Tally t = tally(LogBuilder{}
                            .record(705837600, b)
                            .raw_record(4, 705837660)
                            .record(705837720, b)
                            .raw_record(68, 705837780, testing::counting_body(30))
                            .bytes);
  // Only the two full records add up, 5 + 5. The length-4 record and the one cut after 30 body
  // bytes add nothing, yet the cut record's time still becomes the last time.
  EXPECT_EQ(t.pass.totals[Counter::start_cmds], 10u);
  EXPECT_EQ(t.pass.totals[Counter::reserved], 0u);
  EXPECT_EQ(t.pass.last_time, 705837780u);
  EXPECT_FALSE(t.pass.read_failed);
}

TEST(TallyLog, ShortBodyKeepsEarlierCountersInTheBuffer) {
  CounterBlock first;
  first[Counter::fill_cmds] = 1;
  first[Counter::dir_requests] = 9;
  // Length 28: a 24-byte body that sets fill_cmds to 2 and zeroes the rest of
  // the command counters; dir_requests stays the first record's 9.
  testing::Bytes body(24, 0);
  body[0] = 2;
  const Tally t =
      tally(LogBuilder{}.record(705837600, first).raw_record(28, 705837660, body).bytes, CounterGroup::directories);
  // 1 + 2 for the counter the short body sets, and 9 + 9 for the one it leaves alone. This holds
  // because tally_log hands its own record buffer on to tally_rows, uncleared.
  EXPECT_EQ(t.pass.totals[Counter::fill_cmds], 3u);
  EXPECT_EQ(t.pass.totals[Counter::dir_requests], 18u);
}

}  // namespace
}  // namespace airtally
