// Synthetic KX archives: complete records, one per interval from a start
// time, with counters that follow a day's rhythm (quiet at night, busiest in
// the afternoon) and that differ from day to day (quieter weekends, a busy
// winter and a quiet summer, and each day's own share of chance). Each day
// draws its records from its own random sequence, fixed by the seed and the
// date, so that no two days repeat even when each day's log is made by a
// run of its own. The same options always give the same bytes, and records
// are made as they are asked for, so that a log of any length is written in
// flat memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/log_record.h"
#include "log/time_zone.h"
#include "log_gen/log_builder.h"
#include "log_gen/random.h"

namespace airtally::log_gen {

inline constexpr LogTime default_start = 705801600;  // 1992-05-14T00:00:00Z
inline constexpr LogTime default_interval = 60;

struct SyntheticLogOptions {
  LogTime start = default_start;        // the first record's time
  LogTime interval = default_interval;  // seconds from one record to the next
  std::uint64_t seed = 0;               // the random sequence and the days' chance
  bool steady = false;                  // every day the same rhythm, from one sequence
  // The zone whose clock the day's rhythm, weekdays and dates follow; UTC
  // when null. It must outlive the log.
  const TimeZone* zone = nullptr;
};

struct SyntheticRecord {
  LogTime time;
  CounterBlock counters;
};

// The records of one synthetic archive, in order. Times move on by the
// interval and wrap modulo 2^32 as the log's clock does. Unless steady, a
// day's records are those of the same day in any log of the same seed and
// interval that starts at that day's first record.
class SyntheticLog {
 public:
  explicit SyntheticLog(const SyntheticLogOptions& options = {});

  // The next record.
  SyntheticRecord next();

  // Appends the next `records` records to `out`, each complete.
  void append(Bytes& out, std::size_t records);

 private:
  // Moves to the local day `day`: its activity and its random sequence.
  void start_day(std::int64_t day);

  SyntheticLogOptions options_;
  Random random_;
  LogTime time_;
  ZoneCursor clock_;  // the zone's offset at the record's time
  bool in_day_ = false;
  std::int64_t day_ = 0;           // the local date of the last record, days since 1970
  std::uint32_t day_percent_ = 0;  // that day's activity in per cent of a steady day's
};

// A whole archive of `records` records in memory.
Bytes synthetic_log(std::size_t records, const SyntheticLogOptions& options = {});

// The time of the last of `records` records (1 to 2^32) from `start`, one
// every `interval` seconds, counted without wrapping: past 0xFFFFFFFF when
// the log's clock cannot hold it.
std::uint64_t last_record_time(LogTime start, LogTime interval, std::uint64_t records);

}  // namespace airtally::log_gen
