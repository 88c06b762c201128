// Run totals, the summary line's text, and appending it to the CSV file.
#include "render/csv_summary.h"

#include <gtest/gtest.h>

namespace airtally {
namespace {

// Each counter holds its own position, so any mix-up of columns shows.
CounterBlock numbered_block() {
  // The numbers follow another order than the summary's columns: fill_cmds is 1 here but comes
  // second there, after start_cmds.
  CounterBlock b;
  b[Counter::fill_cmds] = 1;
  b[Counter::start_cmds] = 2;
  b[Counter::end_cmds] = 3;
  b[Counter::no_first] = 4;
  b[Counter::no_second] = 5;
  b[Counter::no_third] = 6;
  b[Counter::bytes_requested] = 7;
  b[Counter::bytes_overwritten] = 8;
  b[Counter::bytes_too_old] = 9;
  b[Counter::bytes_pfh_error] = 10;
  b[Counter::bytes_fopen_error] = 11;
  b[Counter::bytes_ended] = 12;
  b[Counter::bytes_transmitted] = 13;
  b[Counter::reserved] = 14;
  b[Counter::dir_requests] = 15;
  b[Counter::dir_bytes_transmitted] = 16;
  return b;
}

// Sums are taken modulo 2^32: 4294967295 + 7 gives 6, while 2147483647 + 16 = 2147483663 only
// passes the signed limit and stays exact. The reserved counter holds 14 in both blocks and must
// still be 0 in the totals.
TEST(AddCounters, SumsFifteenCountersWithWrapAroundAndSkipsReserved) {
  CounterBlock totals;
  CounterBlock big = numbered_block();
  big[Counter::bytes_requested] = 4294967295u;
  big[Counter::dir_bytes_transmitted] = 2147483647u;
  add_counters(big, totals);
  add_counters(numbered_block(), totals);
  EXPECT_EQ(totals[Counter::bytes_requested], 6u);  // wrapped
  EXPECT_EQ(totals[Counter::dir_bytes_transmitted], 2147483663u);
  EXPECT_EQ(totals[Counter::reserved], 0u);
  EXPECT_EQ(totals[Counter::fill_cmds], 2u);
  EXPECT_EQ(totals[Counter::bytes_transmitted], 26u);
}

// The 14 of the reserved counter is absent from the line, and bytes_transmitted (13) stands right
// after bytes_requested (7).
TEST(CsvSummaryText, ColumnsInHeaderOrderAsSigned32BitValues) {
  CounterBlock totals = numbered_block();
  EXPECT_EQ(csv_summary_text(false, 705837600, LogGeneration::current, totals),
            "33738.4167,2,1,3,4,5,6,7,13,8,9,12,11,10,15,16\n");
  // Values from 2147483648 up print as negative: 4294967295 less 2^32 is -1, and 2147483648
  // becomes the lowest signed 32-bit value.
  totals[Counter::bytes_overwritten] = 4294967295u;
  totals[Counter::dir_bytes_transmitted] = 2147483648u;
  EXPECT_EQ(csv_summary_text(false, 705837600, LogGeneration::current, totals),
            "33738.4167,2,1,3,4,5,6,7,13,-1,9,12,11,10,15,-2147483648\n");
}

// The 8 and 9 of numbered_block turn into 0, but their columns stay, so the line still matches the
// header.
TEST(CsvSummaryText, EarlyLogWritesZeroOverwrittenAndTooOld) {
  EXPECT_EQ(csv_summary_text(false, 699000000, LogGeneration::early, numbered_block()),
            "33659.2778,2,1,3,4,5,6,7,13,0,0,12,11,10,15,16\n");
}

TEST(CsvSummaryText, HeaderComesFirstWhenAsked) {
  EXPECT_EQ(csv_summary_text(true, 0, LogGeneration::current, {}),
            "date,Start Cmds,Hole Fills,End Cmds,No -2,No -1,No -3,Bytes requested,"
            "Bytes transmitted,Overwritten,Too old,Ended,Fopen Error,PFH Error,"
            "Dir Requests,Bytes of Dirs Txd\n"
            "25569.0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

// Four decimals make steps of 8.64 seconds, so 86390 still shows the first day while 86399, at
// 0.99999 of it, rounds up to the next. The case of 4294967295 shows that times past 2^31 are not
// taken as negative.
TEST(CsvSummaryText, SerialDates) {
  const std::pair<LogTime, const char*> cases[] = {
      {705837600, "33738.4167"},   {705837568, "33738.4163"}, {0, "25569.0000"},
      {4294967295u, "75279.2696"}, {86390, "25569.9999"},     {86399, "25570.0000"},
  };
  for (const auto& [time, date] : cases) {
    const std::string line = csv_summary_text(false, time, LogGeneration::current, {});
    EXPECT_EQ(line.substr(0, line.find(',')), date) << time;
  }
}

}  // namespace
}  // namespace airtally
