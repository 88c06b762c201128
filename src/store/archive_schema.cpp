#include "store/archive_schema.h"

#include "log/counters.h"

namespace airtally::store {

namespace {

// The table of hourly sums: one row per log and UTC hour that holds a
// record of it (`hour_start`, a multiple of 3600), with how many records,
// the earliest and latest of their times, and each counter's exact sum;
// then `covered`, the seconds its records cover (each the time to its
// log's next record, at most the log's usual interval), NULL when the log
// has no usual interval or the hour is not yet settled.
// Kept in step with `records` by every import, so that sums per hour or
// longer are read from it in place of every record. log_quarters is the
// same per quarter hour (`quarter_start`, a multiple of 900), for the
// zones whose periods cut UTC hours.
std::string sum_table_sql(const SumTable& table) {
  std::string sql = std::string("CREATE TABLE ") + table.table +
                    " (\n"
                    "  log_id INTEGER NOT NULL REFERENCES logs (log_id),\n  " +
                    table.start +
                    " INTEGER NOT NULL,\n"
                    "  records INTEGER NOT NULL,\n"
                    "  first_time INTEGER NOT NULL,\n"
                    "  last_time INTEGER NOT NULL";
  for (std::string_view name : counter_names) sql += ",\n  " + std::string(name) + " INTEGER NOT NULL";
  return sql + ",\n  covered INTEGER,\n  PRIMARY KEY (log_id, " + table.start + ")\n) WITHOUT ROWID;\n";
}
std::string log_hours_sql() {
  return sum_table_sql(hour_table);
}

// The intervals between each log's records in offset order (those of an
// early copy held by another: its holder's rows below its size), counted
// by the smallest ladder width that holds each (IntervalHistogram): at
// `width`, how many (`intervals`) and their `seconds`; a row only for a
// width that holds one. Written with the log's rows, so that the interval
// of many logs' records together is added up from a few rows per log.
const char* log_intervals_sql() {
  return "CREATE TABLE log_intervals (\n"
         "  log_id INTEGER NOT NULL REFERENCES logs (log_id),\n"
         "  width INTEGER NOT NULL,\n"
         "  intervals INTEGER NOT NULL,\n"
         "  seconds INTEGER NOT NULL,\n"
         "  PRIMARY KEY (log_id, width)\n"
         ") WITHOUT ROWID;\n";
}

// The copies that an import left out, by name, as check weighs them
// among the logs: `holder`, the stored log that holds their records;
// `kind` 'same' (the same bytes) or 'beginning' (its first bytes, up to a
// record's end); then the log's own figures, as logs keeps them.
const char* left_out_sql() {
  return "CREATE TABLE left_out (\n"
         "  name TEXT PRIMARY KEY,\n"
         "  holder TEXT NOT NULL,\n"
         "  kind TEXT NOT NULL CHECK (kind IN ('same', 'beginning')),\n"
         "  size INTEGER NOT NULL,\n"
         "  fingerprint TEXT NOT NULL,\n"
         "  records INTEGER NOT NULL,\n"
         "  problems INTEGER NOT NULL,\n"
         "  order_first INTEGER,\n"
         "  order_last INTEGER,\n"
         "  first_interval INTEGER,\n"
         "  last_interval INTEGER,\n"
         "  set_back INTEGER\n"
         ");\n";
}

// The columns of the logs table from version 8 on, and of the problems
// table: those that the findings and the wording of problems are worked
// out from again.
constexpr const char* logs_findings_columns[] = {"order_first", "order_last", "first_interval", "last_interval",
                                                 "set_back"};
constexpr const char* problem_field_columns[] = {"detailed",  "length",       "body_size",     "left_over",
                                                 "to_end",    "record_time",  "previous_time", "shared",
                                                 "next_time", "has_previous", "interval"};

// The columns above as a table's definition lists them.
std::string logs_findings_sql() {
  std::string sql;
  for (const char* column : logs_findings_columns) sql += std::string(",\n  ") + column + " INTEGER";
  return sql;
}
std::string problem_fields_sql() {
  std::string sql;
  for (const char* column : problem_field_columns) sql += std::string(",\n  ") + column + " INTEGER";
  return sql;
}

}  // namespace

std::string hour_sums_sql(const std::string& where, const SumTable& table) {
  const std::string start = "unix_time - unix_time % " + std::to_string(table.seconds);
  std::string sql = std::string("INSERT INTO ") + table.table + " SELECT log_id, " + start +
                    ", count(*), min(unix_time), max(unix_time)";
  for (std::string_view name : counter_names) sql += ", sum(" + std::string(name) + ")";
  return sql + ", NULL FROM records WHERE " + where + " GROUP BY log_id, " + start;
}

std::string record_cover_sql(const std::string& next, const std::string& interval) {
  return "CASE WHEN " + next + " IS NULL OR " + next + " <= unix_time OR " + next + " - unix_time >= " + interval +
         " THEN " + interval + " ELSE " + next + " - unix_time END";
}

std::string covered_hours_sql(const std::string& where, const std::string& interval, const SumTable& table) {
  const std::string name = table.table;
  return "UPDATE " + name + " SET covered = c.covered FROM (SELECT log_id, hour, sum(" +
         record_cover_sql("next", "interval") +
         ") AS covered FROM (SELECT log_id, unix_time, unix_time - unix_time % " + std::to_string(table.seconds) +
         " AS hour, "
         "lead(unix_time) OVER (PARTITION BY log_id ORDER BY offset) AS next, " +
         interval + " AS interval FROM records WHERE " + where + ") GROUP BY log_id, hour) AS c WHERE " + name +
         ".log_id = c.log_id AND " + name + "." + table.start + " = c.hour";
}

std::string archive_schema_sql() {
  std::string record_columns, dump_columns;
  for (std::string_view name : counter_names) {
    record_columns += ",\n  " + std::string(name) + " INTEGER NOT NULL";
    dump_columns += ",\n  records." + std::string(name) + " AS " + std::string(name);
  }
  return
      // One row per log, by its name as given on the command line. `size`
      // and `fingerprint` (XXH64 of the bytes read, 16 hex digits) tell a
      // log that has grown from one whose earlier bytes changed; `resync`
      // is 1 when its records are --resync's reading. `generation_cutover`
      // is the cutover (6 March 1992 00:00 in the zone's standard time, as
      // Unix seconds) that decided `generation`; NULL when not known.
      // `held_by`: for an early copy, the log_id of the longer log whose
      // rows are its records (its own rows are dropped, so that each record
      // is stored once); NULL for a log that holds its own rows.
      // `usual_interval`: the usual seconds between its records in order
      // (records x interval is the time they cover); NULL when not known.
      // `order_first` and `order_last`: the earliest and latest time of its
      // records in order; `first_interval` and `last_interval` its rhythm at
      // its first and last records in order (NULL: none set); `set_back`
      // the seconds its clock was set back in all: what check weighs the
      // time between logs by.
      "CREATE TABLE logs (\n"
      "  log_id INTEGER PRIMARY KEY,\n"
      "  name TEXT NOT NULL UNIQUE,\n"
      "  size INTEGER NOT NULL,\n"
      "  records INTEGER NOT NULL,\n"
      "  first_time INTEGER,\n"
      "  last_time INTEGER,\n"
      "  generation TEXT NOT NULL CHECK (generation IN ('current', 'early')),\n"
      "  problems INTEGER NOT NULL,\n"
      "  fingerprint TEXT NOT NULL,\n"
      "  imported_at TEXT NOT NULL,\n"
      "  resync INTEGER NOT NULL,\n"
      "  generation_cutover INTEGER,\n"
      "  held_by INTEGER REFERENCES logs (log_id),\n"
      "  usual_interval INTEGER" +
      logs_findings_sql() +
      "\n);\n"
      // One row per complete record, stored in (log, offset) order: a
      // log's rows are appended at the end of the tree.
      "CREATE TABLE records (\n"
      "  log_id INTEGER NOT NULL REFERENCES logs (log_id),\n"
      "  offset INTEGER NOT NULL,\n"
      "  unix_time INTEGER NOT NULL" +
      record_columns +
      ",\n"
      "  PRIMARY KEY (log_id, offset)\n"
      ") WITHOUT ROWID;\n"
      "CREATE INDEX records_by_time ON records (unix_time);\n" +
      log_hours_sql() + sum_table_sql(quarter_table) + log_intervals_sql() + left_out_sql() +
      // The problems as check lists them (the first 1000 of each log). For
      // bytes skipped, `before_time` and `after_time` are the Unix times of
      // the last record before them and the first after; NULL where the
      // log has none (and for every other kind). With `detailed` 1, the
      // columns after it hold the problem's fields (analysis/problem.h's
      // Problem: record_time its time, previous_time and next_time the
      // times around it), from which its words are made again in any zone;
      // 0 or NULL where only `message` (worded in UTC) is kept.
      "CREATE TABLE problems (\n"
      "  log_id INTEGER NOT NULL REFERENCES logs (log_id),\n"
      "  offset INTEGER NOT NULL,\n"
      "  kind TEXT NOT NULL,\n"
      "  message TEXT NOT NULL,\n"
      "  before_time INTEGER,\n"
      "  after_time INTEGER" +
      problem_fields_sql() +
      "\n);\n"
      "CREATE INDEX problems_by_log ON problems (log_id, offset);\n"
      // kxtool dump's columns and values.
      "CREATE VIEW dump AS SELECT\n"
      "  logs.name AS log,\n"
      "  records.offset AS offset,\n"
      "  strftime('%Y-%m-%dT%H:%M:%SZ', records.unix_time, 'unixepoch') AS time,\n"
      "  records.unix_time AS unix_time,\n"
      "  logs.generation AS generation" +
      dump_columns +
      "\nFROM records JOIN logs ON logs.log_id = records.log_id;\n"
      "PRAGMA application_id = " +
      std::to_string(archive_application_id) +
      ";\n"
      "PRAGMA user_version = " +
      std::to_string(archive_schema_version) + ";\n";
}

std::string archive_upgrade_sql(std::int32_t version) {
  std::string sql;
  if (version < schema_with_cutover) sql += "ALTER TABLE logs ADD COLUMN generation_cutover INTEGER;\n";
  if (version < schema_with_problem_times)
    sql +=
        "ALTER TABLE problems ADD COLUMN before_time INTEGER;\nALTER TABLE problems ADD COLUMN after_time INTEGER;\n";
  if (version < schema_with_held_by) sql += "ALTER TABLE logs ADD COLUMN held_by INTEGER REFERENCES logs (log_id);\n";
  if (version < schema_with_hours)
    sql += "ALTER TABLE logs ADD COLUMN usual_interval INTEGER;\n" + log_hours_sql() + hour_sums_sql("1") + ";\n";
  else if (version < schema_with_covered)
    sql += "ALTER TABLE log_hours ADD COLUMN covered INTEGER;\n";
  if (version < schema_with_intervals)
    sql += std::string("DROP TABLE IF EXISTS log_intervals;\n") + log_intervals_sql();
  if (version < schema_with_findings) {
    for (const char* column : logs_findings_columns)
      sql += std::string("ALTER TABLE logs ADD COLUMN ") + column + " INTEGER;\n";
    for (const char* column : problem_field_columns)
      sql += std::string("ALTER TABLE problems ADD COLUMN ") + column + " INTEGER;\n";
    // What was known of the logs before: their span and usual interval.
    sql +=
        "UPDATE logs SET order_first = first_time, order_last = last_time, first_interval = usual_interval, "
        "last_interval = usual_interval, set_back = 0;\nUPDATE problems SET detailed = 0;\n"
        "DROP TABLE IF EXISTS left_out;\n" +
        std::string(left_out_sql());
  }
  if (version < schema_with_quarters)
    sql += "DROP TABLE IF EXISTS log_quarters;\n" + sum_table_sql(quarter_table) + hour_sums_sql("1", quarter_table) +
           ";\n";
  return sql + "PRAGMA user_version = " + std::to_string(archive_schema_version) + ";\n";
}

std::string later_version_reason(std::int64_t version) {
  return "was made by a later kxtool (archive schema version " + std::to_string(version) +
         "; this kxtool knows version " + std::to_string(archive_schema_version) + ")";
}

}  // namespace airtally::store
