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

// What a metric shows of a RecordTally.
enum class MetricFigure { records, counter, problems, records_lost, logs, last_record, usual_interval };

// One metric: its sample's name (a counter's ends in _total), type, help,
// and the figure it shows (for a counter's sum, the counter's position).
struct MetricInfo {
  std::string_view name;
  MetricType type;
  std::string help;
  MetricFigure figure;
  std::size_t counter = 0;
};

// Every metric, in the order the formats write them: the records, each
// counted counter (named in log/counters.h), the problems, the records
// lost, the logs, the newest record's time and the usual interval.
std::span<const MetricInfo> metric_table();

// The value of `metric` in `figures`; none (the sample is left out) for the
// newest record's time where there is no record.
bool metric_value(const RecordTally& figures, const MetricInfo& metric, std::uint64_t& value);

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
// the latest before it is counted at that latest time. No allocation per
// record.
class MetricsHistoryWriter {
 public:
  explicit MetricsHistoryWriter(TextBuffer& out) : out_(out) {}

  void write_header();
  // A new log begins: counted in the logs.
  void begin_log() { ++tally_.logs; }
  // One complete record, its time and body.
  void add_record(LogTime time, const RecordBuffer& body) {
    if (!tally_.has_record) {
      tally_.has_record = true;
      tally_.last_record = time;
    } else if (time > tally_.last_record) {
      write_samples();
      tally_.last_record = time;
    }
    tally_.sums.add(body);
  }
  // A log read: its problems, the records they lost and the usual interval
  // between its records (0 when not known, which keeps the last known);
  // in the sample held.
  void end_log(std::uint64_t problems, std::uint64_t records_lost, std::uint32_t usual_interval) {
    tally_.problems += problems;
    tally_.records_lost += records_lost;
    if (usual_interval != 0) tally_.usual_interval = usual_interval;
  }
  // The samples still held, and "# EOF".
  void finish();

  const RecordTally& tally() const { return tally_; }

 private:
  // The samples of every metric at the newest record's time.
  void write_samples();

  TextBuffer& out_;
  RecordTally tally_;  // last_record: the time of the samples held
};

}  // namespace airtally
