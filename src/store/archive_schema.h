// kxtool's archive schema: the tables, index and view of a database that
// `kxtool import` fills, and the marks that tell such a database from any
// other SQLite file.
#pragma once

#include <cstdint>
#include <string>

namespace airtally::store {

// PRAGMA application_id of every kxtool archive ("KXDB").
inline constexpr std::int32_t archive_application_id = 0x4B584442;

// PRAGMA user_version: the schema's version. A later kxtool that changes
// the schema raises it; this one refuses a database of a later version and
// brings one of an earlier version up to date (archive_upgrade_sql).
//   1: the first.
//   2: logs.generation_cutover, the cutover each log's generation was
//      decided by.
//   3: problems.before_time and after_time, the times of the records
//      either side of bytes skipped.
//   4: logs.held_by, the log that holds an early copy's records.
//   5: log_hours, each log's records summed per UTC hour, and
//      logs.usual_interval, the usual seconds between its records.
//   6: log_intervals, the intervals between each log's records counted
//      per ladder width.
//   7: log_hours.covered, the seconds each hour's records cover.
//   8: what the findings across logs are worked out from: logs.order_first,
//      order_last, first_interval, last_interval and set_back; each
//      problem's fields (problems.detailed and the columns after it); and
//      left_out, the copies an import did not add.
//   9: log_quarters, each log's records summed per UTC quarter hour.
inline constexpr std::int32_t archive_schema_version = 9;

// The first version of each feature, for the readers and the upgrade that
// ask whether an archive has it.
inline constexpr std::int32_t schema_with_cutover = 2;        // logs.generation_cutover
inline constexpr std::int32_t schema_with_problem_times = 3;  // problems.before_time and after_time
inline constexpr std::int32_t schema_with_held_by = 4;        // logs.held_by
inline constexpr std::int32_t schema_with_hours = 5;          // log_hours and logs.usual_interval
inline constexpr std::int32_t schema_with_intervals = 6;      // log_intervals
inline constexpr std::int32_t schema_with_covered = 7;        // log_hours.covered
inline constexpr std::int32_t schema_with_findings = 8;       // logs' rhythm, problems' fields, left_out
inline constexpr std::int32_t schema_with_quarters = 9;       // log_quarters

// A table of sums per log and stretch of UTC time, one row per stretch that
// holds a record: log_hours by the hour, and log_quarters by the quarter
// hour, which every zone's periods are made of where whole hours are not.
struct SumTable {
  const char* table;     // its name
  const char* start;     // the column of each row's start, a multiple of `seconds`
  std::int64_t seconds;  // how long each row's stretch is
};
inline constexpr SumTable hour_table{"log_hours", "hour_start", 3600};
inline constexpr SumTable quarter_table{"log_quarters", "quarter_start", 900};

// The statements that make the schema in an empty database, run in one
// transaction: logs, records (every counter an INTEGER holding the
// unsigned value), problems, the time index and the view `dump`, whose
// columns and values are kxtool dump's.
std::string archive_schema_sql();

// Why an archive of schema `version`, past archive_schema_version, is not
// read: "was made by a later kxtool (archive schema version 7; this kxtool
// knows version 6)", the one wording of every reader of archives.
std::string later_version_reason(std::int64_t version);

// The statements, run in one transaction, that bring an archive of schema
// version `version` (1 or later, below archive_schema_version) to this
// one. The logs of a version 1 archive get no cutover (NULL): the zone
// they were imported under was not kept, and each is read again once.
// The problems stored before version 3 get no times (NULL) and keep their
// message until their log is read again whole.
// The logs of an archive before version 4 are held by none.
// An archive before version 5 gets its log_hours filled from its records;
// the usual intervals of its logs are found from their rows after
// (ArchiveDb's upgrade), NULL until then.
// An archive before version 6 gets log_intervals empty, filled from the
// rows after (ArchiveDb's upgrade).
// An archive before version 7 gets log_hours.covered NULL, filled from the
// rows after (ArchiveDb's upgrade, by covered_hours_sql).
// The logs of an archive before version 8 get their span in order from
// first_time and last_time, their first and last interval from the usual
// one and no time set back, until each is read again; their problems keep
// their message alone (detailed 0), and no copy left out is known.
// An archive before version 9 gets its log_quarters filled from its
// records, their covered seconds NULL, filled from the rows after
// (ArchiveDb's upgrade, by covered_hours_sql).
std::string archive_upgrade_sql(std::int32_t version);

// INSERT INTO log_hours the hours of the records that `where` picks (a
// condition on `records`, its parameters bound by the caller), summed per
// log and UTC hour: the plain sums from the rows, which the import's own
// running sums are held to. The same into log_quarters per quarter hour
// with `table`.
std::string hour_sums_sql(const std::string& where, const SumTable& table = hour_table);

// The seconds that a record at records.unix_time covers, its log's next
// record's time in `next` (NULL for the last) and its log's usual interval
// in `interval`: record_cover's rule, in SQL.
std::string record_cover_sql(const std::string& next, const std::string& interval);

// UPDATE log_hours SET covered for every hour of the logs whose rows
// `where` picks (a condition on records, its parameters bound by the
// caller), from their rows in offset order, each log's usual interval the
// SQL `interval` (NULL: none, and the hours' covered NULL). What the import
// runs once a log's rows are written, and the upgrade once the intervals
// are known. The same for log_quarters with `table`.
std::string covered_hours_sql(const std::string& where, const std::string& interval,
                              const SumTable& table = hour_table);

}  // namespace airtally::store
