/*
 * Gathers what is told of a site from its logs: each log's sums and days, the hours' sums over all
 * logs, and the busiest periods. For each log, start_log comes first, note_day marks the dates its
 * records fall on, and end_log turns the marks into a list of days, closes the log's hours and
 * stores it. HourSums numbers the hours from 1 in the order they are first met, with 0 for none,
 * and finds them by the quarter they start in. The logs in turn are known by their place in logs_,
 * which ties a day to its logs.
 */
#include "analysis/site_summary.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "log/utc_calendar.h"

namespace airtally {

std::vector<std::int64_t> months_of(const SiteLog& log, const TimeZone& zone) {
  std::vector<std::int64_t> months;
  for (std::int64_t day : log.days) {  // in order, so their months are too
    const std::int64_t month = zone.month_of(day).start;
    // Comparing with the last month is enough because the days are in order: two days in May and
    // one in June give two months.
    if (months.empty() || months.back() != month) months.push_back(month);
  }
  return months;
}

// Makes the hour that holds `time` the current one, adding it when it is new. Memory is taken in
// blocks, and only for stretches of the clock that have records.
void HourSums::find_hour(LogTime time) {
  const TimeSpan hour = zone_->hour_of(time);
  hour_from_ = hour.start;
  hour_until_ = hour.end;
  const std::uint32_t quarter = quarter_of(hour.start);
  // A new block is all zeroes, which is to say that none of its quarters has an hour yet.
  std::unique_ptr<std::uint32_t[]>& block = blocks_[quarter / block_quarters];
  if (block == nullptr) block = std::make_unique<std::uint32_t[]>(block_quarters);
  std::uint32_t& place = block[quarter % block_quarters];
  if (place == 0) {
    // The last block of sums is full, or there is none yet. Blocks are added and never resized, so
    // sums already handed out stay where they are.
    if (count_ % block_quarters == 0) {
      sums_.push_back(std::make_unique<BucketSums[]>(block_quarters));
      reached_by_.push_back(std::make_unique<HourMark[]>(block_quarters));
    }
    sums_.back()[count_ % block_quarters].start = hour.start;
    // Place p is kept at p - 1, which is the count before this step; the lookups below all
    // subtract the 1 again.
    place = ++count_;
  }
  place_ = place;
  HourMark& mark = reached_by_[(place - 1) / block_quarters][(place - 1) % block_quarters];
  // The first time this log reaches the hour. The records the hour already has from earlier logs
  // are noted, so that end_log can tell this log's own apart. Coming back to the hour later in the
  // same log finds the same slot.
  if (mark.log != log_) {
    mark = {log_, static_cast<std::uint32_t>(reached_.size())};
    reached_.push_back({place, sums_[(place - 1) / block_quarters][(place - 1) % block_quarters].records, {}});
  }
  // Taken only after the push above, which may move the elements of reached_.
  tally_ = &reached_[mark.slot].tally;
}

void HourSums::end_log(std::uint32_t interval) {
  pending_.end_log();
  // With no usual interval known, the log adds nothing to the time its hours claim.
  if (interval != 0)
    for (const Reached& hour : reached_) {
      BucketSums& sums = sums_[(hour.place - 1) / block_quarters][(hour.place - 1) % block_quarters];
      // The difference is this log's own records: an hour with 40 when the log reached it and 100
      // now got 60 from it.
      sums.claimed += hour.tally.seconds(sums.records - hour.mark, interval);
    }
  // tally_ points into reached_, so it goes with it. The new log number makes every hour's mark
  // out of date at once, with no pass over them.
  reached_.clear();
  tally_ = nullptr;
  ++log_;
  start_log();
}

ChartSpan HourSums::span(const PeriodBounds& period) const {
  ChartSpan span;
  span.width = hour_seconds;
  // An empty period must leave here, since the last quarter is found from end - 1.
  if (period.end <= period.start) return span;
  // The quarters that hours starting in the period are kept in, within the clock's.
  const std::uint32_t end = quarter_of(period.end - 1) + 1;
  // Goes through the quarters in order of time, not the places, which follow the order of reading;
  // a block never made is skipped whole.
  for (std::uint32_t quarter = quarter_of(period.start); quarter < end;) {
    const std::uint32_t* block = blocks_[quarter / block_quarters].get();
    const std::uint32_t block_end = std::min(end, (quarter / block_quarters + 1) * block_quarters);
    if (block == nullptr) {
      quarter = block_end;
      continue;
    }
    for (; quarter < block_end; ++quarter)
      if (const std::uint32_t place = block[quarter % block_quarters]; place != 0) {
        const BucketSums& hour = sums_[(place - 1) / block_quarters][(place - 1) % block_quarters];
        // The quarters at the edges may hold an hour that starts outside the period, so the start
        // itself decides.
        if (hour.start >= period.start && hour.start < period.end) span.buckets.push_back(hour);
      }
  }
  return span;
}

std::optional<PeriodRow> busiest_hour(const std::vector<BucketSums>& hours) {
  const BucketSums* most = nullptr;
  // Only a greater sum replaces the hour held, so the first of equals stays. Hours that requested
  // no bytes still give a row; only an empty list gives none.
  for (const BucketSums& hour : hours)
    if (most == nullptr || hour[Counter::bytes_requested] > (*most)[Counter::bytes_requested]) most = &hour;
  if (most == nullptr) return std::nullopt;
  return PeriodRow{{most->start, most->start + 3600}, *most, 0, most->claimed};
}

std::optional<PeriodRow> busiest_row(std::vector<PeriodRow> rows) {
  std::vector<PeriodRow> first = top_rows(std::move(rows), 1, Counter::bytes_requested);
  if (first.empty()) return std::nullopt;
  return first.front();
}

void SitePeaks::note_hours(const std::vector<BucketSums>& month) {
  // The namespace is needed because the member busiest_hour hides the function.
  const std::optional<PeriodRow> hour = airtally::busiest_hour(month);
  // On a tie the hour noted earlier stays.
  if (hour && (!busiest_hour || hour->sums[Counter::bytes_requested] > busiest_hour->sums[Counter::bytes_requested]))
    busiest_hour = hour;
}

// Leaves busiest_hour unset; it comes from note_hours, a month at a time.
SitePeaks day_and_month_peaks(const std::vector<PeriodRow>& days, const std::vector<PeriodRow>& months) {
  SitePeaks peaks;
  peaks.busiest_day = busiest_row(days);
  peaks.busiest_month = busiest_row(months);
  for (const PeriodRow& day : days) {
    // A day that requested no bytes has no share to compare, so it can't be the least sent. Of
    // equal shares the first day in the list stays.
    if (day.sums[Counter::bytes_requested] == 0) continue;
    if (!peaks.least_sent_day || share_not_sent(day.sums) > share_not_sent(peaks.least_sent_day->sums))
      peaks.least_sent_day = day;
  }
  return peaks;
}

void SiteSummary::start_log(const std::string& name, const std::string& page) {
  reading_ = SiteLog{};
  reading_.name = name;
  reading_.page = page;
  // A day that ends before it starts holds no time, so the last log's day can't pass for one
  // already marked in this log.
  day_start_ = 1;
  day_end_ = 0;
}

namespace {

// A date of the zone as its bit among the day bits: one past its number
// of days since 1970-01-01, so that the day before (a zone behind UTC at
// the clock's start) has one too.
std::size_t day_bit(std::int64_t local_seconds) {
  // Rounds down below zero too: -3600 gives day -1 and bit 0, where plain division would give 0
  // and so the wrong date.
  const std::int64_t day = local_seconds >= 0 ? local_seconds / 86400 : (local_seconds - 86399) / 86400;
  return static_cast<std::size_t>(day + 1);
}

}  // namespace

void SiteSummary::note_day(LogTime time) {
  const TimeSpan day = zone_->day_of(time);
  day_start_ = day.start;
  day_end_ = day.end;
  const std::size_t number = day_bit(zone_->local_seconds(time));
  // Marking a date twice changes nothing, so records may step back among days. 705801600 in UTC is
  // day 8169, so bit 8170: bit 42 of word 127.
  day_bits_[number / 64] |= std::uint64_t{1} << (number % 64);
  // The lowest and highest words touched spare end_log a pass over the whole clock.
  day_words_low_ = std::min(day_words_low_, number / 64);
  day_words_high_ = std::max(day_words_high_, number / 64);
}

const SiteLog& SiteSummary::end_log(bool readable, const LogCheck& check) {
  reading_.readable = readable;
  reading_.problems = check.problem_count;
  hours_.end_log(check.usual_interval());
  if (span_of_records_) {
    // A log without records has no first or last time to widen the span with.
    if (reading_.sums.records > 0) {
      span_first_ = has_span_ ? std::min(span_first_, reading_.sums.first) : reading_.sums.first;
      span_last_ = has_span_ ? std::max(span_last_, reading_.sums.last) : reading_.sums.last;
      has_span_ = true;
    }
  } else if (check.has_span) {
    // The first and last times may be in either order, so they are sorted before they widen the
    // span.
    const LogTime low = std::min(check.first_time, check.last_time), high = std::max(check.first_time, check.last_time);
    span_first_ = has_span_ ? std::min(span_first_, low) : low;
    span_last_ = has_span_ ? std::max(span_last_, high) : high;
    has_span_ = true;
  }
  // The log's days in order, and the bits cleared for the next log.
  const auto place = static_cast<std::uint32_t>(logs_.size());
  // When no day was marked, low is SIZE_MAX and high 0, and the loop doesn't run.
  for (std::size_t word = day_words_low_; word <= day_words_high_ && word < day_bits_.size(); ++word) {
    // Each step clears the lowest set bit, so the dates come out in order, as months_of needs
    // them.
    for (std::uint64_t bits = day_bits_[word]; bits != 0; bits &= bits - 1) {
      // Takes off the one that day_bit added: word 127, bit 42 is 8170, so day 8169.
      const auto date = static_cast<std::int64_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))) - 1;
      const std::int64_t day = zone_->first_at_local(date * 86400);
      reading_.days.push_back(day);
      // The place is the one the log gets when it is pushed below, so nothing may be added to
      // logs_ in between.
      day_logs_.emplace_back(day, place);
    }
    day_bits_[word] = 0;
  }
  day_words_low_ = SIZE_MAX;
  day_words_high_ = 0;
  day_logs_sorted_ = false;
  logs_.push_back(std::move(reading_));
  return logs_.back();
}
SpanDays SiteSummary::span_days() const {
  SpanDays span;
  span.any = has_span_;
  // The first and last days mean something only when any is true.
  span.first = zone_->day_of(span_first_).start;
  span.last = zone_->day_of(span_last_).start;
  for (const SiteLog& log : logs_)
    if (log.problems > 0 || !log.readable) span.damaged.insert(log.days.begin(), log.days.end());
  return span;
}

MonthLogs SiteSummary::month_logs(const PeriodRow& month, const std::vector<PeriodRow>& days) const {
  // Sorted when first asked for after a log was added, by day and then by the log's place.
  if (!day_logs_sorted_) {
    std::sort(day_logs_.begin(), day_logs_.end());
    day_logs_sorted_ = true;
  }
  MonthLogs month_logs;
  // A binary search, so `days` must be in order of their starts.
  auto at = std::lower_bound(days.begin(), days.end(), month.bounds.start,
                             [](const PeriodRow& day, std::int64_t start) { return day.bounds.start < start; });
  // Place 0 is the lowest, so the search stops at the first log of the day.
  auto log_at = std::lower_bound(day_logs_.begin(), day_logs_.end(),
                                 std::pair<std::int64_t, std::uint32_t>(month.bounds.start, 0));
  // Each log of the month by the first of its days there, then by its place.
  std::vector<std::pair<std::size_t, std::uint32_t>> firsts;
  for (; at != days.end() && at->bounds.start < month.bounds.end; ++at) {
    const std::int64_t day = at->bounds.start;
    month_logs.days.push_back(*at);
    month_logs.day_logs.emplace_back();
    // The days rise, so each search goes on from where the last one ended. A day matches only when
    // its row starts at the very second end_log stored.
    log_at = std::lower_bound(log_at, day_logs_.end(), std::pair<std::int64_t, std::uint32_t>(day, 0));
    for (; log_at != day_logs_.end() && log_at->first == day; ++log_at) {
      month_logs.day_logs.back().push_back(&logs_[log_at->second]);
      firsts.emplace_back(month_logs.days.size() - 1, log_at->second);
    }
  }
  // The stable sort keeps each log's days in order, so the duplicates dropped are its later days.
  // With (0,3), (1,2), (2,3) it gives (1,2), (0,3), (2,3); the last goes, and the final sort puts
  // log 3 before log 2.
  std::stable_sort(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  firsts.erase(
      std::unique(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
      firsts.end());
  std::sort(firsts.begin(), firsts.end());
  for (const auto& first : firsts) month_logs.logs.push_back(&logs_[first.second]);
  return month_logs;
}

}  // namespace airtally
