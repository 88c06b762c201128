// The metrics' text: each counter's sum under its own name, the newest
// record's time left out of an archive with none, and the history's
// samples at each record's time, a second's records and a clock set back
// folded into one ascending series.
#include "render/metrics_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log_record.h"

namespace airtally {
namespace {

// The lines of `text` that start with `name` and a space, that prefix cut.
std::vector<std::string> samples(const std::string& text, const std::string& name) {
  std::vector<std::string> found;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    if (text.compare(at, name.size() + 1, name + " ") == 0)
      found.push_back(text.substr(at + name.size() + 1, end - at - name.size() - 1));
  return found;
}

TEST(ExpositionText, ShowsEachCounterUnderItsNameAndTheNewestRecordWhenThereIsOne) {
  RecordTally tally;
  for (std::size_t i = 0; i < counter_count; ++i) tally.sums.counters[i] = 1000 + i;
  tally.sums.records = 7;
  std::string text = exposition_text(tally);
  for (std::size_t i = 0; i < counter_count; ++i) {
    if (counter_metric_names[i].empty()) continue;
    EXPECT_EQ(samples(text, std::string(counter_metric_names[i])), std::vector{std::to_string(1000 + i)})
        << counter_table[i].name;
  }
  EXPECT_EQ(samples(text, "kx_records_total"), std::vector<std::string>{"7"});
  // No record: the time's family is there, its sample not.
  EXPECT_NE(text.find("# TYPE kx_last_record_timestamp_seconds gauge\n"), std::string::npos);
  EXPECT_TRUE(samples(text, "kx_last_record_timestamp_seconds").empty()) << text;
  tally.has_record = true;
  tally.last_record = 1709251200;
  text = exposition_text(tally);
  EXPECT_EQ(samples(text, "kx_last_record_timestamp_seconds"), std::vector<std::string>{"1709251200"});
}

// A step of a history: a record at `time` with `requested` bytes, or
// (ends set) a log's end, its problems, the records they lost and its
// usual interval.
struct Step {
  LogTime time = 0;
  std::uint32_t requested = 0;
  bool ends = false;
  std::uint64_t problems = 0;
  std::uint64_t lost = 0;
  std::uint32_t interval = 0;
};

// The history that `steps` make, in one log.
std::string history_of(const std::vector<Step>& steps) {
  StringSink sink;
  TextBuffer out(sink);
  MetricsHistoryWriter history(out);
  history.write_header();
  history.begin_log();
  for (const Step& step : steps) {
    if (step.ends) {
      history.end_log(step.problems, step.lost, step.interval);
      continue;
    }
    CounterBlock block;
    block[Counter::bytes_requested] = step.requested;
    history.add_record(step.time, encode_counter_block(block));
  }
  history.finish();
  out.flush();
  return sink.text();
}

struct HistoryCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> records;    // kx_records_total's samples, "VALUE TIME"
  std::vector<std::string> requested;  // kx_requested_bytes_total's
  std::vector<std::string> newest;     // kx_last_record_timestamp_seconds's
  std::vector<std::string> problems;   // kx_problems_total's
};

TEST(MetricsHistoryWriter, SamplesEachTimeInOrder) {
  const HistoryCase cases[] = {
      {"a sample at each record's time",
       {{60, 5}, {120, 7}},
       {"1 60", "2 120"},
       {"5 60", "12 120"},
       {"60 60", "120 120"},
       {"0 60", "0 120"}},
      {"the records of one second make one sample",
       {{60, 5}, {60, 1}, {120, 7}},
       {"2 60", "3 120"},
       {"6 60", "13 120"},
       {"60 60", "120 120"},
       {"0 60", "0 120"}},
      {"a record set back is counted at the latest time before it",
       {{60, 1}, {180, 2}, {120, 4}, {240, 8}},
       {"1 60", "3 180", "4 240"},
       {"1 60", "7 180", "15 240"},
       {"60 60", "180 180", "240 240"},
       {"0 60", "0 180", "0 240"}},
      {"a log's problems in the sample of its last record on",
       {{60, 1}, {0, 0, true, 2, 10}, {120, 1}},
       {"1 60", "2 120"},
       {"1 60", "2 120"},
       {"60 60", "120 120"},
       {"2 60", "2 120"}},
      {"no record, no sample", {{0, 0, true, 1}}, {}, {}, {}, {}},
  };
  for (const HistoryCase& c : cases) {
    const std::string text = history_of(c.steps);
    EXPECT_EQ(samples(text, "kx_records_total"), c.records) << c.what;
    EXPECT_EQ(samples(text, "kx_requested_bytes_total"), c.requested) << c.what;
    EXPECT_EQ(samples(text, "kx_last_record_timestamp_seconds"), c.newest) << c.what;
    EXPECT_EQ(samples(text, "kx_problems_total"), c.problems) << c.what;
    EXPECT_TRUE(text.ends_with("# EOF\n")) << c.what;
    // The families as OpenMetrics names them: a counter's without _total.
    EXPECT_NE(text.find("# TYPE kx_records counter\n"), std::string::npos) << c.what;
  }
}

TEST(MetricsHistoryWriter, KeepsTheLastKnownInterval) {
  // A log whose interval is known, then one whose interval is not.
  const std::string text = history_of({{60, 1}, {120, 1}, {0, 0, true, 0, 0, 60}, {180, 1}, {0, 0, true, 0, 0, 0}});
  EXPECT_EQ(samples(text, "kx_record_interval_seconds"), (std::vector<std::string>{"0 60", "60 120", "60 180"}));
}

}  // namespace
}  // namespace airtally
