/*
 * Finds the offset in effect at a time, the first time a clock reading is reached, and the local
 * periods built on both. Offsets are kept as spans sorted by start, and a second sorted list of
 * clock readings lets a local time be searched for in the same way. Days, weeks, months and years
 * are worked out on the local clock and turned back into time through first_at_local, while hours
 * are cut out of a single span.
 */
#include "log/time_zone.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace airtally {
namespace {

constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

// Rounds down where the built-in division rounds towards zero: -1 / 86400 is 0, but second -1
// belongs to day -1.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

TimeZone::TimeZone() : name_("UTC"), spans_{{earliest, 0}}, reach_{latest}, utc_(true) {}

TimeZone::TimeZone(std::string name, std::vector<OffsetSpan> spans) : name_(std::move(name)), spans_(std::move(spans)) {
  if (spans_.empty()) spans_.push_back({earliest, 0});
  // With the first span reaching back to the earliest time, every lookup finds a span, including
  // those before the first given start.
  spans_.front().start = earliest;
  reach_.reserve(spans_.size());
  std::int64_t reach = earliest;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const std::int64_t end = i + 1 < spans_.size() ? spans_[i + 1].start + spans_[i].offset : latest;
    // The running maximum keeps reach_ in ascending order, which the binary search needs, even if
    // an offset drops by more than a short span lasts.
    reach = std::max(reach, end);
    reach_.push_back(reach);
  }
}

std::size_t TimeZone::span_at(std::int64_t seconds) const {
  // The search skips the first span, so the result is at least 1 and the index returned never
  // falls below 0.
  const auto after = std::upper_bound(spans_.begin() + 1, spans_.end(), seconds,
                                      [](std::int64_t t, const OffsetSpan& span) { return t < span.start; });
  return static_cast<std::size_t>(after - spans_.begin()) - 1;
}

std::int32_t TimeZone::offset_by_scan(std::int64_t seconds) const {
  std::int32_t offset = spans_.front().offset;
  for (const OffsetSpan& span : spans_)
    if (span.start <= seconds) offset = span.offset;
  return offset;
}

std::int64_t TimeZone::first_at_local(std::int64_t local) const {
  // The first span whose clock has reached past `local`: no earlier time
  // reads `local` or later, and within it the clock is the time plus its offset.
  const auto i = static_cast<std::size_t>(std::upper_bound(reach_.begin(), reach_.end(), local) - reach_.begin());
  const OffsetSpan& span = spans_[std::min(i, spans_.size() - 1)];
  // A reading skipped by a change would map to before the span, so it is held to the span's start.
  // With a change from 3600 to 7200 at 1711846800, the skipped reading 1711852200 gives
  // 1711845000, and the result is 1711846800.
  return std::max(span.start, local - span.offset);
}

std::int64_t TimeZone::first_at_local_by_scan(std::int64_t local) const {
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const std::int64_t start = spans_[i].start;
    const std::int64_t end = i + 1 < spans_.size() ? spans_[i + 1].start : latest;
    const std::int64_t at = std::max(start, local - spans_[i].offset);
    if (at < end) return at;
  }
  return local - spans_.back().offset;
}

TimeSpan TimeZone::hour_of(std::int64_t seconds) const {
  const std::size_t i = span_at(seconds);
  const std::int64_t local = seconds + spans_[i].offset;
  const std::int64_t clock_hour = seconds - (local - floor_div(local, 3600) * 3600);
  const std::int64_t next_span = i + 1 < spans_.size() ? spans_[i + 1].start : latest;
  // An offset change inside a clock hour cuts the hour there, since the clock runs differently on
  // the other side.
  return {std::max(clock_hour, spans_[i].start), std::min(clock_hour + 3600, next_span)};
}

namespace {

// The span between the first times the clock reads `from` and `to`, made
// to hold `seconds` even where a change of offset runs the clock back
// across `to`.
TimeSpan local_span(const TimeZone& zone, std::int64_t from, std::int64_t to, std::int64_t seconds) {
  return {zone.first_at_local(from), std::max(zone.first_at_local(to), seconds + 1)};
}

}  // namespace

TimeSpan TimeZone::day_of(std::int64_t seconds) const {
  const std::int64_t day = floor_div(local_seconds(seconds), 86400);
  return local_span(*this, day * 86400, (day + 1) * 86400, seconds);
}

TimeSpan TimeZone::week_of(std::int64_t seconds) const {
  const DaySlot slot = day_slot(seconds);
  const std::int64_t monday = slot.day - slot.weekday;
  return local_span(*this, monday * 86400, (monday + 7) * 86400, seconds);
}

TimeSpan TimeZone::month_of(std::int64_t seconds) const {
  const CalendarTime t = utc_breakdown(local_seconds(seconds));
  const int year = t.years_since_1900 + 1900;
  const int month = t.month + 1;
  const std::int64_t from = utc_seconds(year, month, 1, 0, 0, 0);
  // December moves to January of the next year here, because utc_seconds does not accept a month
  // 13.
  const std::int64_t to = month == 12 ? utc_seconds(year + 1, 1, 1, 0, 0, 0) : utc_seconds(year, month + 1, 1, 0, 0, 0);
  return local_span(*this, from, to, seconds);
}

TimeSpan TimeZone::year_of(std::int64_t seconds) const {
  const int year = utc_breakdown(local_seconds(seconds)).years_since_1900 + 1900;
  return local_span(*this, utc_seconds(year, 1, 1, 0, 0, 0), utc_seconds(year + 1, 1, 1, 0, 0, 0), seconds);
}

const TimeZone& utc_zone() {
  // Built on the first call, and the language makes that initialization safe across threads.
  static const TimeZone utc;
  return utc;
}

std::int32_t ZoneCursor::move_to(std::int64_t seconds) {
  const std::vector<OffsetSpan>& spans = zone_->spans();
  const std::size_t i = zone_->span_at(seconds);
  // Keeps the span's bounds with its offset, so that later calls to offset_at within them need no
  // search.
  from_ = spans[i].start;
  until_ = i + 1 < spans.size() ? spans[i + 1].start : latest;
  offset_ = spans[i].offset;
  return offset_;
}

}  // namespace airtally
