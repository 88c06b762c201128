// Records summed per calendar period (hour, day, week, month, year, UTC) or
// per log: the exact 64-bit sums of the counters as dump shows them, one
// entry per period that holds a record, so that memory grows with the
// periods and never with the records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/counters.h"
#include "log/log_record.h"

namespace airtally {

// What the records are summed by.
enum class Period { hour, day, week, month, year, log };

// "hour", "day", "week", "month", "year", "log".
std::string_view period_name(Period period);
// The period of a name as period_name gives it; nothing for any other text.
std::optional<Period> period_named(std::string_view name);

// A period's first second and the first second after it (UTC), in seconds
// since 1970; the end can lie past the log's 32-bit times.
struct PeriodBounds {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The calendar period of `period` (not `log`) that holds `time`: hours and
// days from midnight UTC, weeks from Monday, calendar months and years.
PeriodBounds period_bounds(Period period, LogTime time);

// The sums of some records: how many, their earliest and latest times, and
// each counter's sum of the values in the log (never wrapped: 2^32 records
// of 2^32 - 1 each still fit).
struct CounterSums {
  std::uint64_t records = 0;
  LogTime first = 0;  // valid when records > 0
  LogTime last = 0;
  std::array<std::uint64_t, counter_count> counters{};  // in body order, `reserved` too

  // Adds one record.
  void add(LogTime time, const RecordBuffer& body) {
    first = records == 0 || time < first ? time : first;
    last = records == 0 || time > last ? time : last;
    ++records;
    for (std::size_t i = 0; i < counter_count; ++i) counters[i] += body_counter(body, counter_at(i));
  }
  // Adds the records that `other` sums.
  void add(const CounterSums& other) {
    if (other.records == 0) return;
    first = records == 0 || other.first < first ? other.first : first;
    last = records == 0 || other.last > last ? other.last : last;
    records += other.records;
    for (std::size_t i = 0; i < counter_count; ++i) counters[i] += other.counters[i];
  }
  bool operator==(const CounterSums&) const = default;
};

// One period's row: its bounds and its sums.
struct PeriodRow {
  PeriodBounds bounds;
  CounterSums sums;
};

// Records summed into the calendar periods that hold them. A record's
// period is nearly always the last record's, which `add` checks first;
// any other is looked up (or made) by its start.
class PeriodTotals {
 public:
  explicit PeriodTotals(Period period) : period_(period) {}

  void add(LogTime time, const RecordBuffer& body) {
    if (last_ != nullptr && time >= last_->bounds.start && time < last_->bounds.end) [[likely]] {
      last_->sums.add(time, body);
      return;
    }
    add_elsewhere(time, body);
  }
  // The same without the check of the last period: every record looked up.
  // The plain twin that the tests hold `add` to.
  void add_by_lookup(LogTime time, const RecordBuffer& body);

  // Adds the records of a row of the same period.
  void add(const PeriodRow& row);

  Period period() const { return period_; }
  std::size_t size() const { return periods_.size(); }
  // The periods that hold records, in time order.
  std::vector<PeriodRow> rows() const;

 private:
  void add_elsewhere(LogTime time, const RecordBuffer& body);

  Period period_;
  std::map<std::int64_t, PeriodRow> periods_;  // by start; nodes stay put, so `last_` stays valid
  PeriodRow* last_ = nullptr;
};

// One log's row for --by log: its name as given and the sums of its records.
struct LogRow {
  std::string name;
  CounterSums sums;
};

// The `n` rows with the largest `counter` sums, largest first; rows of
// equal sums keep their order (time order, or the order logs were given).
template <typename Row>
std::vector<Row> top_rows(std::vector<Row> rows, std::size_t n, Counter counter);

// The same by sorting every row with a comparison that names the tie
// order outright: the plain twin that the tests hold top_rows to.
template <typename Row>
std::vector<Row> top_rows_by_sorting(std::vector<Row> rows, std::size_t n, Counter counter);

extern template std::vector<PeriodRow> top_rows(std::vector<PeriodRow>, std::size_t, Counter);
extern template std::vector<LogRow> top_rows(std::vector<LogRow>, std::size_t, Counter);
extern template std::vector<PeriodRow> top_rows_by_sorting(std::vector<PeriodRow>, std::size_t, Counter);
extern template std::vector<LogRow> top_rows_by_sorting(std::vector<LogRow>, std::size_t, Counter);

}  // namespace airtally
