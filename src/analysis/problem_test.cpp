// How check words bytes skipped: the offset and byte count kept, the times
// of the records either side (or that there is none), and about how many
// records were lost, by the usual interval and no more than the bytes hold.
#include "analysis/problem.h"

#include <gtest/gtest.h>

#include <optional>

namespace airtally {
namespace {

constexpr LogTime nine_59 = 705837540;  // 1992-05-14T09:59:00Z

// A skip of `bytes` at offset 42000, with the times around it as given.
Problem skip(std::uint64_t bytes, bool to_end, std::optional<LogTime> before, std::optional<LogTime> after,
             std::uint32_t interval) {
  // The fixed offset makes the resume position in each expected text 42000 plus the byte count, as
  // 333 bytes give 42333.
  Problem p{.kind = ProblemKind::skipped, .offset = 42000, .left_over = bytes, .to_end = to_end};
  // The flag carries whether there is a record; the 0 stored for a missing one is only a filler,
  // which describe does not print while the flag is false.
  p.has_before = before.has_value();
  p.before = before.value_or(0);
  p.has_after = after.has_value();
  p.after = after.value_or(0);
  // An interval of 0 stands for one not known and sends the count to the bytes, even with both
  // times given.
  p.interval = interval;
  return p;
}

// Goes through describe rather than records_lost, so one expected string checks the place in time,
// the count and the resume offset together. The rows cover both ways of counting: by the clock,
// where 3600 seconds at 60 give 60 intervals less one, 59 records, whatever the 140 bytes could
// hold; and by the bytes, where the interval or a neighbour is missing or the clock stepped back,
// as 300000 bytes at 70 each round to 4286.
TEST(Problem, SkippedBytesAreToldInTime) {
  // Each row holds a label, the problem and the exact text expected of it, so a change of wording
  // in describe has to be made here too.
  const struct {
    const char* what;
    Problem problem;
    const char* expected;
  } cases[] = {
      {"one record lost between two a minute apart", skip(70, false, nine_59, nine_59 + 120, 60),
       "70 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:01:00Z: about 1 record, records resume at "
       "42070"},
      {"junk between records that follow each other", skip(333, false, nine_59, nine_59 + 60, 60),
       "333 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:00:00Z: no record missing, records resume "
       "at 42333"},
      {"the clock says more were due than the bytes hold: the clock rules",
       skip(140, false, nine_59, nine_59 + 3600, 60),
       "140 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:59:00Z: about 59 records, records resume at "
       "42140"},
      {"a long run of zeros where one record was due", skip(7000, false, nine_59, nine_59 + 120, 60),
       "7000 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:01:00Z: about 1 record, records resume at "
       "49000"},
      {"the interval not known: by the bytes", skip(700, false, nine_59, nine_59 + 120, 0),
       "700 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:01:00Z: about 10 records, records resume "
       "at 42700"},
      {"part of a record is still a record lost", skip(20, false, nine_59, nine_59 + 120, 60),
       "20 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T10:01:00Z: about 1 record, records resume at "
       "42020"},
      {"the clock stepped back across it: by the bytes", skip(210, false, nine_59, nine_59 - 600, 60),
       "210 bytes skipped between 1992-05-14T09:59:00Z and 1992-05-14T09:49:00Z: about 3 records, records resume at "
       "42210"},
      {"before the first record", skip(70, false, std::nullopt, nine_59, 60),
       "70 bytes skipped before the first record (1992-05-14T09:59:00Z): about 1 record, records resume at 42070"},
      {"after the last record, to the end of the log", skip(140, true, nine_59, std::nullopt, 60),
       "140 bytes skipped after the last record (1992-05-14T09:59:00Z), to the end of the log: about 2 records"},
      {"after the last record, a cut one after it", skip(70, false, nine_59, std::nullopt, 60),
       "70 bytes skipped after the last record (1992-05-14T09:59:00Z): about 1 record, records resume at 42070"},
      {"a log of nothing but junk", skip(300000, true, std::nullopt, std::nullopt, 0),
       "300000 bytes skipped to the end of the log, in a log with no record: about 4286 records"},
      {"junk and a cut record, nothing whole", skip(1, false, std::nullopt, std::nullopt, 0),
       "1 byte skipped in a log with no record: about 1 record, records resume at 42001"},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the label tells which row failed.
  // No zone is passed, so the times come out in UTC with a Z.
  for (const auto& c : cases) EXPECT_EQ(describe(c.problem), c.expected) << c.what;
}

}  // namespace
}  // namespace airtally
