#include "render/metrics_text.h"

#include <array>
#include <vector>

#include "text/decimal.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The metrics beside the counters', at the ends of the table.
constexpr std::size_t first_counter = 1;
constexpr std::size_t counted_counters = counter_count - 1;  // all but reserved
constexpr std::size_t after_counters = first_counter + counted_counters;
constexpr std::size_t metric_count = after_counters + 5;

std::vector<MetricInfo> make_table() {
  std::vector<MetricInfo> table;
  table.push_back({"kx_records_total", MetricType::counter, "Complete records in the logs."});
  for (std::size_t i = 0; i < counter_count; ++i)
    if (!counter_metric_names[i].empty())
      table.push_back({counter_metric_names[i], MetricType::counter,
                       "Sum of the records' " + std::string(counter_table[i].name) + " counter."});
  table.push_back({"kx_problems_total", MetricType::counter, "Problems that check found in the logs."});
  table.push_back(
      {"kx_records_lost_total", MetricType::counter, "Records that the skips and holes in the logs lost, about."});
  table.push_back({"kx_logs", MetricType::gauge, "Logs, a copy of another log's bytes counted with it."});
  table.push_back({"kx_last_record_timestamp_seconds", MetricType::gauge,
                   "Time of the newest record, in seconds since 1970-01-01T00:00:00Z."});
  table.push_back({"kx_record_interval_seconds", MetricType::gauge,
                   "Usual seconds between the records of the log with the newest record; 0 when not known."});
  return table;
}

// Each counted counter's position in the body, in the table's order.
constexpr std::array<std::size_t, counted_counters> counter_positions = [] {
  std::array<std::size_t, counted_counters> at{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < counter_count; ++i)
    if (!counter_metric_names[i].empty()) at[n++] = i;
  return at;
}();

std::string_view type_name(MetricType type) {
  return type == MetricType::counter ? "counter" : "gauge";
}

// A family's name in OpenMetrics: a counter's without _total.
std::string_view family_name(const MetricInfo& metric) {
  std::string_view name = metric.name;
  if (metric.type == MetricType::counter && name.ends_with("_total")) name.remove_suffix(6);
  return name;
}

}  // namespace

std::span<const MetricInfo> metric_table() {
  static const std::vector<MetricInfo> table = make_table();
  return table;
}

bool metric_value(const RecordTally& f, std::size_t i, std::uint64_t& value) {
  if (i == 0)
    value = f.sums.records;
  else if (i < after_counters)
    value = f.sums.counters[counter_positions[i - first_counter]];
  else if (i == after_counters)
    value = f.problems;
  else if (i == after_counters + 1)
    value = f.records_lost;
  else if (i == after_counters + 2)
    value = f.logs;
  else if (i == after_counters + 3 && f.has_record)
    value = static_cast<std::uint64_t>(f.last_record);
  else if (i == after_counters + 4)
    value = f.usual_interval;
  else
    return false;
  return true;
}

std::string exposition_text(const RecordTally& figures) {
  std::string text;
  const std::span<const MetricInfo> table = metric_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const MetricInfo& m = table[i];
    text += concat({"# HELP ", m.name, " ", m.help, "\n# TYPE ", m.name, " ", type_name(m.type), "\n"});
    if (std::uint64_t value = 0; metric_value(figures, i, value))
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

void MetricsHistoryWriter::write_samples() {
  const std::span<const MetricInfo> table = metric_table();
  // Each line: the name, a value and the time, at most 20 digits each.
  static_assert(metric_count * 96 < TextBuffer::capacity);
  char* out = out_.reserve(table.size() * 96);
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::uint64_t value = 0;
    if (!metric_value(tally_, i, value)) continue;
    const std::string_view name = table[i].name;
    out = std::copy(name.begin(), name.end(), out);
    *out++ = ' ';
    out = put_decimal(out, value);
    *out++ = ' ';
    out = put_decimal(out, static_cast<std::uint64_t>(tally_.last_record));
    *out++ = '\n';
  }
  out_.commit_line(out);
}

void MetricsHistoryWriter::finish() {
  if (tally_.has_record) write_samples();
  out_.append("# EOF\n");
}

}  // namespace airtally
