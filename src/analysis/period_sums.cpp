#include "analysis/period_sums.h"

#include <algorithm>
#include <numeric>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

constexpr std::int64_t hour = 3600, day = 86400, week = 7 * day;

constexpr std::string_view names[] = {"hour", "day", "week", "month", "year", "log"};
constexpr std::string_view profile_names[] = {"hour-of-day", "weekday"};

}  // namespace

std::string_view period_name(Period period) {
  return names[static_cast<std::size_t>(period)];
}

std::optional<Period> period_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<Period>(i);
  return std::nullopt;
}

PeriodBounds period_bounds(Period period, LogTime time) {
  switch (period) {
    case Period::hour: {
      const std::int64_t start = step_start(time, hour);
      return {start, start + hour};
    }
    case Period::day: {
      const std::int64_t start = step_start(time, day);
      return {start, start + day};
    }
    case Period::week: {
      const std::int64_t start = step_start(time, week);
      return {start, start + week};
    }
    case Period::month: {
      const CalendarTime t = utc_breakdown(time);
      const int year = t.years_since_1900 + 1900, month = t.month + 1;
      return {utc_seconds(year, month, 1, 0, 0, 0),
              month == 12 ? utc_seconds(year + 1, 1, 1, 0, 0, 0) : utc_seconds(year, month + 1, 1, 0, 0, 0)};
    }
    case Period::year: {
      const int year = utc_breakdown(time).years_since_1900 + 1900;
      return {utc_seconds(year, 1, 1, 0, 0, 0), utc_seconds(year + 1, 1, 1, 0, 0, 0)};
    }
    case Period::log:
      break;
  }
  return {0, std::int64_t{1} << 32};  // a log's records may fall anywhere
}

std::string_view profile_name(Profile profile) {
  return profile_names[static_cast<std::size_t>(profile)];
}

std::optional<Profile> profile_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(profile_names); ++i)
    if (profile_names[i] == name) return static_cast<Profile>(i);
  return std::nullopt;
}

ProfileTotals::ProfileTotals(Profile profile)
    : profile_(profile),
      seen_((static_cast<std::size_t>(last_day - first_day + 1) * (profile == Profile::hour_of_day ? 24 : 1) + 63) /
            64) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].profile = profile;
    slots_[i].slot = static_cast<int>(i);
  }
}

void ProfileTotals::add_by_lookup(LogTime time, const RecordBuffer& body) {
  const DaySlot at = utc_day_slot(time);
  note_day(key_of(at), slot_of(at));
  slots_[slot_of(at)].sums.add(body);
}

void ProfileTotals::add_hour(std::int64_t hour_start, const CounterSums& sums) {
  if (sums.records == 0) return;  // an hour with no record is no day of the slot's
  const DaySlot at = utc_day_slot(static_cast<LogTime>(hour_start));
  note_day(key_of(at), slot_of(at));
  slots_[slot_of(at)].sums.add(sums);
}

std::vector<ProfileRow> ProfileTotals::rows() const {
  return {slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(profile_slots(profile_))};
}

void PeriodTotals::add_elsewhere(LogTime time, const RecordBuffer& body) {
  const PeriodBounds bounds = period_bounds(period_, time);
  auto [at, made] = periods_.try_emplace(bounds.start);
  if (made) at->second.bounds = bounds;
  last_ = &at->second;
  last_->sums.add(body);
}

void PeriodTotals::add_by_lookup(LogTime time, const RecordBuffer& body) {
  const PeriodBounds bounds = period_bounds(period_, time);
  PeriodRow& row = periods_[bounds.start];
  row.bounds = bounds;
  row.sums.add(body);
}

void PeriodTotals::add(const PeriodRow& row) {
  auto [at, made] = periods_.try_emplace(row.bounds.start);
  if (made) at->second.bounds = row.bounds;
  at->second.sums.add(row.sums);
}

void PeriodTotals::add_hour(std::int64_t hour_start, const CounterSums& sums) {
  if (last_ == nullptr || hour_start < last_->bounds.start || hour_start >= last_->bounds.end) {
    const PeriodBounds bounds = period_bounds(period_, static_cast<LogTime>(hour_start));
    auto [at, made] = periods_.try_emplace(bounds.start);
    if (made) at->second.bounds = bounds;
    last_ = &at->second;
  }
  last_->sums.add(sums);
}

std::vector<PeriodRow> PeriodTotals::rows() const {
  std::vector<PeriodRow> rows;
  rows.reserve(periods_.size());
  for (const auto& [start, row] : periods_) rows.push_back(row);
  return rows;
}

template <typename Row>
std::vector<Row> top_rows(std::vector<Row> rows, std::size_t n, Counter counter) {
  n = std::min(n, rows.size());
  // Only the first n are put in order; the row's place before the sort
  // breaks ties, since partial_sort is not stable.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::size_t at = position(counter);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      const std::uint64_t x = rows[a].sums.counters[at], y = rows[b].sums.counters[at];
                      return x != y ? x > y : a < b;
                    });
  std::vector<Row> top;
  top.reserve(n);
  for (std::size_t i = 0; i < n; ++i) top.push_back(std::move(rows[order[i]]));
  return top;
}

template <typename Row>
std::vector<Row> top_rows_by_sorting(std::vector<Row> rows, std::size_t n, Counter counter) {
  std::stable_sort(rows.begin(), rows.end(), [counter](const Row& a, const Row& b) {
    return a.sums.counters[position(counter)] > b.sums.counters[position(counter)];
  });
  rows.resize(std::min(n, rows.size()));
  return rows;
}

template std::vector<PeriodRow> top_rows(std::vector<PeriodRow>, std::size_t, Counter);
template std::vector<LogRow> top_rows(std::vector<LogRow>, std::size_t, Counter);
template std::vector<ProfileRow> top_rows(std::vector<ProfileRow>, std::size_t, Counter);
template std::vector<PeriodRow> top_rows_by_sorting(std::vector<PeriodRow>, std::size_t, Counter);
template std::vector<LogRow> top_rows_by_sorting(std::vector<LogRow>, std::size_t, Counter);
template std::vector<ProfileRow> top_rows_by_sorting(std::vector<ProfileRow>, std::size_t, Counter);

}  // namespace airtally
