// The archive's figures as Prometheus reads them: the text exposition
// format that serve's /metrics answers with, and the OpenMetrics history
// that promtool's backfill takes in (the same series, sampled at each
// record's time). The one writer of both, from one table of metrics.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/record_tally.h"
#include "log/log_record.h"
#include "text/text_buffer.h"

namespace airtally {

// A metric's type, as both formats name it.
enum class MetricType { counter, gauge };

// One metric: its sample's name (a counter's ends in _total), type and help.
struct MetricInfo {
  std::string_view name;
  MetricType type;
  std::string help;
};

// Every metric, in the order the formats write them: the records, each
// counted counter (named in log/counters.h), the problems, the records
// lost, the logs and the newest record's time.
std::span<const MetricInfo> metric_table();

// The value of the metric at `i` in metric_table() for `figures`; none
// (the sample is left out) for the newest record's time of an archive
// with no record.
bool metric_value(const RecordTally& figures, std::size_t i, std::uint64_t& value);

// The text exposition format (version 0.0.4): each metric's HELP, TYPE
// and one sample, no labels and no timestamps.
std::string exposition_text(const RecordTally& figures);

// The content type of exposition_text.
inline constexpr std::string_view exposition_type = "text/plain; version=0.0.4; charset=utf-8";

// Writes the OpenMetrics history: every family's HELP and TYPE first, then
// at each time a sample of every metric, then "# EOF", as promtool's
// backfill takes it. The samples of one time are written once a later
// time comes (or at the end), so that the records of one second make one
// sample and each series' times ascend: a record whose time is not after
// the last sample's is counted at the next sample, a second after it. No
// allocation per record.
class MetricsHistoryWriter {
 public:
  explicit MetricsHistoryWriter(TextBuffer& out) : out_(out) {}

  void write_header();
  // A new log begins: counted in the logs.
  void begin_log() { ++tally_.logs; }
  // One complete record, its time and body.
  void add_record(LogTime time, const RecordBuffer& body) {
    if (pending_ && time > at_) write_samples();
    tally_.sums.add(body);
    if (!tally_.has_record || time > tally_.last_record) tally_.last_record = time;
    tally_.has_record = true;
    hold(time);
  }
  // Problems found, and the records they lost: in the next sample.
  void add_problems(std::uint64_t problems, std::uint64_t records_lost);
  // The samples still held, and "# EOF".
  void finish();

  const RecordTally& tally() const { return tally_; }

 private:
  // Holds a sample to be written, at `time` or a second after the last.
  void hold(LogTime time) {
    if (pending_) return;
    pending_ = true;
    at_ = !written_ || time > written_at_ ? time : written_at_ + 1;
  }
  // The samples of every metric at the held time.
  void write_samples();

  TextBuffer& out_;
  RecordTally tally_;
  bool pending_ = false;  // a sample is held, at at_
  LogTime at_ = 0;
  bool written_ = false;  // a sample was written, at written_at_
  LogTime written_at_ = 0;
};

}  // namespace airtally
