// Golden table output for every counter group and both log generations.
#include "airtally/activity_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace airtally {
namespace {

// Compares the exact text of the activity table, padding and trailing spaces included, with
// expected output for hand-built records. The tests share one path: table_of prints the rows in
// the given order through a fresh table into a string sink and returns the text. The byte blocks
// are printed under both log generations, so the same input shows what an early log leaves out.
constexpr LogTime may14_100559 = 705837959;  // 14 May 1992, 10:05:59 UTC

struct Row {
  LogTime time;
  CounterBlock block;
};

std::string table_of(std::optional<CounterGroup> mode, LogGeneration generation, const std::vector<Row>& rows) {
  StringSink sink;
  TextBuffer out(sink);
  TimeBase time_base;
  ActivityTable table{&out, &time_base, mode, generation};
  for (const Row& row : rows) print_activity_row(table, row.time, row.block);
  // Rows may still sit in the buffer, so the flush must come before the sink's text is read.
  out.flush();
  return sink.text();
}

CounterBlock commands_12_3_12() {
  // The counters left unset are expected to print as 0, so a new block has to start zeroed.
  CounterBlock b;
  b[Counter::start_cmds] = 12;
  b[Counter::fill_cmds] = 3;
  b[Counter::end_cmds] = 12;
  return b;
}

// Requested exceeds the other six byte counters by 234.
CounterBlock bytes_with_remainder_234() {
  CounterBlock b;
  b[Counter::bytes_requested] = 1000234;
  b[Counter::bytes_transmitted] = 900000;
  // An early log has no column for this counter or the next, so these values must not appear
  // there.
  b[Counter::bytes_overwritten] = 50000;
  b[Counter::bytes_too_old] = 25000;
  b[Counter::bytes_ended] = 15000;
  b[Counter::bytes_fopen_error] = 7000;
  b[Counter::bytes_pfh_error] = 3000;
  return b;
}

// Overwritten of 4294967295 prints unsigned; the remainder goes negative.
CounterBlock bytes_with_negative_remainder() {
  CounterBlock b;
  b[Counter::bytes_requested] = 10;
  b[Counter::bytes_transmitted] = 20;
  // In 32 bits, 10 - 20 - 4294967295 wraps to 4294967287, which reads as -9 when signed.
  b[Counter::bytes_overwritten] = 4294967295u;
  return b;
}

TEST(ActivityTable, Commands) {
  CounterBlock nos;
  nos[Counter::no_first] = 1;
  nos[Counter::no_second] = 22;
  // Six digits overflow the five-wide column: the field grows to seven characters, leading space
  // included, rather than being cut.
  nos[Counter::no_third] = 100000;
  nos[Counter::start_cmds] = static_cast<std::uint32_t>(-5);
  EXPECT_EQ(table_of(CounterGroup::commands, LogGeneration::current,
                     {{may14_100559, commands_12_3_12()}, {may14_100559 + 60, nos}}),
            "Broadcast activity 14/05 - (Commands)\n"
            "HH:MM Start  Fill   End  NO-1  NO-2  NO-3\n"
            "10:05    12     3    12     0     0     0 \n"
            "10:06    -5     0     0     1    22  100000 \n");
}

TEST(ActivityTable, BytesCurrentLog) {
  EXPECT_EQ(
      table_of(CounterGroup::bytes, LogGeneration::current,
               {{may14_100559, bytes_with_remainder_234()}, {may14_100559 + 3600, bytes_with_negative_remainder()}}),
      "Broadcast activity 14/05 - (Bytes)\n"
      "HH:MM   Req'd     Tx'd    OvrWr     TooOld    Ended    Fopen   PFHerr\n"
      "10:05  1000234   900000      50000    25000    15000     7000     3000  (    234)\n"
      "11:05       10       20 4294967295        0        0        0        0  (     -9)\n");
}

TEST(ActivityTable, BytesEarlyLogHasFiveCountersAndNoRemainder) {
  EXPECT_EQ(table_of(CounterGroup::bytes, LogGeneration::early,
                     {{699000000, bytes_with_remainder_234()}, {699000060, bytes_with_negative_remainder()}}),
            "Broadcast activity 25/02 - (Bytes)\n"
            "HH:MM   Req'd     Tx'd    Ended    Fopen   PFHerr\n"
            "06:40  1000234   900000    15000     7000     3000 \n"
            "06:41       10       20        0        0        0 \n");
}

TEST(ActivityTable, Directories) {
  CounterBlock small;
  small[Counter::dir_requests] = 42;
  small[Counter::dir_bytes_transmitted] = 123456;
  CounterBlock wide;
  wide[Counter::dir_requests] = 100000;
  wide[Counter::dir_bytes_transmitted] = static_cast<std::uint32_t>(-5);
  // The second row is one second after 10:05:59; the first still shows 10:05 because seconds are
  // dropped, not rounded.
  EXPECT_EQ(
      table_of(CounterGroup::directories, LogGeneration::current, {{may14_100559, small}, {may14_100559 + 1, wide}}),
      "Broadcast activity 14/05 - (Directories)\n"
      "HH:MM Requests Tx'd\n"
      "10:05    42   123456 \n"
      "10:06  100000       -5 \n");
}

TEST(ActivityTable, NoGroupShowsOnlyTimesOfDay) {
  // Without a group the title stops after its dash, with no line end or header, so the first time
  // follows on the same line.
  EXPECT_EQ(
      table_of(std::nullopt, LogGeneration::current, {{may14_100559, commands_12_3_12()}, {may14_100559 + 60, {}}}),
      "Broadcast activity 14/05 - 10:05 \n"
      "10:06 \n");
}

// 705801600 is midnight on 14 May 1992, and 60 seconds less is 23:59 on the 13th, yet the title
// keeps 14/05. The largest 32-bit time gives 06:28, which a signed reading would not.
TEST(ActivityTable, TitleOnceFromFirstRecordAndTimesInFileOrder) {
  // The second record is a day earlier and later in the day; midnight and
  // the last minute of a day keep their leading zeros.
  EXPECT_EQ(table_of(CounterGroup::commands, LogGeneration::current,
                     {{705801600, {}}, {705801600 - 60, {}}, {4294967295u, {}}}),
            "Broadcast activity 14/05 - (Commands)\n"
            "HH:MM Start  Fill   End  NO-1  NO-2  NO-3\n"
            "00:00     0     0     0     0     0     0 \n"
            "23:59     0     0     0     0     0     0 \n"
            "06:28     0     0     0     0     0     0 \n");
}

TEST(ActivityTable, NoRecordsNoTitle) {
  EXPECT_EQ(table_of(CounterGroup::bytes, LogGeneration::current, {}), "");
}

TEST(ActivityTable, ManyRowsPassThroughTheBlockBufferIntact) {
  std::vector<Row> rows;
  std::string expected = "Broadcast activity 01/01 - (Directories)\nHH:MM Requests Tx'd\n";
  // One row a minute for over eight days: the hours wrap at 24 while the title stays at 01/01.
  for (int i = 0; i < 12000; ++i) {
    CounterBlock b;
    b[Counter::dir_requests] = static_cast<std::uint32_t>(i);
    b[Counter::dir_bytes_transmitted] = static_cast<std::uint32_t>(i * 1000);
    rows.push_back({static_cast<LogTime>(i * 60), b});
    char line[64];
    // snprintf is the reference for the table's own formatting. From row 10000 on, both numbers
    // outgrow their widths by the flag's space, making the longest row 24 characters.
    std::snprintf(line, sizeof line, "%02d:%02d % 5ld % 8ld \n", i / 60 % 24, i % 60, static_cast<long>(i),
                  static_cast<long>(i) * 1000);
    expected += line;
  }
  const std::string got = table_of(CounterGroup::directories, LogGeneration::current, rows);
  // Stops the test if the output is too short to fill the buffer more than twice, since the
  // comparison would then prove little about rows crossing its boundary.
  ASSERT_GT(got.size(), TextBuffer::capacity * 2);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace airtally
