// What report's site gathers of the logs as they are read, once each,
// apart from how it is written: each log's sums and days, the archive's
// sums by hour, day and month of the site's zone (UTC unless --tz names
// another), the span of days, and the peaks. Memory
// holds a small summary per log, per day and per hour that holds records,
// never the records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/log_check.h"
#include "analysis/period_sums.h"
#include "analysis/record_cover.h"
#include "analysis/time_buckets.h"
#include "log/generation.h"
#include "log/log_record.h"
#include "log/time_zone.h"

namespace airtally {

// What the site keeps of a log once it is read.
struct SiteLog {
  std::string name;  // as given
  std::string page;  // the name the site gives its page, without ".html"
  bool readable = true;
  std::uint64_t problems = 0;
  LogSums sums;                    // its complete records, as sum --by log sums them
  std::vector<std::int64_t> days;  // the zone's days its records fall in, by their first second, in order once ended
};

// The months of `zone`, by their first second and in order, that the
// log's days fall in.
std::vector<std::int64_t> months_of(const SiteLog& log, const TimeZone& zone = utc_zone());

// The days of the span as the calendar and the month pages mark them.
struct SpanDays {
  bool any = false;
  std::int64_t first = 0, last = 0;  // the first seconds of the span's first and last days
  std::set<std::int64_t> damaged;    // days with records of a damaged or unreadable log
  // Whether `day` (its first second) lies in the span.
  bool holds(std::int64_t day) const { return any && day >= first && day <= last; }
};

// Records summed by the zone's clock hours (each as its generation counts
// it), over every time of the log's 32-bit clock: the months' charts and
// their busiest hours. In UTC and every zone a whole number of hours off
// it, an hour is plot's; the hour repeated when the clock goes back is two
// hours. An hour is found by the quarter hour it starts in, in a table of
// blocks of quarters, each made when a record first falls in it, so that a
// record costs the same whatever its time and whatever the order of the
// times; only the hours that hold records take their sums' room. The last
// record's hour is kept, as the next record nearly always falls in it too.
class HourSums {
 public:
  explicit HourSums(const TimeZone& zone = utc_zone())
      : zone_(&zone), blocks_((clock_quarters + block_quarters - 1) / block_quarters) {}

  // Adds one complete record.
  void add(LogTime time, const RecordBuffer& body, LogGeneration generation) {
    if (time < hour_from_ || time >= hour_until_) [[unlikely]]
      find_hour(time);
    sums_[(place_ - 1) / block_quarters][(place_ - 1) % block_quarters].add(body, generation);
    pending_.next(time, tally_);
  }

  // The next log begins: its records' hours are noted apart, to be
  // claimed when it ends (end_log starts the next one too).
  void start_log() { hour_from_ = 1, hour_until_ = 0; }
  // The log has ended, its usual interval `interval` (0: none, which
  // claims nothing): each hour it reached claims the seconds its records
  // cover, each the time to the log's next record at most the interval, as
  // sum's `claimed` counts them.
  void end_log(std::uint32_t interval);

  // The hours that start within `period` and hold records, in time order,
  // as a chart span of an hour a point.
  ChartSpan span(const PeriodBounds& period) const;
  // How many hours hold records.
  std::size_t size() const { return count_; }

 private:
  static constexpr std::int64_t hour_seconds = 3600;
  static constexpr std::int64_t quarter_seconds = 900;
  // Quarters before the clock's start, for the hours that start before
  // 1970 in a zone ahead of UTC (its first hour, off by half an hour).
  static constexpr std::int64_t lead_quarters = 4;
  static constexpr std::uint32_t block_quarters = 1024;
  static constexpr std::int64_t clock_quarters = 0xFFFFFFFFLL / quarter_seconds + 1 + 2 * lead_quarters;

  // The quarter in which a clock hour starting at `start` is kept. No two
  // hours start in one quarter, as no zone's offset changes by less than
  // a quarter hour within the log's clock.
  static std::uint32_t quarter_of(std::int64_t start) {
    const std::int64_t q = (start >= 0 ? start / quarter_seconds : (start - quarter_seconds + 1) / quarter_seconds);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(q + lead_quarters, 0, clock_quarters - 1));
  }
  // Makes the hour of `time` the current one, with a place for its sums.
  void find_hour(LogTime time);

  // An hour the log being read reached, its records before it did, and
  // its records of the log by their time to the next.
  struct Reached {
    std::uint32_t place = 0;
    std::uint64_t mark = 0;
    CoverTally tally;
  };
  // The last log to reach an hour, counted from 1, and its place among
  // that log's reached hours.
  struct HourMark {
    std::uint32_t log = 0;
    std::uint32_t slot = 0;
  };

  const TimeZone* zone_;
  // Per block of quarters: the place among the sums of the hour that
  // starts in each, counted from 1; 0 for none.
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
  // The hours' sums in the order their first records came, block_quarters
  // to a chunk, so that none moves as more come.
  std::vector<std::unique_ptr<BucketSums[]>> sums_;
  std::uint32_t count_ = 0;
  // Each hour's mark, block_quarters to a chunk as sums_; the hours the
  // log being read reached, in order (a deque, so that none moves); the
  // current hour's tally, and the log's last record, whose time to the
  // next is not yet known.
  std::vector<std::unique_ptr<HourMark[]>> reached_by_;
  std::deque<Reached> reached_;
  std::uint32_t log_ = 1;
  CoverTally* tally_ = nullptr;
  PendingCover pending_;
  // The current hour: its span and its place.
  std::int64_t hour_from_ = 1, hour_until_ = 0;
  std::uint32_t place_ = 0;
};

// The hour with the most bytes requested among `hours` (in time order), the
// first of equal ones, as sum --by hour --top 1 ranks them; nothing without
// an hour.
std::optional<PeriodRow> busiest_hour(const std::vector<BucketSums>& hours);

// The first of the rows with the most bytes requested, as sum --top 1
// ranks them; nothing without a row.
std::optional<PeriodRow> busiest_row(std::vector<PeriodRow> rows);

// The index's peaks: the busiest hour, day and month by bytes requested,
// and the day with the largest share of its bytes requested not sent.
struct SitePeaks {
  std::optional<PeriodRow> busiest_hour, busiest_day, busiest_month, least_sent_day;

  // Notes a month's hours, months in time order: its busiest hour is the
  // peak when it has more bytes requested than every earlier month's.
  void note_hours(const std::vector<BucketSums>& month);
};

// The peaks of the days and months (all but the busiest hour, which the
// months' hours give).
SitePeaks day_and_month_peaks(const std::vector<PeriodRow>& days, const std::vector<PeriodRow>& months);

// The days of a month that hold records, and the logs of each.
struct MonthLogs {
  std::vector<PeriodRow> days;                        // in order
  std::vector<std::vector<const SiteLog*>> day_logs;  // per day, in the order the logs were given
  std::vector<const SiteLog*> logs;                   // every log with records in the month, once each
};

// Gathers what the site shows of the logs as they are read, one after
// another: start_log, the log's complete records, end_log (or skip_log);
// then the archive's sums, days and months, in the zone's calendar.
class SiteSummary {
 public:
  // `zone`: the zone of the days, months and hours, which must outlive the
  // summary. `span_of_records`: the span is that of the complete records
  // added (those of a time range), not of every record check reads.
  explicit SiteSummary(const TimeZone& zone = utc_zone(), bool span_of_records = false)
      : zone_(&zone),
        span_of_records_(span_of_records),
        days_(Period::day, zone),
        months_(Period::month, zone),
        hours_(zone) {}

  // Starts the next log, whose page is `page`.
  void start_log(const std::string& name, const std::string& page);

  // Adds one complete record to the log's and the archive's sums.
  void add_record(LogTime time, const RecordBuffer& body, LogGeneration generation) {
    reading_.sums.add(time, body);
    totals_.add(body);
    hours_.add(time, body, generation);
    days_.add(time, body);
    months_.add(time, body);
    if (time < day_start_ || time >= day_end_) [[unlikely]]
      note_day(time);
  }

  // Ends the log: `readable` when it was read to its end, with its check
  // (its problems and its records' span in order). Returns what is kept.
  const SiteLog& end_log(bool readable, const LogCheck& check);
  // Ends the log without keeping it: none of its records was added (none
  // lies in the site's range).
  void skip_log() { reading_ = SiteLog{}; }

  // The logs ended, in the order given.
  const std::vector<SiteLog>& logs() const { return logs_; }
  // The sums of every log's complete records.
  const CounterSums& totals() const { return totals_; }
  // The zone's days and months that hold records, in order.
  std::vector<PeriodRow> days() const { return days_.rows(); }
  std::vector<PeriodRow> months() const { return months_.rows(); }
  // The span of the records in order, as check reads them (or of the
  // records added), by its days.
  SpanDays span_days() const;
  // The days of `month` among `days` (the archive's, in order) and their logs.
  MonthLogs month_logs(const PeriodRow& month, const std::vector<PeriodRow>& days) const;
  // The archive's hours.
  const HourSums& hours() const { return hours_; }
  const TimeZone& zone() const { return *zone_; }

 private:
  void note_day(LogTime time);

  const TimeZone* zone_;
  bool span_of_records_;
  std::vector<SiteLog> logs_;
  SiteLog reading_;                           // the log being read
  std::int64_t day_start_ = 1, day_end_ = 0;  // the day of its last record
  // The days of the log being read, a bit per date of the zone over the
  // 32-bit clock (and one each side, for a zone off UTC), and the words
  // that hold any (low > high for none): a day is noted in one step
  // whatever the order of the times, and read back in order.
  static constexpr std::size_t clock_days = 0xFFFFFFFFu / 86400 + 3;
  std::vector<std::uint64_t> day_bits_ = std::vector<std::uint64_t>((clock_days + 63) / 64);
  std::size_t day_words_low_ = SIZE_MAX, day_words_high_ = 0;
  // Every log's days as (day, the log's place among logs_), sorted by day
  // and then place when a month's logs are first asked for.
  mutable std::vector<std::pair<std::int64_t, std::uint32_t>> day_logs_;
  mutable bool day_logs_sorted_ = true;
  CounterSums totals_;
  // The archive's days and months. The site shows no time covered, so no
  // log is ever ended in them: a period's `covered` stays 0.
  PeriodTotals days_, months_;
  HourSums hours_;
  bool has_span_ = false;
  LogTime span_first_ = 0, span_last_ = 0;
};

}  // namespace airtally
