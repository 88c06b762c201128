// The archive's running figures, read from its sums and its logs' rows:
// what serve's /metrics shows, cheap on an archive of years (a row per
// log and hour, a row per log, a row per skip or hole kept).
#include <sqlite3.h>

#include "analysis/problem.h"
#include "log/counters.h"
#include "store/archive_columns.h"
#include "store/archive_schema.h"
#include "store/archive_snapshot.h"
#include "store/newest_log.h"

namespace airtally::store {
namespace {

// The records and every counter summed over log_hours.
std::string hour_totals_sql() {
  std::string sql = "SELECT coalesce(sum(records), 0)";
  for (std::string_view name : counter_names) sql += ", coalesce(sum(" + std::string(name) + "), 0)";
  return sql + " FROM log_hours";
}

// Runs `sql`, giving each row to `row`; the failure of the query, if any.
template <class Row>
ArchiveError each_row(ArchiveSums& sums, const std::string& sql, Row&& row) {
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums.connection(), sql.c_str(), -1, &made, nullptr);
  const Statement statement(made);
  if (prepared != SQLITE_OK) return sums.failure(prepared);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) row(made);
  return step == SQLITE_DONE ? ArchiveError{} : sums.failure(step);
}

}  // namespace

ArchiveError ArchiveSnapshot::tally(RecordTally& found) {
  found = {};
  if (sums_.version() < schema_with_hours)
    return {"was made before the archive kept hourly sums: import a log into it with this kxtool"};
  // The logs that hold their own records: an early copy held by another
  // has its holder's records, and the problems of its bytes.
  if (ArchiveError e = each_row(sums_, hour_totals_sql(),
                                [&](sqlite3_stmt* s) {
                                  found.sums.records = count_column(s, 0);
                                  for (std::size_t i = 0; i < counter_count; ++i)
                                    found.sums.counters[i] = count_column(s, static_cast<int>(i) + 1);
                                });
      e.failed())
    return e;
  if (ArchiveError e = each_row(sums_,
                                "SELECT coalesce(sum(held_by IS NULL), 0), "
                                "coalesce(sum(CASE WHEN held_by IS NULL THEN problems END), 0) "
                                "FROM logs",
                                [&](sqlite3_stmt* s) {
                                  found.logs = count_column(s, 0);
                                  found.problems = count_column(s, 1);
                                });
      e.failed())
    return e;
  // The newest record and the usual interval of the log that holds it.
  NewestRecord newest;
  if (ArchiveError e = read_newest_record(sums_, newest); e.failed()) return e;
  found.has_record = newest.known;
  found.last_record = static_cast<LogTime>(newest.time);
  found.usual_interval = newest.usual_interval;
  // Each skip and hole by the records due between its records at the
  // log's usual interval, as check counts them.
  return each_row(sums_,
                  "SELECT p.kind, p.before_time, p.after_time, l.usual_interval FROM problems p JOIN logs l "
                  "ON l.log_id = p.log_id WHERE l.held_by IS NULL AND p.kind IN ('skipped', 'hole')",
                  [&](sqlite3_stmt* s) {
                    Problem p;
                    p.kind = text_or_empty(s, 0) == "hole" ? ProblemKind::hole : ProblemKind::skipped;
                    const std::optional<std::int64_t> before = number_column(s, 1, 0, last_archived_time),
                                                      after = number_column(s, 2, 0, last_archived_time);
                    p.has_before = before.has_value();
                    p.before = static_cast<LogTime>(before.value_or(0));
                    p.has_after = after.has_value();
                    p.after = static_cast<LogTime>(after.value_or(0));
                    p.interval = static_cast<std::uint32_t>(number_column(s, 3, 0, UINT32_MAX).value_or(0));
                    found.records_lost += records_lost(p);
                  });
}

}  // namespace airtally::store
