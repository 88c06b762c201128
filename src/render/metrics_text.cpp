/*
 * Writes one tally of figures in two text formats, both driven by the table that make_table
 * builds. exposition_text puts each metric's description and its sample together, from a tally it
 * is given. The history writer describes every metric once in write_header, then emits a block of
 * samples whenever add_record meets a later time, from the tally it keeps itself. So write_header
 * comes before the first record, and finish comes last to write the block still held.
 */
#include "render/metrics_text.h"

#include <vector>

#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The metrics, at most: the records, the counters and five more.
constexpr std::size_t metric_count = 1 + counter_count + 5;

std::vector<MetricInfo> make_table() {
  using enum MetricFigure;
  std::vector<MetricInfo> table;
  table.push_back({"kx_records_total", MetricType::counter, "Complete records in the logs.", records});
  // A counter with an empty metric name gets no entry, so the table can be shorter than
  // metric_count. The entry keeps i, the counter's position in the tally, which differs from its
  // place in this table.
  for (std::size_t i = 0; i < counter_count; ++i)
    if (!counter_metric_names[i].empty())
      table.push_back({counter_metric_names[i], MetricType::counter,
                       "Sum of the records' " + std::string(counter_table[i].name) + " counter.", counter, i});
  table.push_back({"kx_problems_total", MetricType::counter, "Problems that check found in the logs.", problems});
  table.push_back({"kx_records_lost_total", MetricType::counter,
                   "Records that the skips and holes in the logs lost, about.", records_lost});
  table.push_back({"kx_logs", MetricType::gauge, "Logs, a copy of another log's bytes counted with it.", logs});
  table.push_back({"kx_last_record_timestamp_seconds", MetricType::gauge,
                   "Time of the newest record, in seconds since 1970-01-01T00:00:00Z.", last_record});
  table.push_back({"kx_record_interval_seconds", MetricType::gauge,
                   "Usual seconds between the records of the log with the newest record; 0 when not known.",
                   usual_interval});
  return table;
}

std::string_view type_name(MetricType type) {
  return type == MetricType::counter ? "counter" : "gauge";
}

// A family's name in OpenMetrics: a counter's without _total.
std::string_view family_name(const MetricInfo& metric) {
  // The suffix is cut for counters only: kx_records_total becomes kx_records, while kx_logs stays
  // whole.
  std::string_view name = metric.name;
  if (metric.type == MetricType::counter && name.ends_with("_total")) name.remove_suffix(6);
  return name;
}

}  // namespace

std::span<const MetricInfo> metric_table() {
  // Built on the first call and kept until the program ends, so the spans handed out stay valid.
  static const std::vector<MetricInfo> table = make_table();
  return table;
}

bool metric_value(const RecordTally& f, const MetricInfo& metric, std::uint64_t& value) {
  switch (metric.figure) {
    case MetricFigure::records:
      value = f.sums.records;
      return true;
    case MetricFigure::counter:
      value = f.sums.counters[metric.counter];
      return true;
    case MetricFigure::problems:
      value = f.problems;
      return true;
    case MetricFigure::records_lost:
      value = f.records_lost;
      return true;
    case MetricFigure::logs:
      value = f.logs;
      return true;
    case MetricFigure::last_record:
      // The value is set even when the result is false, so callers must go by the result: without
      // a record the number means nothing.
      value = static_cast<std::uint64_t>(f.last_record);
      return f.has_record;
    case MetricFigure::usual_interval:
      value = f.usual_interval;
      return true;
  }
  return false;
}

std::string exposition_text(const RecordTally& figures) {
  std::string text;
  for (const MetricInfo& m : metric_table()) {
    text += concat({"# HELP ", m.name, " ", m.help, "\n# TYPE ", m.name, " ", type_name(m.type), "\n"});
    // The description above is written even when the sample is left out, so the family stays
    // listed without a record.
    if (std::uint64_t value = 0; metric_value(figures, m, value))
      text += concat({m.name, " ", decimal_text(value), "\n"});
  }
  return text;
}

void MetricsHistoryWriter::write_header() {
  for (const MetricInfo& m : metric_table()) {
    const std::string_view family = family_name(m);
    out_.append(concat({"# HELP ", family, " ", m.help, "\n# TYPE ", family, " ", type_name(m.type), "\n"}));
  }
}

// Needs a record in the tally, as its time stamps every line; both callers check has_record first.
void MetricsHistoryWriter::write_samples() {
  const std::span<const MetricInfo> table = metric_table();
  // Each line: the name, a value and the time, at most 20 digits each.
  static_assert(metric_count * 96 < TextBuffer::capacity);
  // Room for the whole block is taken at once. Two numbers of 20 digits, two spaces and the
  // newline take 43 of a line's 96 bytes, leaving 53 for the name.
  char* out = out_.reserve(table.size() * 96);
  for (const MetricInfo& m : table) {
    std::uint64_t value = 0;
    if (!metric_value(tally_, m, value)) continue;
    const std::string_view name = m.name;
    out = std::copy(name.begin(), name.end(), out);
    *out++ = ' ';
    out = put_decimal(out, value);
    *out++ = ' ';
    // add_record calls this before it moves last_record and adds the new body. With 5 bytes at 60
    // and 7 at 120, the second record first writes "5 60"; its own sum, 12, follows under 120.
    out = put_decimal(out, static_cast<std::uint64_t>(tally_.last_record));
    *out++ = '\n';
  }
  out_.commit_line(out);
}

void MetricsHistoryWriter::finish() {
  // The newest time's samples are still held here, since add_record writes them only when a later
  // time comes. Without a record, the end mark alone is added.
  if (tally_.has_record) write_samples();
  out_.append("# EOF\n");
}

}  // namespace airtally
