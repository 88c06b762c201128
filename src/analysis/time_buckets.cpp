/*
 * Sums records into time buckets of one width, held in an open-addressed hash table, and turns
 * them into the points of a chart. A record reaches its bucket through bucket_of and
 * find_or_insert; when the table is full, a width that isn't fixed is widened by coarsen and the
 * held sums are hashed anew. chart_span then takes the buckets in time order, leaves out small
 * distant clusters, picks a width and merges to it. A bucket's start is its key, so adding,
 * coarsening and merging all derive starts from bucket_of.
 */
#include "analysis/time_buckets.h"

#include <algorithm>

namespace airtally {
namespace {

constexpr std::int64_t cluster_gap = 30 * 86400;
constexpr std::uint64_t long_span = 60 * 86400;

// The width after `width` when buckets run out: the next rung of the
// ladder, and past its top four weeks at a time.
std::uint32_t next_width(std::uint32_t width) {
  for (std::uint32_t w : bucket_ladder)
    if (w > width) return w;
  return width * 4;
}

// The slots first held, and the most ever held.
constexpr std::size_t first_slot_count = 64;
std::size_t slot_count() {
  // A power of two, as probing wraps with a mask, and large enough that a table at `capacity`
  // stays about a quarter empty, so that probes are short and come to an end.
  std::size_t n = 1;
  while (n < TimeBuckets::capacity * 4 / 3) n *= 2;
  return n;
}

}  // namespace

TimeSpan bucket_of(std::int64_t seconds, std::uint32_t width, const TimeZone* zone) {
  if (!local_buckets(width, zone)) {
    const std::int64_t start = step_start(seconds, width);
    return {start, start + width};
  }
  if (width == 86400) return zone->day_of(seconds);
  if (width == 7 * 86400) return zone->week_of(seconds);
  // Several days or weeks: the step of the local clock that holds its
  // reading, from the first second at which the clock reads its start.
  const std::int64_t from = step_start(zone->local_seconds(seconds), width);
  // When the clock goes back across the step's end, it has already read from + width before
  // `seconds`; the end is then seconds + 1, so that the span still holds the second asked for.
  return {zone->first_at_local(from), std::max(zone->first_at_local(from + width), seconds + 1)};
}

double ChartSpan::covered(std::size_t i) const {
  const BucketSums& b = buckets[i];
  const auto length = static_cast<std::uint64_t>(end(i) - b.start);
  // Without a claim a record stands for the usual interval: at 60 s, 30 records cover 1800 s of an
  // hour, and 90 give 5400, cut to 3600. With neither, the whole bucket counts as covered. A width
  // below the interval yields the interval itself.
  const std::uint64_t claimed = b.claimed != 0 ? b.claimed : b.records * interval;
  if (claimed == 0) return static_cast<double>(length);
  return static_cast<double>(width >= interval ? std::min(claimed, length) : interval);
}

std::uint32_t choose_bucket(LogTime first, LogTime last, std::uint32_t interval, std::uint32_t at_least) {
  // Needs first <= last. Summed in 64 bits, as the whole clock's 2^32 seconds overflow 32.
  const std::uint64_t span = std::uint64_t{last} - first + 1;
  // Over months, buckets of less than a day would fill the chart with the
  // day's rhythm: a band, not a line.
  if (span > long_span) at_least = std::max<std::uint32_t>(at_least, 86400);
  // The division rounds up: 86401 seconds at a width of 3600 make 25 points.
  for (std::uint32_t width = bucket_ladder.front();; width = next_width(width))
    if (width >= interval && width >= at_least && (span + width - 1) / width <= target_points) return width;
}

TimeBuckets::TimeBuckets(std::uint32_t fixed_width, HashKey key, const TimeZone* zone)
    : width_(fixed_width != 0 ? fixed_width : bucket_ladder.front()),
      fixed_(fixed_width != 0),
      key_(key),
      zone_(zone),
      slots_(first_slot_count) {}

void TimeBuckets::grow() {
  std::vector<BucketSums> held(slots_.size() * 2);
  // Slots depend on the table's size, so the buckets are inserted again. Pointers to them go
  // stale, which is why add sets last_ only once find_or_insert has returned.
  held.swap(slots_);
  used_ = 0;
  for (const BucketSums& b : held)
    if (b.records != 0) *find_or_insert(b.start) = b;
}

// Linear probing; a slot is free while its `records` is 0. The caller must therefore add to a new
// bucket before the next call, or its slot would be handed out twice. Null means `capacity`
// buckets are held and `start` is not among them.
BucketSums* TimeBuckets::find_or_insert(std::int64_t start) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = home_slot(start);; slot = (slot + 1) & mask) {
    BucketSums& b = slots_[slot];
    if (b.records == 0) {
      if (used_ == capacity) return nullptr;
      // Doubles past three quarters full: 64 slots take 48 buckets, and the 49th makes them 128 if
      // the limit allows.
      if ((used_ + 1) * 4 > slots_.size() * 3 && slots_.size() < slot_count()) {
        grow();
        return find_or_insert(start);
      }
      ++used_;
      b.start = start;
      return &b;
    }
    if (b.start == start) return &b;
  }
}

void TimeBuckets::coarsen() {
  std::vector<BucketSums> held;
  held.reserve(used_);
  for (const BucketSums& b : slots_)
    if (b.records != 0) held.push_back(b);
  width_ = next_width(width_);
  std::fill(slots_.begin(), slots_.end(), BucketSums{});
  used_ = 0;
  last_ = nullptr;
  for (const BucketSums& b : held) {
    // In a zone ahead of UTC the first bucket can start before 1970; -3600 would wrap to the
    // clock's far end, while 0 still lies in that bucket.
    const LogTime inside = static_cast<LogTime>(std::max<std::int64_t>(b.start, 0));
    // Never null here: a held bucket makes at most one new start, so there are no more than
    // before.
    find_or_insert(bucket_of(inside, width_, zone_).start)->add(b);
  }
}

bool TimeBuckets::add(LogTime time, const RecordBuffer& body, LogGeneration generation) {
  // The last record's bucket holds nearly every next one: only a record
  // past it looks its bucket up (in a zone, its local day or week too).
  if (last_ == nullptr || time < last_->start || time >= last_end_) {
    TimeSpan span = bucket_of(time, width_, zone_);
    BucketSums* bucket = find_or_insert(span.start);
    while (bucket == nullptr) {
      // A fixed width refuses the record and changes nothing. Otherwise one widening may free no
      // slot when the buckets lie far apart, hence the loop.
      if (fixed_) return false;
      coarsen();
      span = bucket_of(time, width_, zone_);
      bucket = find_or_insert(span.start);
    }
    last_ = bucket;
    last_end_ = span.end;
  }
  last_->add(body, generation);
  ++records_;
  return true;
}

std::vector<BucketSums> TimeBuckets::sorted() const {
  std::vector<BucketSums> held;
  held.reserve(used_);
  for (const BucketSums& b : slots_)
    if (b.records != 0) held.push_back(b);
  std::sort(held.begin(), held.end(), [](const BucketSums& a, const BucketSums& b) { return a.start < b.start; });
  return held;
}

std::uint64_t TimeBuckets::probe_steps() const {
  const std::size_t mask = slots_.size() - 1;
  std::uint64_t steps = 0;
  // The mask undoes the wrap: slot 1 with home 62 among 64 is 3 steps.
  for (std::size_t slot = 0; slot < slots_.size(); ++slot)
    if (slots_[slot].records != 0) steps += (slot - home_slot(slots_[slot].start)) & mask;
  return steps;
}

std::vector<BucketSums> merged_buckets(const std::vector<BucketSums>& buckets, std::uint32_t width,
                                       const TimeZone* zone) {
  std::vector<BucketSums> merged;
  for (const BucketSums& b : buckets) {
    const std::int64_t start = bucket_of(std::clamp<std::int64_t>(b.start, 0, 0xFFFFFFFFLL), width, zone).start;
    // Only the last merged bucket is compared, so the input must be in time order.
    if (merged.empty() || merged.back().start != start) {
      merged.push_back(BucketSums{});
      merged.back().start = start;
    }
    merged.back().add(b);
    merged.back().claimed += b.claimed;
  }
  return merged;
}

ChartSpan chart_span(const TimeBuckets& buckets, std::uint32_t fixed_width) {
  ChartSpan span;
  std::vector<BucketSums> held = buckets.sorted();
  if (held.empty()) return span;

  // Clusters of buckets, split where no record falls for more than 30 days.
  struct Cluster {
    std::size_t first, end;
    std::uint64_t records;
  };
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (i == 0 || held[i].start - held[i - 1].start > cluster_gap) clusters.push_back({i, i, 0});
    clusters.back().end = i + 1;
    clusters.back().records += held[i].records;
  }
  const std::uint64_t total = buckets.records();
  // Of 5000 records, a cluster of 90 is stray and one of 150 is not; of 500, one of 60 is not,
  // being over a tenth.
  auto stray = [total](const Cluster& c) { return c.records * 10 <= total && c.records <= 100; };
  // Twenty clusters of 5 records would all be stray; they are kept, as `kept` must not be empty
  // below.
  const bool keep_all = std::all_of(clusters.begin(), clusters.end(), stray);
  std::vector<BucketSums> kept;
  for (const Cluster& c : clusters) {
    if (!keep_all && stray(c)) {
      span.left_out_records += c.records;
      continue;
    }
    kept.insert(kept.end(), held.begin() + static_cast<std::ptrdiff_t>(c.first),
                held.begin() + static_cast<std::ptrdiff_t>(c.end));
  }

  span.width = fixed_width;
  if (span.width == 0) {
    const auto first = static_cast<LogTime>(std::max<std::int64_t>(kept.front().start, 0));
    const auto last =
        static_cast<LogTime>(std::min<std::int64_t>(kept.back().start + buckets.width() - 1, 0xFFFFFFFFLL));
    // Never narrower than the buckets held, whose sums can't be split. Measured after the strays
    // are gone, so that a few far-off records don't widen the points.
    span.width = choose_bucket(first, last, buckets.interval(), buckets.width());
  }
  span.buckets = merged_buckets(kept, span.width, buckets.zone());
  span.interval = buckets.usual_interval();
  span.zone = buckets.zone();
  return span;
}

}  // namespace airtally
