// A kxtool archive opened read-only for sums: its logs, and their records
// summed per UTC hour (or quarter hour) within a range of time, from
// log_hours (or log_quarters) where one lies whole in the range and from
// the records themselves where a bound of the range cuts it. Failures are
// values with the reason in words.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/record_interval.h"
#include "log/log_record.h"
#include "log/time_zone.h"
#include "store/archive_db.h"
#include "store/archive_schema.h"
#include "store/query_bound.h"

struct sqlite3;

namespace airtally::store {

// A log whose records a sum counts, as the archive holds it.
struct SummedLog {
  std::int64_t log_id = 0;
  std::string name;  // as given to import
  // For an early copy counted with --keep-copies: the log that holds its
  // records (its rows are those of `held_by` below `size`); 0 for none.
  std::int64_t held_by = 0;
  std::uint64_t size = 0;
  // The usual seconds between its records as the import worked it out
  // (an early copy takes its holder's); 0 when not known.
  std::uint32_t usual_interval = 0;
};

// Gets each hour's sums: the log's place in logs(), the hour's start (a
// multiple of 3600; of 900 for a quarter hour's, which quarters() gives)
// and the sums of its records in range, with their
// earliest and latest times. An hour of a log may come in more than one
// part (the hour cut by a bound comes apart from the rest, where the range
// lies within a few hours).
// With the covered seconds (see want_covered) where the archive keeps them.
struct HourSums : LogSums {
  std::optional<std::uint64_t> covered;  // none: not asked for, or not known (an archive before them, no interval)
};
using HourSink = std::function<void(std::size_t log, std::int64_t hour_start, const HourSums& sums)>;
// Gets a log's records one by one: each one's time and counters.
using RecordSink = std::function<void(LogTime time, const RecordBuffer& body)>;

class ArchiveSums {
 public:
  ArchiveSums() = default;
  ArchiveSums(const ArchiveSums&) = delete;
  ArchiveSums& operator=(const ArchiveSums&) = delete;
  ~ArchiveSums();

  // Opens the archive at `path` read-only, changing nothing in it or
  // beside it: refuses what is no kxtool archive, and one of a later
  // schema (a connection opened before is closed first). Reads its logs: by name, those that hold their own records,
  // and with `keep_copies` the early copies held by another too. Every
  // query stops once `bound` is reached, failing with its reason.
  ArchiveError open(const std::string& path, bool keep_copies, const QueryBound& bound = {});

  // The connection, in the read transaction that open() began, for other
  // reads of the same view of the archive; null before open().
  sqlite3* connection() const { return db_; }
  // The reason of a failure of a query on connection() that returned `code`.
  ArchiveError failure(int code) const;

  const std::vector<SummedLog>& logs() const { return logs_; }
  // The archive's schema version.
  std::int64_t version() const { return version_; }
  // Whether hours() gives each hour's covered seconds (sum --per), in an
  // archive that keeps them; off by default, which reads less.
  void want_covered(bool covered) { covered_ = covered && version_ >= schema_with_covered; }

  // Every hour of the logs' records at or after `from` and before `to`
  // (seconds since 1970), given to `sink`: from log_hours for the hours
  // the range holds whole, from the records for the hours a bound cuts
  // (and for all, in an archive made before log_hours).
  ArchiveError hours(std::uint64_t from, std::uint64_t to, const HourSink& sink);

  // The same from the records alone, summed per hour by SQLite: the plain
  // twin that the tests hold hours() to.
  ArchiveError hours_from_records(std::uint64_t from, std::uint64_t to, const HourSink& sink);

  // Whether the archive keeps log_quarters (one made before them does not).
  bool has_quarters() const { return has_quarters_; }
  // The same as hours() per UTC quarter hour (each start a multiple of
  // 900), from log_quarters, for a zone whose periods cut UTC hours; from
  // the records for all in an archive made before log_quarters.
  ArchiveError quarters(std::uint64_t from, std::uint64_t to, const HourSink& sink);
  // The quarter hours from the records alone: the twin of quarters().
  ArchiveError quarters_from_records(std::uint64_t from, std::uint64_t to, const HourSink& sink);
  // The same as quarters(), but with each hour that no local midnight cuts
  // (the offsets from `spans`, a zone's, each a whole number of quarter
  // hours and changing only on a quarter hour over the range) given whole
  // from log_hours, for sums whose periods begin at local midnights (days
  // and longer, weekdays): a quarter of the rows read.
  ArchiveError quarters_by_day(std::uint64_t from, std::uint64_t to, const std::vector<OffsetSpan>& spans,
                               const HourSink& sink);

  // The records of the log at `place` in logs() at or after `from` and
  // before `to`, one by one in the log's order, as a read of the log gives
  // them: for sums in a zone whose periods cut UTC hours.
  ArchiveError records(std::size_t place, std::uint64_t from, std::uint64_t to, const RecordSink& sink);

  // The same in time order, found by the index of times rather than by a
  // walk of the log: for a short range of a long log.
  ArchiveError records_in_time(std::size_t place, std::uint64_t from, std::uint64_t to, const RecordSink& sink);

  // The times of the archive's first and last records (of any log), or
  // none when it holds none: the range in which a sum can place any.
  ArchiveError record_span(std::optional<std::pair<std::uint64_t, std::uint64_t>>& span);

  // The usual interval of all the logs' records together, each log's
  // records in order (none across two logs), as a sum over the logs works
  // it out for the records of logs that have none of their own; 0 when
  // none is known: run_intervals()'s usual.
  ArchiveError run_interval(std::uint32_t& interval);

  // The intervals between all the logs' records, each log's in offset
  // order (a held log's: its holder's rows below its size), added up from
  // the figures the archive keeps per log, or found from the records in an
  // archive made before them.
  ArchiveError run_intervals(IntervalHistogram& run);

  // The same from the records alone, every one read: the plain twin that
  // the tests hold run_intervals() to.
  ArchiveError run_intervals_from_records(IntervalHistogram& run);

 private:
  // The records of the log at `place` in [from, to): in offset order, or
  // in time order by the index of times.
  ArchiveError log_records(std::size_t place, std::uint64_t from, std::uint64_t to, bool by_time,
                           const RecordSink& sink);
  // Ends the read and closes the connection, if open.
  void close();
  // Runs `sql` (a query of log_id, the start of a stretch of `seconds`,
  // records, first, last and the counters) with ?1 and ?2 bound to `from`
  // and `to` and, when not 0, ?3 to `log_id`, giving its rows to `sink` as
  // those of the log at `place` (or, with `place` past the logs, of the log
  // its log_id names).
  ArchiveError query(const std::string& sql, std::uint64_t from, std::uint64_t to, std::int64_t log_id,
                     std::size_t place, std::int64_t seconds, const HourSink& sink);
  // The stretches of `seconds` of the held logs' records, from their holders' rows.
  ArchiveError held_hours(std::uint64_t from, std::uint64_t to, std::int64_t seconds, const HourSink& sink);
  // hours() or quarters(), from `table`, as the archive keeps it (`kept`).
  ArchiveError sums_in(const SumTable& table, bool kept, std::uint64_t from, std::uint64_t to, const HourSink& sink);
  // hours_from_records() or quarters_from_records(), per stretch of `seconds`.
  ArchiveError from_records(std::int64_t seconds, std::uint64_t from, std::uint64_t to, const HourSink& sink);

  sqlite3* db_ = nullptr;
  BoundWatch watch_;
  bool has_hours_ = false;      // the archive keeps log_hours
  bool has_intervals_ = false;  // and log_intervals
  bool has_quarters_ = false;   // and log_quarters
  std::int64_t version_ = 0;
  bool covered_ = false;  // hours() reads the covered seconds
  std::vector<SummedLog> logs_;
  std::vector<std::pair<std::int64_t, std::size_t>> places_;  // log_id to place in logs_, by log_id
};

}  // namespace airtally::store
