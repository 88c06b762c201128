#include "store/archive_health.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/archive_columns.h"
#include "store/archive_schema.h"
#include "store/archive_sums.h"
#include "store/newest_log.h"

namespace airtally::store {
namespace {

// The end of the last hour a record of the archive can lie in.
constexpr std::uint64_t hours_end = (static_cast<std::uint64_t>(last_archived_time) / 3600 + 1) * 3600;

// The time a problem is placed at, as read_archive_health says, in an
// archive of schema `version` (before problem times, none is kept).
std::string problem_time_sql(std::int64_t version) {
  std::string sql = "coalesce(";
  if (version >= schema_with_problem_times) sql += "p.after_time, p.before_time, ";
  return sql +
         "(SELECT r.unix_time FROM records r WHERE r.log_id = p.log_id AND r.offset <= p.offset "
         "ORDER BY r.offset DESC LIMIT 1), "
         "(SELECT r.unix_time FROM records r WHERE r.log_id = p.log_id AND r.offset > p.offset "
         "ORDER BY r.offset LIMIT 1), l.last_time)";
}

// How many problems lie at or after `since`.
ArchiveError count_problems(ArchiveSums& sums, std::int64_t since, std::uint64_t& count) {
  const std::string sql = "SELECT count(*) FROM problems p JOIN logs l ON l.log_id = p.log_id WHERE " +
                          problem_time_sql(sums.version()) + " >= ?1";
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums.connection(), sql.c_str(), -1, &made, nullptr);
  const Statement statement(made);
  if (prepared != SQLITE_OK) return sums.failure(prepared);
  sqlite3_bind_int64(made, 1, since);
  const int step = sqlite3_step(made);
  if (step != SQLITE_ROW) return sums.failure(step);
  count = count_column(made, 0);
  return {};
}

}  // namespace

ArchiveError read_archive_health(const std::string& path, std::int64_t since, ArchiveHealth& health) {
  health = {};
  ArchiveSums sums;
  if (ArchiveError e = sums.open(path, false); e.failed()) return e;
  std::int64_t logs = 0;
  if (ArchiveError e = query_number(sums.connection(), "SELECT count(*) FROM logs", logs); e.failed()) return e;
  health.logs = static_cast<std::uint64_t>(std::max<std::int64_t>(logs, 0));
  NewestRecord newest;
  if (ArchiveError e = read_newest_record(sums, newest); e.failed()) return e;
  health.has_records = newest.known;
  health.last_time = newest.time;
  health.usual_interval = newest.usual_interval;
  // Whole hours, which log_hours holds: none of the records is read.
  const std::int64_t clamped = std::clamp<std::int64_t>(since, 0, last_archived_time);
  health.sums_from = clamped - clamped % 3600;
  if (ArchiveError e =
          sums.hours(static_cast<std::uint64_t>(health.sums_from), hours_end,
                     [&health](std::size_t, std::int64_t, const HourSums& hour) { health.sums.add(hour); });
      e.failed())
    return e;
  return count_problems(sums, since, health.problems_since);
}

}  // namespace airtally::store
