#include "render/chart_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log/utc_calendar.h"
#include "text/decimal_units.h"
#include "text/iso_time.h"

namespace airtally {

std::string short_number(double value) {
  return short_units(value);
}

ValueAxis value_axis(double max) {
  return value_axis(0, max);
}

ValueAxis value_axis(double min, double max, std::string_view unit) {
  ValueAxis axis;
  if (!(min < 0)) min = 0;
  if (!(max > 0)) max = min < 0 ? 0 : 1;  // all zero: an axis to 1
  const double range = max - min;
  // The smallest step of 1, 2, 2.5 or 5 times a power of ten that spans
  // the range in at most five steps; 2.5 only where it stays a whole
  // number, as counts are.
  const double magnitude = std::pow(10.0, std::floor(std::log10(range / 5)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m == 2.5 && magnitude < 10) continue;
    step = m * magnitude;
    if (std::ceil(max / step - 1e-9) - std::floor(min / step + 1e-9) <= 5) break;
  }
  axis.bottom = std::floor(min / step + 1e-9) * step;
  axis.top = std::max(std::ceil(max / step - 1e-9) * step, axis.bottom + step);
  for (double v = axis.bottom; v <= axis.top + step / 2; v += step)
    axis.ticks.push_back({std::fabs(v) < step / 2 ? 0 : v, short_units(std::fabs(v) < step / 2 ? 0 : v, unit)});
  return axis;
}

std::vector<Tick> time_ticks(std::int64_t first, std::int64_t last, const TimeZone* zone) {
  // The steps are counted and labelled on the zone's clock, and each tick
  // stands at the first moment the clock reads its step.
  const auto local = [zone](std::int64_t t) { return zone == nullptr ? t : zone->local_seconds(t); };
  const auto moment = [zone](std::int64_t clock) { return zone == nullptr ? clock : zone->first_at_local(clock); };
  std::vector<Tick> ticks;
  const auto add = [&](std::int64_t t, std::string label) {
    if (!ticks.empty() && ticks.back().value >= static_cast<double>(t)) return;  // past a step the clock skipped
    ticks.push_back({static_cast<double>(t), std::move(label)});
  };
  const std::int64_t span = last > first ? last - first : 1;
  constexpr std::int64_t minute = 60, hour = 3600, day = 86400;
  const std::int64_t local_first = local(first), local_last = local(last > first ? last - 1 : first);
  const CalendarTime start = utc_breakdown(local_first), end = utc_breakdown(local_last);
  const bool years_crossed = start.years_since_1900 != end.years_since_1900;
  const auto date = [years_crossed](std::int64_t t) { return years_crossed ? iso_date(t) : month_day_text(t); };
  // Steps of whole minutes, hours and days, then of months; the smallest
  // that gives at most eight ticks.
  for (std::int64_t step : {minute, 5 * minute, 10 * minute, 15 * minute, 30 * minute, hour, 2 * hour, 3 * hour,
                            6 * hour, 12 * hour, day, 2 * day, 7 * day, 14 * day}) {
    if (span / step > 8) continue;
    // The first step's start at or after `first` (weeks from Mondays).
    std::int64_t clock = step_start(local_first, step);
    for (; moment(clock) <= last; clock += step) {
      const std::int64_t t = moment(clock);
      if (t < first) continue;
      // What the clock reads there: the step, or past a step it skipped.
      const std::int64_t reads = local(t);
      const CalendarTime c = utc_breakdown(reads);
      std::string label;
      if (step < day)
        label = c.hours + c.minutes == 0 ? date(reads) : clock_text(reads);
      else if (step < 7 * day)
        label = weekday_text(reads) + " " + date(reads);
      else
        label = date(reads);
      add(t, std::move(label));
    }
    return ticks;
  }
  for (int months : {1, 2, 3, 6, 12, 24, 60, 120}) {
    if (span / (months * 30 * day) > 8) continue;
    int year = start.years_since_1900 + 1900;
    int month = start.month;  // 0-11: the first tick is the next first of a month on the step
    month = (month / months + 1) * months;
    if (months >= 12) {
      year = (year / (months / 12) + 1) * (months / 12);
      month = 0;
    }
    for (;;) {
      year += month / 12;
      month %= 12;
      const std::int64_t clock = utc_seconds(year, month + 1, 1, 0, 0, 0);
      const std::int64_t t = moment(clock);
      if (t > last) break;
      if (t >= first) add(t, months >= 12 ? year_text(local(t)) : iso_month(local(t)));
      month += months;
    }
    return ticks;
  }
  return ticks;
}

}  // namespace airtally
