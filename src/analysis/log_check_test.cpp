// The problems that check finds in damaged logs built here byte by byte.
#include "analysis/log_check.h"

#include <gtest/gtest.h>

#include "log_builder.h"
#include "log_check_fixture.h"

namespace airtally {
namespace {

using testing::Bytes;
using testing::check_of;
using testing::counting_body;
using testing::LogBuilder;

// A whole record built here takes 70 bytes, so offsets 0, 70 and 140 are the starts of the first,
// second and third records. Each problem is expected at the start of the record it concerns, not
// at the byte where the damage shows: a body cut short in the second record is reported at 70, not
// at the log's end.
TEST(LogCheck, FindsEachKindOfProblemAtItsOffset) {
  const Bytes two = LogBuilder{}.record(705837600).record(705837660).bytes;
  struct Case {
    const char* what;
    Bytes log;
    // An odd length does not keep a record from counting: the one of length 28 with all its bytes
    // present is among 2 complete records, while the cut ones are left out.
    std::uint64_t complete;
    // One record may carry two problems at the same offset, and their order counts: a length of
    // 100 followed by too few bytes gives odd_length and then cut_body.
    std::vector<std::pair<ProblemKind, std::uint64_t>> problems;  // kind and offset
  };
  auto with = [&two](std::initializer_list<std::uint8_t> tail) {
    Bytes b = two;
    b.insert(b.end(), tail);
    return b;
  };
  const Case cases[] = {
      {"empty", {}, 0, {}},
      {"clean", two, 2, {}},
      {"one byte of a length", with({68}), 2, {{ProblemKind::cut_length, 140}}},
      {"a cut time", with({68, 0, 1, 2}), 2, {{ProblemKind::cut_time, 140}}},
      {"a cut body",
       LogBuilder{}.record(705837600).raw_record(68, 705837660, counting_body(9)).bytes,
       1,
       {{ProblemKind::cut_body, 70}}},
      {"an odd length, complete",
       LogBuilder{}.raw_record(28, 705837600, counting_body(24)).record(705837660).bytes,
       2,
       {{ProblemKind::odd_length, 0}}},
      {"an odd length, cut",
       LogBuilder{}.record(705837600).raw_record(100, 705837660, counting_body(50)).bytes,
       1,
       {{ProblemKind::odd_length, 70}, {ProblemKind::cut_body, 70}}},
      {"length 0 swallows the rest",
       LogBuilder{}.record(705837600).raw_record(0, 705837660).record(705837720).bytes,
       1,
       {{ProblemKind::odd_length, 70}, {ProblemKind::cut_body, 70}}},
      {"one time going backwards",
       LogBuilder{}.record(705837600).record(705837000).record(705837700).bytes,
       3,
       {{ProblemKind::time_out_of_order, 70}}},
      {"a clock stepping back",
       LogBuilder{}.record(705837600).record(705837660).record(705837000).record(705837060).bytes,
       4,
       {{ProblemKind::time_backwards, 140}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check = check_of(c.log);
    EXPECT_EQ(check->complete, c.complete);
    // Ends the test on a mismatch, since the loop below would otherwise read entries that the
    // check did not fill.
    ASSERT_EQ(check->problem_count, c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(check->problems[i].kind, c.problems[i].first);
      EXPECT_EQ(check->problems[i].offset, c.problems[i].second);
    }
  }
}

// Records in order, as the watcher is told of them.
struct InOrderTimes final : InOrderWatcher {
  std::vector<LogTime> times;
  void in_order(std::uint64_t, LogTime time) override { times.push_back(time); }
};

// A record whose time falls or leaps is judged by what follows it. In t, t + 60, 5, t + 120 the
// log goes on from t + 60, so the 5 at offset 140 is out of order; in t, t + 60, t - 600, t - 540
// it goes on from t - 600, so that record is a step back and stays among those in order.
TEST(LogCheck, BlamesTheRecordOutOfOrderNotItsNeighbour) {
  constexpr LogTime t = 707702400;     // 1992-06-05T00:00:00Z
  constexpr LogTime far = 4102444800;  // 2100-01-01
  using P = std::vector<std::pair<ProblemKind, std::uint64_t>>;
  constexpr ProblemKind out = ProblemKind::time_out_of_order, back = ProblemKind::time_backwards;
  const struct {
    const char* what;
    std::vector<LogTime> times;
    P problems;                     // kind and offset
    // Its front and back are also the expected first_time and last_time, so no case may leave it
    // empty.
    std::vector<LogTime> in_order;  // the records the span and the gaps are made of
  } cases[] = {
      {"in order, equal times too", {t, t, t + 60}, {}, {t, t, t + 60}},
      {"a spike forward", {t, t + 60, far, t + 120, t + 180}, {{out, 140}}, {t, t + 60, t + 120, t + 180}},
      {"a jump back", {t, t + 60, 5, t + 120}, {{out, 140}}, {t, t + 60, t + 120}},
      {"a step back that the log goes on from",
       {t, t + 60, t - 600, t - 540, t - 480},
       {{back, 140}},
       {t, t + 60, t - 600, t - 540, t - 480}},
      {"a step back at the last record", {t, t + 60, t - 600}, {{back, 140}}, {t, t + 60, t - 600}},
      {"a spike forward at the last record goes unseen", {t, t + 60, far}, {}, {t, t + 60, far}},
      {"a spike as the first record", {far, t, t + 60, t + 120}, {{out, 0}}, {t, t + 60, t + 120}},
      {"a jump back as the second record", {t, 5, t + 60, t + 120}, {{out, 70}}, {t, t + 60, t + 120}},
      {"the first two apart in a log of two", {t, t - 60}, {{back, 70}}, {t, t - 60}},
      {"the first two apart, then further back", {t, t - 60, t - 120}, {{back, 70}, {back, 140}}, {t, t - 60, t - 120}},
      {"a spike then a step back below it", {t, far, t - 600, t - 540}, {{back, 140}}, {t, far, t - 600, t - 540}},
      {"two spikes apart", {t, far, t + 60, far, t + 120}, {{out, 70}, {out, 210}}, {t, t + 60, t + 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogBuilder b;
    for (LogTime time : c.times) b.record(time);
    InOrderTimes watched;
    MemorySource source(b.bytes);
    const auto stream = std::make_unique<LogStream>(source);
    TimeBase time_base;
    LogWalk walk(*stream, time_base);
    auto check = std::make_unique<LogCheck>();
    check->watcher = &watched;
    WalkStep step;
    while (walk.next(step)) check->add(step);
    // Needed before the results are read: a last record such as t - 600 after t + 60 has no
    // successor to settle it, so the end of the log has to.
    check->finish();
    // The watcher only appends, so a record told again here would show up as an extra entry in
    // watched.times.
    check->finish();  // a second call changes nothing
    P problems;
    for (std::size_t i = 0; i < check->listed; ++i)
      problems.push_back({check->problems[i].kind, check->problems[i].offset});
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(watched.times, c.in_order);
    // Records out of order still count as complete: the case with two spikes expects 5 here but
    // only 3 times in order.
    EXPECT_EQ(check->complete, c.times.size());
    EXPECT_EQ(check->first_time, c.in_order.front());
    EXPECT_EQ(check->last_time, c.in_order.back());
  }
}

// A skip's times, as the resync walk's steps give them: the last record in
// order before the bytes, the first read after them (known only once that
// record is read), and the log's usual interval once the log has ended.
TEST(LogCheck, GivesASkipTheTimesAroundIt) {
  constexpr LogTime t = 707702400;  // 1992-06-05T00:00:00Z
  // A step: a whole record at `time`, or (time 0) bytes skipped; "cut" a
  // length field cut short at the end.
  struct Step {
    // The kind of step is decided in order: skipped above 0, then cut, then a record. A bare {t}
    // is thus a record, {0, 70} is 70 bytes skipped and {0, 0, true} a cut length.
    LogTime time = 0;
    std::uint64_t skipped = 0;
    bool cut = false;
  };
  // What is expected of one skip. The times are compared even when their flag is false, so a
  // missing one must be 0.
  struct Skip {
    bool has_before;
    LogTime before;
    bool has_after;
    LogTime after;
    // The usual interval of the whole log, not of the records near the skip: in the long run, ten
    // gaps of 30 s come before the first skip, and all three skips expect 30 although the later
    // records are 120 s apart.
    std::uint32_t interval;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<Skip> skips;
  } cases[] = {
      {"between records two minutes apart",
       {{t}, {t + 120}, {t + 240}, {t + 360}, {0, 70}, {t + 600}, {t + 720}},
       {{true, t + 360, true, t + 600, 120}}},
      {"before the first record", {{0, 30}, {t}, {t + 60}}, {{false, 0, true, t, 60}}},
      {"to the end of the log", {{t}, {t + 60}, {t + 120}, {0, 70}}, {{true, t + 120, false, 0, 60}}},
      {"a cut length after it: no record after",
       {{t}, {t + 60}, {0, 70}, {0, 0, true}},
       {{true, t + 60, false, 0, 60}}},
      {"two, a record between them",
       {{t}, {t + 60}, {0, 70}, {t + 180}, {0, 20}, {t + 300}, {t + 360}},
       {{true, t + 60, true, t + 180, 60}, {true, t + 180, true, t + 300, 60}}},
      // The interval of the long run that the fast path reads, not of the
      // few records around the skips that the plain path judges.
      {"a long run 30 s apart, then skips two minutes apart",
       {{t},       {t + 30}, {t + 60},  {t + 90},  {t + 120}, {t + 150}, {t + 180},  {t + 210}, {t + 240},  {t + 270},
        {t + 300}, {0, 70},  {t + 600}, {t + 720}, {0, 70},   {t + 960}, {t + 1080}, {0, 70},   {t + 1320}, {t + 1440}},
       {{true, t + 300, true, t + 600, 30}, {true, t + 720, true, t + 960, 30}, {true, t + 1080, true, t + 1320, 30}}},
      {"a spike after it still tells when records came back",
       {{t}, {t + 60}, {0, 70}, {t + 90000}, {t + 240}, {t + 300}},
       {{true, t + 60, true, t + 90000, 60}}},
  };
  // Counting the intervals, with a watcher or not; and the fast path (no
  // watcher, no interval counted: a record in order only moves the order
  // on), which gives the same times and no interval.
  InOrderTimes watched;
  const struct {
    const char* what;
    InOrderWatcher* watcher;
    bool counts_intervals;
  } ways[] = {{"counting", nullptr, true}, {"counting, watched", &watched, true}, {"fast path", nullptr, false}};
  for (const auto& c : cases)
    for (const auto& way : ways) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(way.what);
      auto check = std::make_unique<LogCheck>();
      // The watcher is shared by the cases and its times are not looked at: what matters is that
      // having one does not change the skips.
      check->watcher = way.watcher;
      check->counts_intervals = way.counts_intervals;
      std::uint64_t offset = 0;
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        const bool last = i + 1 == c.steps.size();
        WalkStep step;
        step.offset = offset;
        if (s.skipped > 0) {
          step.skipped = true;
          step.size = s.skipped;
          // Bytes skipped in the middle of the steps do not end the log. When a cut length follows
          // them, it is that step that carries at_end.
          step.at_end = last;
        } else if (s.cut) {
          step.size = 1;
          step.at_end = true;
        } else {
          step.outcome = ReadOutcome::complete;
          step.size = whole_record_size;
          step.length = record_size;
          step.time = s.time;
        }
        offset += step.size;
        check->add(step);
      }
      check->finish();
      std::vector<Skip> skips;
      for (std::size_t i = 0; i < check->listed; ++i) {
        const Problem& p = check->problems[i];
        // The steps may raise other problems as well, such as the cut length, and those are not
        // compared here.
        if (p.kind == ProblemKind::skipped) skips.push_back({p.has_before, p.before, p.has_after, p.after, p.interval});
      }
      ASSERT_EQ(skips.size(), c.skips.size());
      for (std::size_t i = 0; i < skips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skips[i].has_before, c.skips[i].has_before);
        EXPECT_EQ(skips[i].before, c.skips[i].before);
        EXPECT_EQ(skips[i].has_after, c.skips[i].has_after);
        EXPECT_EQ(skips[i].after, c.skips[i].after);
        // Without counting there is no interval to give, so the fast path must report 0 while its
        // times still match.
        EXPECT_EQ(skips[i].interval, way.counts_intervals ? c.skips[i].interval : 0);
      }
    }
}

}  // namespace
}  // namespace airtally
