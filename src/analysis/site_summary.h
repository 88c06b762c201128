// What report's site gathers of the logs as they are read, apart from how
// it is written: each log's sums and days, the archive's sums by day and
// month, the span of days, a month's hours, and the peaks. Memory holds a
// small summary per log and per day, and one month's hours at a time,
// never the records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/log_check.h"
#include "analysis/period_sums.h"
#include "analysis/time_buckets.h"
#include "log/generation.h"
#include "log/log_record.h"

namespace airtally {

// What the site keeps of a log once it is read.
struct SiteLog {
  std::string name;  // as given
  std::string page;  // the name the site gives its page, without ".html"
  bool readable = true;
  bool held = false;  // its hours were kept as it was read: it cannot be read again
  std::uint64_t problems = 0;
  LogSums sums;                    // its complete records, as sum --by log sums them
  std::vector<std::int64_t> days;  // the UTC days its records fall in, by their first second, in order once ended
};

// The UTC months, by their first second and in order, that the log's days
// fall in.
std::vector<std::int64_t> months_of(const SiteLog& log);

// The days of the span as the calendar and the month pages mark them.
struct SpanDays {
  bool any = false;
  std::int64_t first = 0, last = 0;  // the first seconds of the span's first and last days
  std::set<std::int64_t> damaged;    // days with records of a damaged or unreadable log
  // Whether `day` (its first second) lies in the span.
  bool holds(std::int64_t day) const { return any && day >= first && day <= last; }
};

// Records summed by the hour as plot buckets them (each as its generation
// counts it): a month's charts and its busiest hour.
struct HourSums {
  std::map<std::int64_t, BucketSums> hours;  // by the hour's start

  // Adds one complete record.
  void add(LogTime time, const RecordBuffer& body, LogGeneration generation);
  // Adds the hours of `other` that start within `period`.
  void add(const HourSums& other, const PeriodBounds& period);
  // The chart span of the hours, an hour a point.
  ChartSpan span() const;
  // The hour with the most bytes requested, the first of equal ones, as
  // sum --by hour --top 1 ranks them; nothing without a record.
  std::optional<PeriodRow> busiest() const;
};

// The first of the rows with the most bytes requested, as sum --top 1
// ranks them; nothing without a row.
std::optional<PeriodRow> busiest_row(std::vector<PeriodRow> rows);

// The index's peaks: the busiest hour, day and month by bytes requested,
// and the day with the largest share of its bytes requested not sent.
struct SitePeaks {
  std::optional<PeriodRow> busiest_hour, busiest_day, busiest_month, least_sent_day;

  // Notes a month's hours, months in time order: its busiest hour is the
  // peak when it has more bytes requested than every earlier month's.
  void note_hours(const HourSums& month);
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
// another: start_log, the log's complete records, end_log; then the
// archive's sums, days and months.
class SiteSummary {
 public:
  // Starts the next log, whose page is `page`; a `held` log (one that
  // cannot be read again) has its hours kept as it is read.
  void start_log(const std::string& name, const std::string& page, bool held);

  // Adds one complete record to the log's and the archive's sums.
  void add_record(LogTime time, const RecordBuffer& body, LogGeneration generation) {
    reading_.sums.add(time, body);
    totals_.add(body);
    if (reading_.held) [[unlikely]]
      held_.add(time, body, generation);
    days_.add(time, body);
    months_.add(time, body);
    if (time < day_start_ || time >= day_end_) [[unlikely]]
      note_day(time);
  }

  // Ends the log: `readable` when it was read to its end, with its check
  // (its problems and its records' span in order). Returns what is kept.
  const SiteLog& end_log(bool readable, const LogCheck& check);

  // The logs ended, in the order given.
  const std::vector<SiteLog>& logs() const { return logs_; }
  // The sums of every log's complete records.
  const CounterSums& totals() const { return totals_; }
  // The UTC days and months that hold records, in order.
  std::vector<PeriodRow> days() const { return days_.rows(); }
  std::vector<PeriodRow> months() const { return months_.rows(); }
  // The span of the records in order, as check reads them, by its days.
  SpanDays span_days() const;
  // The days of `month` among `days` (the archive's, in order) and their logs.
  MonthLogs month_logs(const PeriodRow& month, const std::vector<PeriodRow>& days) const;
  // The hours of the held logs.
  const HourSums& held_hours() const { return held_; }

 private:
  void note_day(LogTime time);

  std::vector<SiteLog> logs_;
  SiteLog reading_;                           // the log being read
  std::int64_t day_start_ = 1, day_end_ = 0;  // the day of its last record
  CounterSums totals_;
  PeriodTotals days_{Period::day}, months_{Period::month};
  HourSums held_;
  bool has_span_ = false;
  LogTime span_first_ = 0, span_last_ = 0;
};

}  // namespace airtally
