/*
 * Weighs a set of logs into one NewestRecord, taking them either from the logs table of an open
 * archive or from summaries already in memory. Both paths go through NewestRecord::weigh, so the
 * rule of choice stays in one place. A read that fails leaves the result empty, not half weighed.
 */
#include "store/newest_log.h"

#include <sqlite3.h>

#include <optional>

#include "store/archive_columns.h"
#include "store/archive_schema.h"

namespace airtally::store {

ArchiveError read_newest_record(ArchiveSums& sums, NewestRecord& newest) {
  // Cleared first, so that what the caller passed in is not weighed against the rows.
  newest = {};
  // Before held_by no log is held by another; before log_hours no usual
  // interval is kept.
  const char* sql =
      sums.version() >= schema_with_hours ? "SELECT held_by IS NOT NULL, records, last_time, usual_interval FROM logs"
      : sums.version() >= schema_with_held_by ? "SELECT held_by IS NOT NULL, records, last_time, NULL FROM logs"
                                              : "SELECT 0, records, last_time, NULL FROM logs";
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums.connection(), sql, -1, &made, nullptr);
  const Statement statement(made);
  if (prepared != SQLITE_OK) return sums.failure(prepared);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    LogEnd log;
    log.held = sqlite3_column_int64(made, 0) != 0;
    log.records = count_column(made, 1);
    log.has_last = sqlite3_column_type(made, 2) != SQLITE_NULL;
    // Only a time that takes part in the choice is held to what a log can hold.
    if (log.has_last && !log.held && log.records != 0) {
      const std::optional<std::int64_t> last = number_column(made, 2, 0, last_archived_time);
      if (!last) return newest = {}, ArchiveError{column_fault("a log's span", "is not a time it can hold")};
      log.last_time = *last;
    }
    // An interval that number_column refuses counts as 0 and, unlike a bad time, does not fail the
    // read.
    log.usual_interval = static_cast<std::uint32_t>(number_column(made, 3, 0, UINT32_MAX).value_or(0));
    newest.weigh(log);
  }
  // The loop ends on any code but a row; only SQLITE_DONE means the rows ran out.
  if (step != SQLITE_DONE) return newest = {}, sums.failure(step);
  return {};
}

NewestRecord newest_record(std::span<const LogSummary> logs) {
  NewestRecord newest;
  for (const LogSummary& log : logs)
    newest.weigh({log.held, log.has_span, log.records, log.last_time, log.usual_interval});
  return newest;
}

}  // namespace airtally::store
