// The chart's data: records summed into time buckets of a round width, in
// memory that stays the same whatever the logs' size or span.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/keyed_hash.h"
#include "analysis/record_interval.h"
#include "log/generation.h"
#include "log/log_record.h"
#include "log/time_zone.h"
#include "log/utc_calendar.h"

namespace airtally {

// About the most points an automatic bucket gives a chart: no more than
// the plot area's pixels at the usual width, where more would only cost.
inline constexpr std::uint64_t target_points = 1000;
// The most points a chosen --bucket may give: a leap year of hours, so that
// a year draws hour by hour; more would be past reading.
inline constexpr std::uint64_t max_points = 366 * 24;

// The automatic width for records that span [first, last] and come about
// `interval` seconds apart (0 when unknown): the smallest round width that
// gives at most about target_points points and is no finer than the
// records' own interval or `at_least`, and a day at least over more than
// 60 days.
std::uint32_t choose_bucket(LogTime first, LogTime last, std::uint32_t interval, std::uint32_t at_least);

// The bucket of `width` seconds that holds `seconds`. Without a zone (or in
// UTC), and for widths that are no whole number of days in any zone, it is
// the step of step_start (hours on UTC's hours, which are the clock's hours
// in every zone a whole number of hours from UTC). Whole days and weeks in
// a zone run from its local midnights and Mondays, so that a day across a
// change of offset is 23 or 25 hours long.
TimeSpan bucket_of(std::int64_t seconds, std::uint32_t width, const TimeZone* zone);

// Whether buckets of `width` in `zone` follow its calendar rather than UTC's.
inline bool local_buckets(std::uint32_t width, const TimeZone* zone) {
  return zone != nullptr && !zone->is_utc() && width % 86400 == 0;
}

// A bucket: its first second and the sums of its records, each added as
// its generation counts it (`reserved` stays 0).
struct BucketSums : CounterSums {
  std::int64_t start = 0;
  // For an hour's peak and a chart's rates: the seconds its records claim,
  // each at its log's usual interval, which passes the hour's length where a
  // clock went back; 0 where not known.
  std::uint64_t claimed = 0;
};

// Records summed into buckets. Only buckets that hold records are kept, at
// most `capacity` of them: when a record would need one more, the buckets
// are merged into the next width of the ladder (an automatic width) or the
// summing stops (a width the user chose). A log's times may be anything,
// in any order: the buckets are found by a hash keyed per run, so that no
// times make a record's bucket slower to find than chance does.
class TimeBuckets {
 public:
  static constexpr std::size_t capacity = max_points + 1000;

  // `fixed_width` is the chosen --bucket, 0 for automatic; `key` the hash's
  // (a test's own, to know where the buckets lie); `zone` the calendar of
  // buckets of whole days (UTC's when null), which must outlive the buckets.
  explicit TimeBuckets(std::uint32_t fixed_width, HashKey key = run_hash_key(), const TimeZone* zone = nullptr);

  // Adds one complete record; false when a chosen width needs more buckets
  // than `capacity` (the chart would be unreadable).
  bool add(LogTime time, const RecordBuffer& body, LogGeneration generation);
  // Notes the gap between two records of one log that follow each other,
  // for the records' own interval.
  void note_gap(LogTime previous, LogTime time) { intervals_.note(previous, time); }

  std::uint32_t width() const { return width_; }
  const TimeZone* zone() const { return zone_; }
  std::uint64_t records() const { return records_; }
  // The most common gap between records, as a ladder width; 0 when unknown.
  std::uint32_t interval() const { return intervals_.most_common(); }
  // The usual gap itself, to the second; 0 when unknown.
  std::uint32_t usual_interval() const { return intervals_.usual(); }

  // The buckets held, in time order.
  std::vector<BucketSums> sorted() const;

  // The slots that finding every bucket held passes over before its own:
  // the sum of how far past its hash's slot each lies. About half a slot
  // a bucket when the hash spreads them, and up to half the buckets each
  // when they collide.
  std::uint64_t probe_steps() const;

 private:
  std::size_t home_slot(std::int64_t start) const {
    return static_cast<std::size_t>(keyed_hash(static_cast<std::uint64_t>(start), key_)) & (slots_.size() - 1);
  }
  BucketSums* find_or_insert(std::int64_t start);
  void grow();
  void coarsen();

  std::uint32_t width_;
  bool fixed_;
  HashKey key_;
  const TimeZone* zone_;
  std::uint64_t records_ = 0;
  // Open addressing by start (records == 0 is empty), small at first and
  // doubled as buckets come, so that a short log's chart clears no more
  // than it uses.
  std::vector<BucketSums> slots_;
  std::size_t used_ = 0;
  BucketSums* last_ = nullptr;   // the bucket of the last record (logs come in order)
  std::int64_t last_end_ = 0;    // the first second after it
  IntervalHistogram intervals_;  // the gaps between records that follow each other
};

// `buckets`, in time order, merged into buckets of `width`, no finer than
// theirs: each goes into the one that holds its first second (1970's first
// for a week's bucket that starts before it), on `zone`'s calendar (in a
// zone not a whole number of hours from UTC, an hour's bucket goes whole
// into the local day that its start falls in).
std::vector<BucketSums> merged_buckets(const std::vector<BucketSums>& buckets, std::uint32_t width,
                                       const TimeZone* zone = nullptr);

// The buckets that the chart shows, and how many records were left out as
// far outliers.
struct ChartSpan {
  std::vector<BucketSums> buckets;  // in time order, at the chart's width
  std::uint32_t width = 0;
  std::uint64_t left_out_records = 0;
  std::uint32_t interval = 0;      // the records' usual interval, to the second; 0 when unknown
  const TimeZone* zone = nullptr;  // the calendar of its days and clock; UTC when null

  // The first second after bucket i: its start and the width, or the end of
  // its local day or week.
  std::int64_t end(std::size_t i) const {
    return local_buckets(width, zone) ? bucket_of(buckets[i].start, width, zone).end : buckets[i].start + width;
  }

  // Whether the line runs on from bucket i - 1 to bucket i: the time with
  // no record between them (the buckets in between, all empty) is shorter
  // than the usual interval, so that no record was due in it. Buckets
  // finer than the records' rhythm join across the empty ones between
  // records; at the records' own width or coarser, any empty bucket breaks.
  bool joined(std::size_t i) const {
    if (i == 0) return false;
    const std::int64_t empty = buckets[i].start - end(i - 1);
    return empty == 0 || empty < std::int64_t{interval};
  }

  // Whether the buckets draw averages: they are wider than the records'
  // usual interval, so that one may hold fewer records than it has room
  // for (the first and last of a log, a day missing from a week).
  bool averaged() const { return interval != 0 && width > interval; }

  // The seconds that bucket i's records cover, over which the chart draws
  // its rates: the time they claim (each record's time to its log's next,
  // at most the log's usual interval, where the buckets were summed with
  // it), else their count times the usual interval, at most the bucket's
  // length; the length itself when the interval is unknown. A bucket finer
  // than the interval covers the interval: its records' time runs on past
  // it, and records of several logs in it share their interval. So a steady
  // rate draws the same level at every width, and a bucket half full of
  // records draws the rate they had, not half of it.
  double covered(std::size_t i) const;
};

// Groups the buckets into clusters split by gaps of more than 30 days, and
// leaves out every cluster that holds at most a tenth of the records and at most
// 100 of them (stray times of a damaged log), unless nothing would be left.
// Then merges the rest into the automatic width, or keeps the chosen one.
// The zone is the buckets'.
ChartSpan chart_span(const TimeBuckets& buckets, std::uint32_t fixed_width);

}  // namespace airtally
