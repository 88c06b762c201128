#include "log_gen/synthetic_log.h"

#include <algorithm>

#include "log/utc_calendar.h"

namespace airtally::log_gen {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

// Activity in per cent of the peak at an hour of the clock: quiet at
// night, busiest in the afternoon.
std::uint32_t hour_percent(int hour) {
  static constexpr std::uint32_t profile[24] = {10, 6,   5,   5,  6,  10, 25, 45, 70, 85, 90, 95,
                                                95, 100, 100, 95, 90, 85, 75, 65, 50, 35, 25, 15};
  return profile[hour % 24];
}

// Per cent of a weekday's activity, Monday first: weekends are quieter.
std::uint32_t weekday_percent(int weekday) {
  static constexpr std::uint32_t by_weekday[7] = {100, 100, 100, 100, 100, 65, 50};
  return by_weekday[weekday % 7];
}

// Per cent of the year's middle activity on the date `day` (days since
// 1970): 120 in mid-January falling evenly to 80 in mid-July and rising back.
std::uint32_t season_percent(std::int64_t day) {
  const int day_of_year = utc_breakdown(day * seconds_per_day).day_of_year;
  int from_peak = day_of_year > 14 ? day_of_year - 14 : 14 - day_of_year;
  if (from_peak > 182) from_peak = std::max(0, 365 - from_peak);
  return static_cast<std::uint32_t>(120 - 40 * from_peak / 182);
}

// Per cent for the day's own chance, 85 to 115, fixed by the seed and the day.
std::uint32_t chance_percent(std::uint64_t seed, std::int64_t day) {
  return 85 + static_cast<std::uint32_t>(mix64(seed ^ mix64(static_cast<std::uint64_t>(day) + 1)) % 31);
}

// 1992-05-14, the default first day, in days since 1970.
constexpr std::int64_t first_default_day = default_start / seconds_per_day;

// The seed of the day's own random sequence: distinct for every date of
// one seed, as mix64 is a bijection. On 1992-05-14 it is the log's seed
// itself, so that a log from that day (the default start) begins as it
// always has, with the sequence that samples/day.kx and the tests' logs
// are made from.
std::uint64_t day_seed(std::uint64_t seed, std::int64_t day) {
  return seed ^ mix64(static_cast<std::uint64_t>(day)) ^ mix64(static_cast<std::uint64_t>(first_default_day));
}

// UTC, for a log whose options name no zone.
const TimeZone& utc_zone() {
  static const TimeZone utc;
  return utc;
}

// The counters of one record at activity `load` (per cent of the peak, at
// least 1). Each loss is taken from what is left of the bytes requested, so
// that what was transmitted is the request less every loss, the logged ones
// and those lost without a counter.
CounterBlock make_block(std::uint32_t load, Random& random) {
  const std::uint32_t start = random.below(load / 5 + 2);
  const std::uint32_t fill = random.below(load / 10 + 2);
  const std::uint32_t end = start > 0 ? start - random.below(2) : 0;
  const std::uint32_t requested = load * (2000 + random.below(30000));
  std::uint32_t left = requested;
  auto take = [&left](std::uint32_t loss) {
    loss = std::min(loss, left);
    left -= loss;
    return loss;
  };
  const std::uint32_t overwritten = take(random.below(8) == 0 ? random.below(requested / 50 + 1) : 0);
  const std::uint32_t too_old = take(random.below(6) == 0 ? random.below(requested / 40 + 1) : 0);
  const std::uint32_t pfh = take(random.below(20) == 0 ? random.below(4096) : 0);
  const std::uint32_t fopen = take(random.below(15) == 0 ? random.below(8192) : 0);
  const std::uint32_t ended = take(random.below(4) == 0 ? random.below(requested / 30 + 1) : 0);
  take(random.below(10) == 0 ? random.below(512) : 0);  // lost without a counter
  const std::uint32_t transmitted = left;
  const std::uint32_t dir_requests = random.below(load / 8 + 2);

  CounterBlock block;
  block[Counter::fill_cmds] = fill;
  block[Counter::start_cmds] = start;
  block[Counter::end_cmds] = end;
  // The remaining draws in body order, as the sequence of numbers fixes.
  block[Counter::no_first] = random.below(3);
  block[Counter::no_second] = random.below(2);
  block[Counter::no_third] = random.below(2);
  block[Counter::bytes_requested] = requested;
  block[Counter::bytes_overwritten] = overwritten;
  block[Counter::bytes_too_old] = too_old;
  block[Counter::bytes_pfh_error] = pfh;
  block[Counter::bytes_fopen_error] = fopen;
  block[Counter::bytes_ended] = ended;
  block[Counter::bytes_transmitted] = transmitted;
  block[Counter::dir_requests] = dir_requests;
  block[Counter::dir_bytes_transmitted] = dir_requests * (300 + random.below(1200));
  return block;
}

}  // namespace

SyntheticLog::SyntheticLog(const SyntheticLogOptions& options)
    : options_(options),
      random_(options.seed),
      time_(options.start),
      clock_(options.zone != nullptr ? *options.zone : utc_zone()) {}

void SyntheticLog::start_day(std::int64_t day) {
  in_day_ = true;
  day_ = day;
  const int weekday = utc_day_slot(day * seconds_per_day).weekday;
  day_percent_ = weekday_percent(weekday) * season_percent(day) * chance_percent(options_.seed, day) / 10000;
  random_ = Random(day_seed(options_.seed, day));
}

SyntheticRecord SyntheticLog::next() {
  const LogTime time = time_;
  time_ += options_.interval;
  const DaySlot slot = clock_.day_slot(time);
  const std::uint32_t hour_load = hour_percent(slot.hour);
  // A steady log draws every day from the one sequence the seed starts.
  if (options_.steady) return {time, make_block(hour_load, random_)};
  if (!in_day_ || slot.day != day_) start_day(slot.day);
  const std::uint32_t load = std::max<std::uint32_t>(1, hour_load * day_percent_ / 100);
  return {time, make_block(load, random_)};
}

void SyntheticLog::append(Bytes& out, std::size_t records) {
  for (std::size_t i = 0; i < records; ++i) {
    const SyntheticRecord record = next();
    append_record(out, record.time, record.counters);
  }
}

Bytes synthetic_log(std::size_t records, const SyntheticLogOptions& options) {
  Bytes log;
  log.reserve(records * whole_record_size);
  SyntheticLog(options).append(log, records);
  return log;
}

std::uint64_t last_record_time(LogTime start, LogTime interval, std::uint64_t records) {
  return std::uint64_t{start} + std::uint64_t{interval} * (records - 1);
}

}  // namespace airtally::log_gen
