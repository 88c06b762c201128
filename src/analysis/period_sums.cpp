/*
 * Gathers counter sums by calendar period or by recurring slot (hour of day, weekday), then ranks
 * the resulting rows. Records or ready-made hours go in one at a time; each finds its period's
 * bounds or its slot in the time zone and adds to that entry's sums. Covered time is kept beside
 * the sums and closed log by log, so end_log has to come between one log's records and the next's.
 * Reading the rows leaves the totals unchanged, and the ranking works on rows passed by value.
 */
#include "analysis/period_sums.h"

#include <algorithm>
#include <numeric>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

constexpr std::int64_t hour = 3600, day = 86400, week = 7 * day;

// The order must follow the values of Period: period_name uses the value as an index, and
// period_named casts the index back.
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
      // The end is the start of the next month, so month lengths and leap years need no table;
      // December steps into January of the next year.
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

PeriodBounds period_bounds(Period period, LogTime time, const TimeZone& zone) {
  // UTC takes the plain arithmetic above; other zones are asked for the span, since their days
  // need not all be 24 hours long.
  if (zone.is_utc()) return period_bounds(period, time);
  TimeSpan span;
  switch (period) {
    case Period::hour:
      span = zone.hour_of(time);
      break;
    case Period::day:
      span = zone.day_of(time);
      break;
    case Period::week:
      span = zone.week_of(time);
      break;
    case Period::month:
      span = zone.month_of(time);
      break;
    case Period::year:
      span = zone.year_of(time);
      break;
    case Period::log:
      return period_bounds(period, time);
  }
  return {span.start, span.end};
}

std::string_view profile_name(Profile profile) {
  return profile_names[static_cast<std::size_t>(profile)];
}

std::optional<Profile> profile_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(profile_names); ++i)
    if (profile_names[i] == name) return static_cast<Profile>(i);
  return std::nullopt;
}

// Keeps the address of `zone`, which must therefore outlive the totals. `seen_` has room for one
// bit per day, or one per hour of each day for hour_of_day, rounded up to whole 64s: 100 days of
// hours are 2400 bits, and (2400 + 63) / 64 gives 38.
ProfileTotals::ProfileTotals(Profile profile, const TimeZone& zone)
    : profile_(profile),
      zone_(&zone),
      cursor_(zone),
      seen_((static_cast<std::size_t>(last_day - first_day + 1) * (profile == Profile::hour_of_day ? 24 : 1) + 63) /
            64) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].profile = profile;
    slots_[i].slot = static_cast<int>(i);
  }
}

void ProfileTotals::add_by_lookup(LogTime time, const RecordBuffer& body) {
  const DaySlot at = zone_->day_slot(time);
  note_day(key_of(at), slot_of(at));
  slots_[slot_of(at)].sums.add(body);
}

void ProfileTotals::add_hour(std::int64_t hour_start, const CounterSums& sums, std::optional<std::uint64_t> covered,
                             std::uint64_t) {
  if (sums.records == 0) return;  // an hour with no record is no day of the slot's
  const DaySlot at = zone_->day_slot(hour_start);
  const std::size_t slot = slot_of(at);
  note_day(key_of(at), slot);
  slots_[slot].sums.add(sums);
  // A slot recurs day after day and has no single length to hold the seconds to, so the largest
  // value is passed where PeriodTotals passes the row's length.
  if (covered)
    cover_[slot].settle(*covered, UINT64_MAX);
  else
    cover_[slot].unsettled += sums.records;
  marks_[slot] += sums.records;  // settled already
}

std::vector<ProfileRow> ProfileTotals::rows() const {
  std::vector<ProfileRow> rows(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(profile_slots(profile_)));
  // No separate claim is kept for a slot, so both figures are the covered seconds.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].covered = rows[i].claimed = cover_[i].covered;
  return rows;
}

// Leaves `last_` at the entry found or made. As `last_` and `reached_` point into `periods_`, its
// entries must not move when others are inserted.
void PeriodTotals::add_elsewhere(LogTime time, const RecordBuffer& body) {
  const PeriodBounds bounds = period_bounds(period_, time, *zone_);
  auto [at, made] = periods_.try_emplace(bounds.start);
  if (made) at->second.row.bounds = bounds;
  last_ = &at->second;
  reach(*last_);
  last_->row.sums.add(body);
}

// Works the bounds out afresh for each record and leaves `last_` alone.
void PeriodTotals::add_by_lookup(LogTime time, const RecordBuffer& body) {
  const PeriodBounds bounds = period_bounds(period_, time, *zone_);
  Entry& entry = periods_[bounds.start];
  entry.row.bounds = bounds;
  reach(entry);
  entry.row.sums.add(body);
}

void PeriodTotals::add(const PeriodRow& row) {
  auto [at, made] = periods_.try_emplace(row.bounds.start);
  if (made) at->second.row.bounds = row.bounds;
  at->second.row.sums.add(row.sums);
  at->second.cover.covered += row.covered;
  at->second.cover.claimed += row.claimed;
  // Raising the mark with the sums keeps their difference, which end_log takes as the log's own
  // records: with 120 records and a mark of 100, a row of 50 gives 170 and 150, still 20.
  if (at->second.log == log_) at->second.mark += row.sums.records;  // not the log's own records
}

void PeriodTotals::end_log(std::uint32_t interval) {
  pending_.end_log();
  // Only the periods this log reached are closed; the list is then emptied, or the next log would
  // close them again.
  for (Entry* entry : reached_)
    entry->cover.end_log(entry->row.sums.records - entry->mark, interval, entry->row.length());
  reached_.clear();
  ++log_;
  last_ = nullptr;  // so that the next log's first record notes its period
}

void PeriodTotals::end_run(std::uint32_t interval) {
  for (auto& [start, entry] : periods_) entry.cover.end_run(interval);
}

void PeriodTotals::add_hour(std::int64_t hour_start, const CounterSums& sums, std::optional<std::uint64_t> covered,
                            std::uint64_t log) {
  // The end is exclusive: an hour starting exactly there belongs to the next period. The whole
  // hour goes to the period that holds its start.
  if (last_ == nullptr || hour_start < last_->row.bounds.start || hour_start >= last_->row.bounds.end) {
    const PeriodBounds bounds = period_bounds(period_, static_cast<LogTime>(hour_start), *zone_);
    auto [at, made] = periods_.try_emplace(bounds.start);
    if (made) at->second.row.bounds = bounds;
    last_ = &at->second;
  }
  last_->row.sums.add(sums);
  // Claims are summed per log and settled only in rows(), so two hours of 3600 seconds from one
  // log meet the period's length as one claim of 7200.
  if (covered)
    last_->hour_claims[log] += *covered;
  else
    last_->cover.unsettled += sums.records;
}

std::vector<PeriodRow> PeriodTotals::rows() const {
  std::vector<PeriodRow> rows;
  rows.reserve(periods_.size());
  for (const auto& [start, entry] : periods_) {
    rows.push_back(entry.row);
    // Settled on a copy, so that rows() can be called again, or more hours added, without counting
    // a claim twice.
    Coverage cover = {entry.cover.covered, entry.cover.claimed, 0, {}};
    for (const auto& [log, seconds] : entry.hour_claims) cover.settle(seconds, entry.row.length());
    rows.back().covered = cover.covered;
    rows.back().claimed = cover.claimed;
  }
  return rows;
}

namespace {

// Wide enough for the product of any two 64-bit values, which ranks_above needs to compare without
// rounding or overflow.
__extension__ using Wide = unsigned __int128;

// Whether `a` ranks above `b` by the counter at `at`: a larger sum, or a
// larger sum per covered second (compared exactly, crosswise), where a row
// that covers no time ranks below every one that does.
template <typename Row>
bool ranks_above(const Row& a, const Row& b, std::size_t at, RankBy by) {
  const std::uint64_t x = a.sums.counters[at], y = b.sums.counters[at];
  if (by == RankBy::sum) return x > y;
  if (a.covered == 0 || b.covered == 0) return a.covered != 0;
  // For 100 over 10 seconds against 90 over 6, 100 * 6 = 600 is not above 90 * 10 = 900, so the
  // second ranks higher.
  return Wide{x} * b.covered > Wide{y} * a.covered;
}

}  // namespace

template <typename Row>
std::vector<Row> top_rows(std::vector<Row> rows, std::size_t n, Counter counter, RankBy by) {
  n = std::min(n, rows.size());
  // Only the first n are put in order; the row's place before the sort
  // breaks ties, since partial_sort is not stable.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::size_t at = position(counter);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      if (ranks_above(rows[a], rows[b], at, by)) return true;
                      return !ranks_above(rows[b], rows[a], at, by) && a < b;
                    });
  std::vector<Row> top;
  top.reserve(n);
  // Each index occurs once in `order`, so no row is moved from twice.
  for (std::size_t i = 0; i < n; ++i) top.push_back(std::move(rows[order[i]]));
  return top;
}

// Gives the order of top_rows by other means: a stable sort of all the rows keeps ties in place,
// and averages are compared without 128-bit products.
template <typename Row>
std::vector<Row> top_rows_by_sorting(std::vector<Row> rows, std::size_t n, Counter counter, RankBy by) {
  // Whether x / cx is more than y / cy, by Euclid's continued fraction:
  // the whole parts first, then the remainders' fractions turned over.
  const auto larger_average = [](std::uint64_t x, std::uint64_t cx, std::uint64_t y, std::uint64_t cy) {
    if (cx == 0 || cy == 0) return cx != 0;
    for (;;) {
      // For 7 / 3 against 9 / 4 both whole parts are 2 and both remainders 1; turned over, 4 / 1
      // is compared with 3 / 1, so 7 / 3 is larger.
      if (x / cx != y / cy) return x / cx > y / cy;
      const std::uint64_t rx = x % cx, ry = y % cy;
      // A zero remainder ends the comparison: the side with something left over is larger, and two
      // zeros mean equal averages.
      if (rx == 0 || ry == 0) return rx != 0;
      // rx / cx > ry / cy exactly when cy / ry > cx / rx.
      x = cy;
      y = cx;
      cx = ry;
      cy = rx;
    }
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const std::uint64_t x = a.sums.counters[position(counter)], y = b.sums.counters[position(counter)];
    return by == RankBy::sum ? x > y : larger_average(x, a.covered, y, b.covered);
  });
  // Without the minimum, an `n` beyond the number of rows would append empty ones.
  rows.resize(std::min(n, rows.size()));
  return rows;
}

// The templates are defined in this source file, so a further row type needs its own
// instantiations here to link.
template std::vector<PeriodRow> top_rows(std::vector<PeriodRow>, std::size_t, Counter, RankBy);
template std::vector<LogRow> top_rows(std::vector<LogRow>, std::size_t, Counter, RankBy);
template std::vector<ProfileRow> top_rows(std::vector<ProfileRow>, std::size_t, Counter, RankBy);
template std::vector<PeriodRow> top_rows_by_sorting(std::vector<PeriodRow>, std::size_t, Counter, RankBy);
template std::vector<LogRow> top_rows_by_sorting(std::vector<LogRow>, std::size_t, Counter, RankBy);
template std::vector<ProfileRow> top_rows_by_sorting(std::vector<ProfileRow>, std::size_t, Counter, RankBy);

}  // namespace airtally
