// A time zone as the programs use it: its name and the UTC offsets it has
// had, span by span, over the times a log can hold, with the local
// calendar worked out from them (days of 23 or 25 hours, weeks from
// Monday, months and years). The spans come from the system's zone rules
// through the zone database (log/zone_database); this type only reads
// them, so that the layers that use it need no zone library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/utc_calendar.h"

namespace airtally {

// An offset from UTC in effect from `start` (seconds since 1970) until the
// next span's start.
struct OffsetSpan {
  std::int64_t start = 0;
  std::int32_t offset = 0;  // seconds east of UTC

  bool operator==(const OffsetSpan&) const = default;
};

// A stretch of time from its first second to the first second after it,
// in seconds since 1970 (an end can lie past the log's 32-bit times).
struct TimeSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const TimeSpan&) const = default;
};

// A zone's offsets and the local calendar they make. Immutable once made,
// so one zone can be shared by every reader; a ZoneCursor keeps a reader's
// place in it.
class TimeZone {
 public:
  // UTC: no offset ever, and times written with Z.
  TimeZone();
  // A named zone from its spans, in time order; the first span's offset
  // holds for every time before its start as well.
  TimeZone(std::string name, std::vector<OffsetSpan> spans);

  const std::string& name() const { return name_; }
  // True for UTC itself, whose times are written as they always were.
  bool is_utc() const { return utc_; }
  const std::vector<OffsetSpan>& spans() const { return spans_; }

  // The index of the span that holds `seconds`, by binary search.
  std::size_t span_at(std::int64_t seconds) const;
  // The offset in effect at `seconds`.
  std::int32_t offset_at(std::int64_t seconds) const { return spans_[span_at(seconds)].offset; }
  // The same by looking at every span in turn: the plain twin that the
  // tests hold span_at and ZoneCursor to.
  std::int32_t offset_by_scan(std::int64_t seconds) const;

  // What the zone's clock reads at `seconds`, as seconds since its own
  // 1970-01-01 00:00:00.
  std::int64_t local_seconds(std::int64_t seconds) const { return seconds + offset_at(seconds); }
  // The first time at which the zone's clock reads `local` or later: the
  // start of a local day, hour or month. A clock time skipped by a change
  // to summer time gives the moment of the change; one repeated in autumn,
  // its first occurrence.
  std::int64_t first_at_local(std::int64_t local) const;
  // The same by trying every span in turn: the plain twin.
  std::int64_t first_at_local_by_scan(std::int64_t local) const;

  // The local hour, day, week (from Monday), month and year that hold
  // `seconds`. A day is from one local midnight to the next (23 or 25 hours
  // across a change); an hour is the clock's hour, so the hour repeated in
  // autumn is two hours.
  TimeSpan hour_of(std::int64_t seconds) const;
  TimeSpan day_of(std::int64_t seconds) const;
  TimeSpan week_of(std::int64_t seconds) const;
  TimeSpan month_of(std::int64_t seconds) const;
  TimeSpan year_of(std::int64_t seconds) const;

  // The local date (days since 1970-01-01 in the zone's dates), hour of the
  // clock and weekday of `seconds`: the slot of sum's profiles.
  DaySlot day_slot(std::int64_t seconds) const { return utc_day_slot(local_seconds(seconds)); }

 private:
  std::string name_;
  std::vector<OffsetSpan> spans_;    // never empty; spans_[0] holds every earlier time too
  std::vector<std::int64_t> reach_;  // the latest clock reading up to each span's end, for first_at_local
  bool utc_ = false;
};

// UTC, shared: the zone of every calendar that is given none.
const TimeZone& utc_zone();

// A reader's place in a zone: the span of the last time asked about, which
// the next time nearly always falls in too, so that a record's offset is
// two comparisons; any other time is looked up.
class ZoneCursor {
 public:
  explicit ZoneCursor(const TimeZone& zone) : zone_(&zone) {}

  std::int32_t offset_at(std::int64_t seconds) {
    if (seconds >= from_ && seconds < until_) [[likely]]
      return offset_;
    return move_to(seconds);
  }
  std::int64_t local_seconds(std::int64_t seconds) { return seconds + offset_at(seconds); }
  DaySlot day_slot(std::int64_t seconds) { return utc_day_slot(local_seconds(seconds)); }
  const TimeZone& zone() const { return *zone_; }

 private:
  std::int32_t move_to(std::int64_t seconds);

  const TimeZone* zone_;
  std::int64_t from_ = 1;  // the span [from_, until_) that offset_ holds for; empty at first
  std::int64_t until_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace airtally
