// A sum of a kxtool archive's records, by period, profile slot or log, in
// UTC or a zone, with each row's covered time when asked: the rows that
// kxtool sum gives over the same logs, worked out from the archive's
// hourly sums where the zone's periods are made of whole UTC hours, from
// its quarter-hour sums where they are made of whole quarter hours, and
// from its records where they are neither (or the archive predates them). What sum --db and serve's
// /sum.ndjson both read, so that they give the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "analysis/period_sums.h"
#include "log/counters.h"
#include "log/time_zone.h"
#include "store/archive_db.h"
#include "store/query_bound.h"

namespace airtally::store {

// What a sum of an archive asks for.
struct ArchiveSumQuery {
  SumBy by = Period::day;
  std::uint64_t from = 0;                     // the records at or after it
  std::uint64_t to = std::uint64_t{1} << 32;  // and before it
  const TimeZone* zone = &utc_zone();         // the periods' zone; must outlive the sum
  bool covered = false;                       // work out each row's covered time (--per); --top ranks by it
  bool keep_copies = false;                   // count an early copy the archive holds, as its own log
  std::size_t top = 0;                        // keep this many rows, largest first; 0: every row
  Counter rank = Counter::bytes_requested;    // what --top ranks by
  QueryBound bound;                           // when its queries must stop (by default, never)
};

// The rows of a sum: of its one kind, the others empty.
struct ArchiveSumRows {
  std::vector<PeriodRow> periods;
  std::vector<ProfileRow> slots;
  std::vector<LogRow> logs;
};

// Whether `zone`'s periods, for records at or after `from` and before
// `to`, are all made of whole UTC hours: its offset a whole number of
// hours throughout, and changing only on a UTC hour (from the start of
// the hour that holds `from`, which a cut hour's sums are added at).
bool whole_hours_in(const TimeZone& zone, std::uint64_t from, std::uint64_t to);
// The same for stretches of `seconds` (a divisor of a day): 900 for quarter hours.
bool whole_stretches_in(const TimeZone& zone, std::uint64_t from, std::uint64_t to, std::int64_t seconds);

// Where a sum's records are read from.
enum class SumSource { hours, quarters, records };

// Sums the archive at `path`, opened read-only, as `query` asks, into
// `rows`; a failure (no archive, a damaged one) has the reason in words.
ArchiveError sum_archive(const std::string& path, const ArchiveSumQuery& query, ArchiveSumRows& rows);

class ArchiveSums;
// The same from `archive`, open already (with query.keep_copies, and its
// own bound: query.bound is not looked at).
ArchiveError sum_archive(ArchiveSums& archive, const ArchiveSumQuery& query, ArchiveSumRows& rows);
// The same read from `source` whatever the zone (records: every record),
// which must be one that `query.zone`'s periods are made of: for the tests
// that hold each source's rows to the others'.
ArchiveError sum_archive_from(ArchiveSums& archive, const ArchiveSumQuery& query, SumSource source,
                              ArchiveSumRows& rows);

}  // namespace airtally::store
