#include "store/archive_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include "analysis/record_interval.h"
#include "log/path_kind.h"
#include "store/archive_columns.h"
#include "store/archive_schema.h"
#include "text/decimal.h"
#include "text/iso_time.h"

namespace airtally::store {
namespace {

// Pages of 16 KiB: a log's rows fill fewer pages, each written once.
constexpr int page_size = 16384;
// SQLite's page cache, in KiB: memory stays the same whatever the log's size.
constexpr int cache_kib = 8192;

// The 16 hex digits of a stored fingerprint; 0 for anything else.
std::uint64_t from_hex(const unsigned char* text) {
  if (text == nullptr || std::strlen(reinterpret_cast<const char*>(text)) != 16) return 0;
  std::uint64_t value = 0;
  std::sscanf(reinterpret_cast<const char*>(text), "%16" SCNx64, &value);
  return value;
}

}  // namespace

namespace {

// Something is at `path` (a link counts, wherever it leads).
bool is_there(const std::string& path) {
  return look_at_path(path, false).found();
}

// A file of at least one byte is at `path`.
bool has_bytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && status.st_size > 0;
}

// INSERT INTO records VALUES (?1, ..., ?19): the log, the offset, the
// time and the sixteen counters, in the table's column order.
std::string insert_record_sql() {
  std::string sql = "INSERT INTO records VALUES (?1";
  for (std::size_t i = 2; i <= 3 + counter_count; ++i) sql += ", ?" + std::to_string(i);
  return sql + ")";
}

// The time and counters of the row `row`, comma-separated, in the
// table's column order.
std::string row_values(const char* row) {
  std::string values = std::string(row) + ".unix_time";
  for (std::string_view name : counter_names) values += ", " + std::string(row) + "." + std::string(name);
  return values;
}

// The rows `a` and `b` have the same time and counters.
std::string same_values(const char* a, const char* b) {
  std::string same = std::string(b) + ".unix_time = " + a + ".unix_time";
  for (std::string_view name : counter_names)
    same += " AND " + std::string(b) + "." + std::string(name) + " = " + a + "." + std::string(name);
  return same;
}

// The stored logs, other than ?1, read the same way (?3 resync, ?4
// generation) and holding their own rows, whose first row is that of ?1:
// the logs that ?1 may be the beginning of or hold as its beginning, in
// `order`. The logs are scanned, each one's first row found by its key.
std::string first_row_match_sql(const std::string& size_test, const char* order) {
  return "SELECT s.log_id, s.name, s.size FROM logs s CROSS JOIN records n CROSS JOIN records r "
         "WHERE s.log_id <> ?1 AND s.held_by IS NULL AND s.resync = ?3 AND s.generation = ?4 AND " +
         size_test + " AND n.log_id = ?1 AND n.offset = 0 AND r.log_id = s.log_id AND r.offset = 0 AND " +
         same_values("n", "r") + " ORDER BY " + order;
}

// The rows of ?1 below ?3 are those of ?2 there: as many, and each found in
// ?2 at its offset with the same values (by key, stopping at the first
// that is not).
std::string same_rows_sql() {
  return "SELECT (SELECT count(*) FROM records WHERE log_id = ?1 AND offset < ?3) = "
         "(SELECT count(*) FROM records WHERE log_id = ?2 AND offset < ?3) AND NOT EXISTS ("
         "SELECT 1 FROM records a WHERE a.log_id = ?1 AND a.offset < ?3 AND NOT EXISTS ("
         "SELECT 1 FROM records b WHERE b.log_id = ?2 AND b.offset = a.offset AND " +
         same_values("a", "b") + "))";
}

// Adds an hour's sums (?1 log, ?2 hour, ?3 records, ?4 and ?5 the first
// and last time, then the counters, then the seconds covered) to its row
// in log_hours (or a quarter hour's in log_quarters), made when it had none.
std::string add_hour_sql(const SumTable& table) {
  std::string sql = std::string("INSERT INTO ") + table.table + " VALUES (?1";
  for (std::size_t i = 2; i <= 6 + counter_count; ++i) sql += ", ?" + std::to_string(i);
  sql += std::string(") ON CONFLICT (log_id, ") + table.start +
         ") DO UPDATE SET records = records + excluded.records, "
         "first_time = min(first_time, excluded.first_time), last_time = max(last_time, excluded.last_time), "
         "covered = covered + excluded.covered";
  for (std::string_view name : counter_names)
    sql += ", " + std::string(name) + " = " + std::string(name) + " + excluded." + std::string(name);
  return sql;
}

// Deletes the log ?1's figures in log_intervals; adds one width's (?2),
// with how many intervals (?3) and their seconds (?4).
constexpr const char* drop_intervals_sql = "DELETE FROM log_intervals WHERE log_id = ?1";
constexpr const char* add_interval_sql =
    "INSERT INTO log_intervals (log_id, width, intervals, seconds) VALUES (?1, ?2, ?3, ?4)";

// The covered seconds of the log ?1's hours that have none, from their
// rows, each record's next the log's row after it, at the log's usual
// interval: what the rule gives when the hours changed are few. The same
// for the quarter hours of log_quarters with `table`.
std::string open_hours_cover_sql(const SumTable& table) {
  const std::string start = std::string(table.table) + "." + table.start;
  return std::string("UPDATE ") + table.table + " SET covered = (SELECT sum(" + record_cover_sql("next", "i") +
         ") FROM (SELECT r.unix_time, (SELECT n.unix_time FROM records n WHERE n.log_id = r.log_id AND n.offset > "
         "r.offset ORDER BY n.offset LIMIT 1) AS next, (SELECT usual_interval FROM logs WHERE log_id = ?1) AS i "
         "FROM records r WHERE r.log_id = ?1 AND r.unix_time >= " +
         start + " AND r.unix_time < " + start + " + " + std::to_string(table.seconds) +
         ")) WHERE log_id = ?1 AND covered IS NULL";
}

// The statements of prepare_statements that differ between log_hours and
// log_quarters only in the table.
std::string drop_sums_from_sql(const SumTable& table) {
  // The stretches of the rows at ?2 and after, which deleting them changes.
  return std::string("DELETE FROM ") + table.table + " WHERE log_id = ?1 AND " + table.start +
         " IN (SELECT unix_time - unix_time % " + std::to_string(table.seconds) +
         " FROM records WHERE log_id = ?1 AND offset >= ?2)";
}
std::string cover_tail_sql(const SumTable& table) {
  // The seconds ?3 added to the covered seconds of the log ?1's stretch ?2.
  return std::string("UPDATE ") + table.table + " SET covered = covered + ?3 WHERE log_id = ?1 AND " + table.start +
         " = ?2";
}
std::string uncover_last_sql(const SumTable& table) {
  // The stretch of the log ?1's last row, whose next row was deleted, to be
  // counted again.
  return std::string("UPDATE ") + table.table + " SET covered = NULL WHERE log_id = ?1 AND " + table.start +
         " = (SELECT unix_time - unix_time % " + std::to_string(table.seconds) +
         " FROM records WHERE log_id = ?1 ORDER BY offset DESC LIMIT 1)";
}
std::string refill_sums_sql(const SumTable& table) {
  // The stretches of the log that hold rows and have no row in the table.
  return hour_sums_sql("log_id = ?1 AND unix_time - unix_time % " + std::to_string(table.seconds) + " NOT IN (SELECT " +
                           table.start + " FROM " + table.table + " WHERE log_id = ?1)",
                       table);
}

// Gives the held log ?1 its rows again from its holder's.
std::string restore_log_sql() {
  return "INSERT INTO records SELECT t.log_id, r.offset, " + row_values("r") +
         " FROM logs t CROSS JOIN records r WHERE t.log_id = ?1 AND r.log_id = t.held_by AND r.offset < t.size";
}

// Binds what check weighs a log by among the logs to the five parameters
// from `first`: the span of its records in order (NULL without one), its
// rhythm at both ends (NULL: none set) and the seconds set back.
void bind_order(sqlite3_stmt* s, int first, const CheckedLog& log) {
  const auto bind = [s](int at, bool has, std::int64_t value) {
    if (has)
      sqlite3_bind_int64(s, at, value);
    else
      sqlite3_bind_null(s, at);
  };
  bind(first, log.has_span, log.earliest);
  bind(first + 1, log.has_span, log.latest);
  bind(first + 2, log.first_interval != 0, log.first_interval);
  bind(first + 3, log.last_interval != 0, log.last_interval);
  bind(first + 4, true, static_cast<std::int64_t>(log.set_back));
}

}  // namespace

ArchiveDb::~ArchiveDb() {
  rollback();
  for (Statement* s :
       {&find_log_,           &find_copy_,       &add_log_,         &update_log_,         &delete_records_,
        &delete_problems_,    &insert_problem_,  &insert_record_,   &log_name_,           &beginning_of_,
        &beginnings_,         &same_rows_,       &repoint_,         &drop_rows_,          &set_holder_,
        &longest_held_,       &repoint_held_,    &restore_log_,     &held_logs_,          &add_hour_,
        &drop_hours_,         &drop_hours_from_, &refill_hours_,    &drop_intervals_,     &add_interval_,
        &cover_hours_,        &stored_before_,   &usual_of_,        &cover_tail_,         &uncover_last_,
        &cover_open_hours_,   &leave_out_,       &forget_left_out_, &add_quarter_,        &drop_quarters_,
        &drop_quarters_from_, &refill_quarters_, &cover_quarters_,  &cover_quarter_tail_, &uncover_last_quarter_,
        &cover_open_quarters_})
    s->reset();
  sqlite3_close(db_);
}

ArchiveError ArchiveDb::failure(int code) {
  busy_ = (code & 0xFF) == SQLITE_BUSY;
  return sqlite_failure(db_, code);
}

ArchiveError ArchiveDb::execute(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? ArchiveError{} : failure(code);
}

ArchiveError ArchiveDb::prepare(const char* sql, Statement& statement) {
  sqlite3_stmt* made = nullptr;
  const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr);
  statement.reset(made);
  return code == SQLITE_OK ? ArchiveError{} : failure(code);
}

ArchiveError ArchiveDb::probe(bool& empty, std::int64_t& version) {
  ArchiveMarks marks;
  ArchiveError e = read_marks(db_, true, marks);
  busy_ = marks.busy;
  read_ = marks.read;
  empty = marks.empty;
  version = marks.version;
  return e;
}

ArchiveError ArchiveDb::look(const std::string& uri, bool& empty) {
  if (ArchiveError e = open_connection(uri, ArchiveMode::reading, true, archive_wait_ms, db_); e.failed()) return e;
  std::int64_t version = 0;
  return probe(empty, version);
}

// Opening a database to write recovers its write-ahead log and, on close,
// checkpoints it into the file, so a database is first looked at through
// read-only connections that change nothing:
// - the main file alone, read as immutable (no locks, no log, no index):
//   the whole database when no write-ahead log (-wal) with frames is
//   beside it. A kxtool archive carries its application id in the main
//   file from the start (its schema is made before the log is set up).
// - with a log and its index (-shm) beside it, the database as the log
//   makes it, read through the index without writing it (readonly_shm: a
//   killed writer's index is left as it is, the log read into memory).
// When a log is there but cannot be read so (no index, or a writer's
// index that does not let a reader in without writing), the main file
// decides; one that holds no schema is not a kxtool archive, as kxtool
// never leaves a log beside such a file.
ArchiveError ArchiveDb::inspect(const std::string& path) {
  // A writer in the middle of a rollback-journal commit (another import
  // making the archive) may show a main file half written: looked at
  // again for a moment while its journal is there.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    bool empty = false;
    ArchiveError main_file;
    {
      ArchiveDb db;
      main_file = db.look(file_uri(path, "immutable=1"), empty);
    }
    if (has_bytes(path + "-wal")) {
      if (is_there(path + "-shm")) {
        ArchiveDb db;
        bool empty_now = false;
        ArchiveError logged = db.look(file_uri(path, "mode=ro&readonly_shm=1"), empty_now);
        // What the database holds decides, unless it could not be read.
        if (db.read_) return logged;
      }
      if (!main_file.failed() && empty) return {"is a SQLite database of another program, not a kxtool archive"};
      return main_file;
    }
    if (!main_file.failed() || !is_there(path + "-journal") || std::chrono::steady_clock::now() > give_up)
      return main_file;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ArchiveError ArchiveDb::initialize() {
  if (ArchiveError e = begin(); e.failed()) return e;
  bool empty = false;
  std::int64_t version = 0;
  ArchiveError e = probe(empty, version);
  if (!e.failed() && empty) e = execute(archive_schema_sql().c_str());
  if (!e.failed()) e = commit();
  if (e.failed()) rollback();
  return e;
}

ArchiveError ArchiveDb::upgrade() {
  if (ArchiveError e = begin(); e.failed()) return e;
  bool empty = false;
  std::int64_t version = 0;
  ArchiveError e = probe(empty, version);
  if (!e.failed() && !empty && version < archive_schema_version)
    e = execute(archive_upgrade_sql(static_cast<std::int32_t>(version)).c_str());
  if (!e.failed() && !empty && version < schema_with_intervals) e = fill_intervals(version < schema_with_hours);
  // The hours' covered seconds once every log's usual interval is known.
  if (!e.failed() && !empty && version < schema_with_covered)
    e = execute(covered_hours_sql("1", "(SELECT usual_interval FROM logs WHERE logs.log_id = records.log_id)").c_str());
  if (!e.failed() && !empty && version < schema_with_quarters)
    e = execute(
        covered_hours_sql("1", "(SELECT usual_interval FROM logs WHERE logs.log_id = records.log_id)", quarter_table)
            .c_str());
  if (!e.failed() && !empty && version < schema_with_hours) {
    std::int64_t hours = 0;
    e = number("SELECT count(*) FROM log_hours", hours);
    if (!e.failed()) hours_filled_ = hours;
  }
  if (!e.failed()) e = commit();
  if (e.failed()) rollback();
  return e;
}

ArchiveError ArchiveDb::prepare_statements() {
  const struct {
    const char* sql;
    Statement& statement;
  } statements[] = {
      {"SELECT log_id, size, fingerprint, records, resync, generation_cutover, problems, held_by FROM logs WHERE name "
       "= ?1",
       find_log_},
      {"SELECT name FROM logs WHERE log_id = ?1", log_name_},
      {"SELECT name FROM logs WHERE held_by = ?1 ORDER BY log_id", held_logs_},
      {"UPDATE logs SET held_by = ?2 WHERE held_by = ?1", repoint_},
      {"DELETE FROM records WHERE log_id = ?1", drop_rows_},
      {"UPDATE logs SET held_by = ?2 WHERE log_id = ?1", set_holder_},
      {"SELECT log_id FROM logs WHERE held_by = ?1 AND size > ?2 ORDER BY size DESC, log_id LIMIT 1", longest_held_},
      {"UPDATE logs SET held_by = ?3 WHERE held_by = ?1 AND size > ?2 AND log_id <> ?3", repoint_held_},
      {"SELECT name FROM logs WHERE size = ?1 AND fingerprint = ?2 AND log_id <> ?3 AND resync = ?4 "
       "ORDER BY log_id LIMIT 1",
       find_copy_},
      {"INSERT INTO logs (name, size, records, generation, problems, fingerprint, imported_at, resync) "
       "VALUES (?1, 0, 0, 'current', 0, '', '', 0)",
       add_log_},
      {"UPDATE logs SET size = ?2, records = ?3, first_time = ?4, last_time = ?5, generation = ?6, problems = ?7, "
       "fingerprint = ?8, imported_at = ?9, resync = ?10, generation_cutover = ?11, usual_interval = ?12, "
       "order_first = ?13, order_last = ?14, first_interval = ?15, last_interval = ?16, set_back = ?17 "
       "WHERE log_id = ?1",
       update_log_},
      {"DELETE FROM records WHERE log_id = ?1 AND offset >= ?2", delete_records_},
      {"DELETE FROM problems WHERE log_id = ?1", delete_problems_},
      {"DELETE FROM log_hours WHERE log_id = ?1", drop_hours_},
      {"DELETE FROM log_quarters WHERE log_id = ?1", drop_quarters_},
      {"INSERT INTO problems (log_id, offset, kind, message, before_time, after_time, detailed, length, body_size, "
       "left_over, to_end, record_time, previous_time, shared, next_time, has_previous, interval) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
       insert_problem_},
      {"INSERT OR REPLACE INTO left_out (name, holder, kind, size, fingerprint, records, problems, order_first, "
       "order_last, first_interval, last_interval, set_back) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
       "?12)",
       leave_out_},
      {"DELETE FROM left_out WHERE name = ?1", forget_left_out_},
      {drop_intervals_sql, drop_intervals_},
      {add_interval_sql, add_interval_},
      // The time of the log ?1's last row before the offset ?2.
      {"SELECT unix_time FROM records WHERE log_id = ?1 AND offset < ?2 ORDER BY offset DESC LIMIT 1", stored_before_},
      {"SELECT usual_interval FROM logs WHERE log_id = ?1", usual_of_},
  };
  for (const auto& s : statements)
    if (ArchiveError e = prepare(s.sql, s.statement); e.failed()) return e;
  const std::string record = std::to_string(whole_record_size);
  const struct {
    std::string sql;
    Statement& statement;
  } made[] = {
      {insert_record_sql(), insert_record_},
      // The longest holder is named, as sum names it.
      {first_row_match_sql("s.size > ?2", "s.size DESC, s.log_id"), beginning_of_},
      {first_row_match_sql(
           "s.size < ?2 AND s.size <= ?5 AND s.size % " + record + " = 0 AND s.records * " + record + " = s.size",
           "s.log_id"),
       beginnings_},
      {same_rows_sql(), same_rows_},
      {restore_log_sql(), restore_log_},
      {add_hour_sql(hour_table), add_hour_},
      {add_hour_sql(quarter_table), add_quarter_},
      // The covered seconds of the hours of the log ?1, at its usual interval.
      {covered_hours_sql("log_id = ?1", "(SELECT usual_interval FROM logs WHERE log_id = ?1)"), cover_hours_},
      {covered_hours_sql("log_id = ?1", "(SELECT usual_interval FROM logs WHERE log_id = ?1)", quarter_table),
       cover_quarters_},
      // The same for only the log's hours not counted, each record's next
      // sought by its offset.
      {open_hours_cover_sql(hour_table), cover_open_hours_},
      {open_hours_cover_sql(quarter_table), cover_open_quarters_},
      {refill_sums_sql(hour_table), refill_hours_},
      {refill_sums_sql(quarter_table), refill_quarters_},
      {drop_sums_from_sql(hour_table), drop_hours_from_},
      {drop_sums_from_sql(quarter_table), drop_quarters_from_},
      {cover_tail_sql(hour_table), cover_tail_},
      {cover_tail_sql(quarter_table), cover_quarter_tail_},
      {uncover_last_sql(hour_table), uncover_last_},
      {uncover_last_sql(quarter_table), uncover_last_quarter_},
  };
  for (const auto& s : made)
    if (ArchiveError e = prepare(s.sql.c_str(), s.statement); e.failed()) return e;
  return {};
}

ArchiveError ArchiveDb::open(const std::string& path) {
  if (ArchiveError e = check_archive_path(path, ArchiveMode::writing); e.failed()) return e;
  // One thread uses the connection: no count of SQLite's memory kept under
  // a global lock on each allocation.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  path_ = path;
  if (look_at_path(path, true).found()) {
    if (ArchiveError e = inspect(path); e.failed()) return e;
  } else if (const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); made >= 0) {
    // Made here (not by another import at once), so a failed import may
    // remove it again.
    made_ = true;
    ::close(made);
  }
  if (ArchiveError e = open_connection(archive_file_name(path), ArchiveMode::writing, false, archive_wait_ms, db_);
      e.failed())
    return e;
  if (sqlite3_db_readonly(db_, "main") == 1) return {"cannot be written: it is read-only"};
  // Another import that makes the archive or sets up its write-ahead log
  // holds it for a moment in ways that SQLite's own wait does not cover.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(archive_wait_ms);
  for (;;) {
    ArchiveError e = set_up();
    if (!e.failed()) return prepare_statements();
    if (!busy_ || std::chrono::steady_clock::now() > give_up) return e;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ArchiveError ArchiveDb::set_up() {
  busy_ = false;
  bool empty = false;
  std::int64_t version = 0;
  if (ArchiveError e = probe(empty, version); e.failed()) return e;
  // The schema is made before write-ahead logging is set up: the file's
  // own locks keep two imports that both found it empty from making it
  // twice, and the log is set up only once the file holds the archive.
  if (empty) {
    if (ArchiveError e = execute(("PRAGMA page_size = " + std::to_string(page_size)).c_str()); e.failed()) return e;
    if (ArchiveError e = initialize(); e.failed()) return e;
  }
  // Write-ahead logging: readers query while an import writes, and a
  // commit is one append. With it, synchronous=NORMAL keeps the archive
  // whole through a killed process or a crash of the system; a crash may
  // lose only the last commits before it.
  Statement wal;
  if (ArchiveError e = prepare("PRAGMA journal_mode = WAL", wal); e.failed()) return e;
  if (const int step = sqlite3_step(wal.get()); step != SQLITE_ROW) return failure(step);
  const unsigned char* mode = sqlite3_column_text(wal.get(), 0);
  if (mode == nullptr || std::strcmp(reinterpret_cast<const char*>(mode), "wal") != 0)
    return {"cannot be written: write-ahead logging cannot be set up beside it"};
  wal.reset();
  const std::string settings = "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -" + std::to_string(cache_kib);
  if (ArchiveError e = execute(settings.c_str()); e.failed()) return e;
  return !empty && version < archive_schema_version ? upgrade() : ArchiveError{};
}

ArchiveError ArchiveDb::number(const char* sql, std::int64_t& value) {
  Statement statement;
  if (ArchiveError e = prepare(sql, statement); e.failed()) return e;
  const int code = sqlite3_step(statement.get());
  if (code != SQLITE_ROW) return failure(code);
  value = sqlite3_column_int64(statement.get(), 0);
  return {};
}

ArchiveError ArchiveDb::begin() {
  if (ArchiveError e = execute("BEGIN IMMEDIATE"); e.failed()) return e;
  // A file removed or replaced under the name since it was opened (as a
  // failed first import removes its archive) takes no more logs.
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0) {
    rollback();
    return {"was removed or replaced by another program while kxtool had it open"};
  }
  return {};
}

void ArchiveDb::abandon() {
  if (!made_) return;
  made_ = false;
  if (db_ == nullptr) {
    if (struct stat status{}; ::stat(path_.c_str(), &status) == 0 && status.st_size == 0) std::remove(path_.c_str());
    return;
  }
  rollback();
  // The file's exclusive lock, which no other connection lets be taken
  // while it has the archive open, held while the files go; and no log in
  // it (or, the schema not made, nothing): logs this import committed
  // before the failure stay, as its lines said.
  sqlite3_busy_timeout(db_, 0);
  if (execute("PRAGMA locking_mode = EXCLUSIVE").failed() || execute("BEGIN EXCLUSIVE").failed()) return;
  std::int64_t logs = -1, objects = -1;
  const bool only_ours = number("SELECT count(*) FROM logs", logs).failed()
                             ? !number("SELECT count(*) FROM sqlite_master", objects).failed() && objects == 0
                             : logs == 0;
  int moved = 1;
  if (only_ours && sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0) {
    // Closing keeps the log by name: another import may make a new archive
    // there once this one is gone.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    for (const char* end : {"-journal", "-wal", "-shm", ""}) std::remove((path_ + end).c_str());
  }
  rollback();
}

ArchiveError ArchiveDb::commit() {
  ArchiveError e = flush_hour();
  if (!e.failed()) e = settle_cover();
  if (!e.failed()) e = cover_hours();
  if (!e.failed()) e = execute("COMMIT");
  if (e.failed()) rollback();
  return e;
}

ArchiveError ArchiveDb::cover_hours() {
  for (const std::int64_t log_id : uncovered_)
    for (sqlite3_stmt* s : {cover_hours_.get(), cover_quarters_.get()}) {
      sqlite3_bind_int64(s, 1, log_id);
      if (ArchiveError e = run(s); e.failed()) return e;
    }
  uncovered_.clear();
  return {};
}

void ArchiveDb::uncover(std::int64_t log_id) {
  if (std::find(uncovered_.begin(), uncovered_.end(), log_id) == uncovered_.end()) uncovered_.push_back(log_id);
}

void ArchiveDb::rollback() {
  hour_ = RunningSums{};
  quarter_ = RunningSums{};
  cover_ = CoverRun{};
  fresh_log_ = 0;
  uncovered_.clear();
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

ArchiveError ArchiveDb::run(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE ? ArchiveError{} : failure(code);
}

ArchiveError ArchiveDb::find_log(std::string_view name, std::optional<StoredLog>& found) {
  sqlite3_stmt* s = find_log_.get();
  sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  found.reset();
  const int code = sqlite3_step(s);
  if (code == SQLITE_ROW)
    found =
        StoredLog{sqlite3_column_int64(s, 0),
                  static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)),
                  from_hex(sqlite3_column_text(s, 2)),
                  static_cast<std::uint64_t>(sqlite3_column_int64(s, 3)),
                  sqlite3_column_int64(s, 4) != 0,
                  sqlite3_column_type(s, 5) == SQLITE_NULL
                      ? std::nullopt
                      : std::optional<LogTime>(static_cast<LogTime>(sqlite3_column_int64(s, 5))),
                  static_cast<std::uint64_t>(sqlite3_column_int64(s, 6)),
                  sqlite3_column_type(s, 7) == SQLITE_NULL ? std::nullopt
                                                           : std::optional<std::int64_t>(sqlite3_column_int64(s, 7))};
  sqlite3_reset(s);
  if (code != SQLITE_ROW && code != SQLITE_DONE) return failure(code);
  return {};
}

ArchiveError ArchiveDb::find_copy(std::int64_t log_id, std::uint64_t size, std::uint64_t fingerprint, bool resync,
                                  std::optional<std::string>& holder) {
  sqlite3_stmt* s = find_copy_.get();
  const std::string hex = hex_text(fingerprint);
  sqlite3_bind_int64(s, 1, static_cast<std::int64_t>(size));
  sqlite3_bind_text(s, 2, hex.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, log_id);
  sqlite3_bind_int(s, 4, resync ? 1 : 0);
  holder.reset();
  const int code = sqlite3_step(s);
  if (code == SQLITE_ROW) holder = text_column(s, 0);
  sqlite3_reset(s);
  if (code == SQLITE_ROW && !holder) return {column_fault("a log's name", "is NULL")};
  if (code != SQLITE_ROW && code != SQLITE_DONE) return failure(code);
  return {};
}

ArchiveError ArchiveDb::log_name(std::int64_t log_id, std::string& name) {
  sqlite3_stmt* s = log_name_.get();
  sqlite3_bind_int64(s, 1, log_id);
  const int code = sqlite3_step(s);
  std::optional<std::string> found;
  if (code == SQLITE_ROW) found = text_column(s, 0);
  sqlite3_reset(s);
  if (code == SQLITE_ROW && !found) return {column_fault("a log's name", "is NULL")};
  if (found) name = std::move(*found);
  if (code != SQLITE_ROW)
    return code == SQLITE_DONE ? ArchiveError{"SQLite: no log " + std::to_string(log_id)} : failure(code);
  return {};
}

ArchiveError ArchiveDb::same_rows(std::int64_t log_id, std::int64_t other, std::uint64_t end, bool& same) {
  sqlite3_stmt* s = same_rows_.get();
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_int64(s, 2, other);
  sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(end));
  const int code = sqlite3_step(s);
  same = code == SQLITE_ROW && sqlite3_column_int64(s, 0) != 0;
  sqlite3_reset(s);
  return code == SQLITE_ROW ? ArchiveError{} : failure(code);
}

namespace {

// Binds the parameters shared by the first-row matches: the log, a size,
// its reading.
void bind_match(sqlite3_stmt* s, std::int64_t log_id, std::uint64_t size, bool resync, LogGeneration generation) {
  const std::string_view name = generation_name(generation);
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(size));
  sqlite3_bind_int(s, 3, resync ? 1 : 0);
  sqlite3_bind_text(s, 4, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

}  // namespace

ArchiveError ArchiveDb::find_beginning_of(std::int64_t log_id, std::uint64_t size, bool resync,
                                          LogGeneration generation, std::optional<std::string>& holder) {
  holder.reset();
  sqlite3_stmt* s = beginning_of_.get();
  bind_match(s, log_id, size, resync, generation);
  std::vector<std::pair<std::int64_t, std::string>> candidates;
  int code = SQLITE_ROW;
  bool nameless = false;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    std::optional<std::string> name = text_column(s, 1);
    if (!name) nameless = true;
    candidates.emplace_back(sqlite3_column_int64(s, 0), name.value_or(std::string()));
  }
  sqlite3_reset(s);
  if (code != SQLITE_DONE) return failure(code);
  if (nameless) return {column_fault("a log's name", "is NULL")};
  for (const auto& [id, name] : candidates) {
    bool same = false;
    if (ArchiveError e = same_rows(log_id, id, size, same); e.failed()) return e;
    if (same) {
      holder = name;
      break;
    }
  }
  return {};
}

ArchiveError ArchiveDb::find_beginnings(std::int64_t log_id, std::uint64_t size, std::uint64_t clean, bool resync,
                                        LogGeneration generation,
                                        std::vector<std::pair<std::int64_t, std::string>>& found) {
  found.clear();
  sqlite3_stmt* s = beginnings_.get();
  bind_match(s, log_id, size, resync, generation);
  sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(clean));
  struct Candidate {
    std::int64_t log_id;
    std::string name;
    std::uint64_t size;
  };
  std::vector<Candidate> candidates;
  int code = SQLITE_ROW;
  bool nameless = false;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    std::optional<std::string> name = text_column(s, 1);
    if (!name) nameless = true;
    candidates.push_back({sqlite3_column_int64(s, 0), name.value_or(std::string()), count_column(s, 2)});
  }
  sqlite3_reset(s);
  if (code != SQLITE_DONE) return failure(code);
  if (nameless) return {column_fault("a log's name", "is NULL")};
  // Every row of the early copy, all below its size, is a row of `log_id`,
  // and `log_id` has no other there.
  for (Candidate& candidate : candidates) {
    bool same = false;
    if (ArchiveError e = same_rows(candidate.log_id, log_id, candidate.size, same); e.failed()) return e;
    if (same) found.emplace_back(candidate.log_id, std::move(candidate.name));
  }
  return {};
}

ArchiveError ArchiveDb::hold(std::int64_t early, std::int64_t holder) {
  if (ArchiveError e = flush_hour(); e.failed()) return e;
  for (sqlite3_stmt* s : {repoint_.get(), set_holder_.get()}) {
    sqlite3_bind_int64(s, 1, early);
    sqlite3_bind_int64(s, 2, holder);
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  sqlite3_bind_int64(drop_rows_.get(), 1, early);
  if (ArchiveError e = run(drop_rows_.get()); e.failed()) return e;
  for (sqlite3_stmt* s : {drop_hours_.get(), drop_quarters_.get()}) {
    sqlite3_bind_int64(s, 1, early);
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

ArchiveError ArchiveDb::held_logs(std::int64_t log_id, std::vector<std::string>& names) {
  names.clear();
  sqlite3_stmt* s = held_logs_.get();
  sqlite3_bind_int64(s, 1, log_id);
  int code = SQLITE_ROW;
  bool nameless = false;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    std::optional<std::string> name = text_column(s, 0);
    if (!name) nameless = true;
    names.push_back(name.value_or(std::string()));
  }
  sqlite3_reset(s);
  if (code != SQLITE_DONE) return failure(code);
  return nameless ? ArchiveError{column_fault("a log's name", "is NULL")} : ArchiveError{};
}

ArchiveError ArchiveDb::release(std::int64_t log_id) {
  if (ArchiveError e = flush_hour(); e.failed()) return e;
  sqlite3_bind_int64(restore_log_.get(), 1, log_id);
  if (ArchiveError e = run(restore_log_.get()); e.failed()) return e;
  if (ArchiveError e = refill_hours(log_id); e.failed()) return e;
  return own_rows(log_id);
}

ArchiveError ArchiveDb::refill_hours(std::int64_t log_id) {
  uncover(log_id);
  for (sqlite3_stmt* s : {drop_hours_.get(), refill_hours_.get(), drop_quarters_.get(), refill_quarters_.get()}) {
    sqlite3_bind_int64(s, 1, log_id);
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

ArchiveError ArchiveDb::own_rows(std::int64_t log_id) {
  sqlite3_stmt* s = set_holder_.get();
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_null(s, 2);
  return run(s);
}

ArchiveError ArchiveDb::add_log(std::string_view name, std::int64_t& log_id) {
  sqlite3_stmt* s = add_log_.get();
  sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (ArchiveError e = run(s); e.failed()) return e;
  log_id = sqlite3_last_insert_rowid(db_);
  fresh_log_ = log_id;
  return {};
}

ArchiveError ArchiveDb::update_log(std::int64_t log_id, const ArchiveLogRow& log) {
  // Hours stored before, counted at another usual interval, are counted
  // again.
  if (log_id != fresh_log_) {
    sqlite3_stmt* usual = usual_of_.get();
    sqlite3_bind_int64(usual, 1, log_id);
    const int code = sqlite3_step(usual);
    const std::int64_t before = code == SQLITE_ROW ? sqlite3_column_int64(usual, 0) : 0;
    sqlite3_reset(usual);
    if (code != SQLITE_ROW && code != SQLITE_DONE) return failure(code);
    if (before != log.usual_interval) uncover(log_id);
  }
  if (log_id == cover_.log_id) cover_.usual = log.usual_interval;
  sqlite3_stmt* s = update_log_.get();
  const std::string fingerprint = hex_text(log.fingerprint), imported_at = iso_text(log.imported_at);
  const std::string_view generation = generation_name(log.generation);
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(log.size));
  sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(log.records));
  if (log.has_span) {
    sqlite3_bind_int64(s, 4, log.first_time);
    sqlite3_bind_int64(s, 5, log.last_time);
  } else {
    sqlite3_bind_null(s, 4);
    sqlite3_bind_null(s, 5);
  }
  sqlite3_bind_text(s, 6, generation.data(), static_cast<int>(generation.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 7, static_cast<sqlite3_int64>(log.problems));
  sqlite3_bind_text(s, 8, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 9, imported_at.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 10, log.resync ? 1 : 0);
  sqlite3_bind_int64(s, 11, log.cutover);
  if (log.usual_interval != 0)
    sqlite3_bind_int64(s, 12, log.usual_interval);
  else
    sqlite3_bind_null(s, 12);
  bind_order(s, 13, log.order);
  if (ArchiveError e = run(s); e.failed()) return e;
  return write_intervals(drop_intervals_.get(), add_interval_.get(), log_id, log.intervals);
}

ArchiveError ArchiveDb::write_intervals(sqlite3_stmt* drop, sqlite3_stmt* add, std::int64_t log_id,
                                        const IntervalHistogram::Figures& figures) {
  sqlite3_bind_int64(drop, 1, log_id);
  if (ArchiveError e = run(drop); e.failed()) return e;
  sqlite3_stmt* s = add;
  for (std::size_t i = 0; i < bucket_ladder.size(); ++i) {
    if (figures.counts[i] == 0) continue;
    sqlite3_bind_int64(s, 1, log_id);
    sqlite3_bind_int64(s, 2, bucket_ladder[i]);
    sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(figures.counts[i]));
    sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(figures.seconds[i]));
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

ArchiveError ArchiveDb::delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted) {
  if (ArchiveError e = flush_hour(); e.failed()) return e;
  // The early copies held that end after `offset` are each the beginning
  // of the longest of them: that one gets its rows back, the others are
  // held by it.
  sqlite3_stmt* longest = longest_held_.get();
  sqlite3_bind_int64(longest, 1, log_id);
  sqlite3_bind_int64(longest, 2, static_cast<sqlite3_int64>(offset));
  const int code = sqlite3_step(longest);
  const std::int64_t early = code == SQLITE_ROW ? sqlite3_column_int64(longest, 0) : 0;
  sqlite3_reset(longest);
  if (code != SQLITE_ROW && code != SQLITE_DONE) return failure(code);
  if (code == SQLITE_ROW) {
    sqlite3_stmt* repoint = repoint_held_.get();
    sqlite3_bind_int64(repoint, 1, log_id);
    sqlite3_bind_int64(repoint, 2, static_cast<sqlite3_int64>(offset));
    sqlite3_bind_int64(repoint, 3, early);
    if (ArchiveError e = release(early); e.failed()) return e;
    if (ArchiveError e = run(repoint); e.failed()) return e;
  }
  // The hours that the deleted rows fall in go, and those that other rows
  // still hold are summed again from them.
  for (sqlite3_stmt* hours : {offset == 0 ? drop_hours_.get() : drop_hours_from_.get(),
                              offset == 0 ? drop_quarters_.get() : drop_quarters_from_.get()}) {
    sqlite3_bind_int64(hours, 1, log_id);
    if (offset != 0) sqlite3_bind_int64(hours, 2, static_cast<sqlite3_int64>(offset));
    if (ArchiveError e = run(hours); e.failed()) return e;
  }
  sqlite3_stmt* s = delete_records_.get();
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(offset));
  if (ArchiveError e = run(s); e.failed()) return e;
  deleted = static_cast<std::uint64_t>(sqlite3_changes64(db_));
  if (offset == 0) {
    // Every hour of the log goes: those it gets are all counted afresh.
    fresh_log_ = log_id;
    if (cover_.log_id == log_id) start_cover(log_id, cover_.running);
    return {};
  }
  if (deleted > 0) {
    // The hours summed again, and that of the last row left, whose next
    // went, have their covered seconds counted again from their rows.
    for (sqlite3_stmt* again : {refill_hours_.get(), uncover_last_.get(), cover_open_hours_.get(),
                                refill_quarters_.get(), uncover_last_quarter_.get(), cover_open_quarters_.get()}) {
      sqlite3_bind_int64(again, 1, log_id);
      if (ArchiveError e = run(again); e.failed()) return e;
    }
    return {};
  }
  return {};
}

ArchiveError ArchiveDb::replace_problems(std::int64_t log_id, const LogCheck& check) {
  sqlite3_stmt* s = delete_problems_.get();
  sqlite3_bind_int64(s, 1, log_id);
  if (ArchiveError e = run(s); e.failed()) return e;
  s = insert_problem_.get();
  for (std::size_t i = 0; i < check.listed; ++i) {
    const Problem& problem = check.problems[i];
    const std::string_view kind = problem_kind_name(problem.kind);
    const std::string message = describe(problem);
    sqlite3_bind_int64(s, 1, log_id);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(problem.offset));
    sqlite3_bind_text(s, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, message.c_str(), -1, SQLITE_TRANSIENT);
    // A skip's and a hole's times either side.
    const bool lost = problem.kind == ProblemKind::skipped || problem.kind == ProblemKind::hole;
    for (const auto& [column, has, time] : {std::tuple{5, lost && problem.has_before, problem.before},
                                            std::tuple{6, lost && problem.has_after, problem.after}}) {
      if (has)
        sqlite3_bind_int64(s, column, time);
      else
        sqlite3_bind_null(s, column);
    }
    // The fields its words are made of, to word it again in any zone.
    int column = 7;
    for (const std::uint64_t field :
         {std::uint64_t{problem.length}, std::uint64_t{problem.body_size}, problem.left_over,
          std::uint64_t{problem.to_end}, std::uint64_t{problem.time}, std::uint64_t{problem.previous}, problem.shared,
          std::uint64_t{problem.next}, std::uint64_t{problem.has_previous}, std::uint64_t{problem.interval}})
      sqlite3_bind_int64(s, column++, static_cast<sqlite3_int64>(field));
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

ArchiveError ArchiveDb::leave_out(const CheckedLog& log, std::string_view holder, bool beginning,
                                  std::uint64_t problems) {
  if (ArchiveError e = begin(); e.failed()) return e;
  sqlite3_stmt* s = leave_out_.get();
  const std::string fingerprint = hex_text(log.content.hash());
  const std::string_view kind = beginning ? "beginning" : "same";
  sqlite3_bind_text(s, 1, log.name.data(), static_cast<int>(log.name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, holder.data(), static_cast<int>(holder.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(log.content.size()));
  sqlite3_bind_text(s, 5, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(log.records));
  sqlite3_bind_int64(s, 7, static_cast<sqlite3_int64>(problems));
  bind_order(s, 8, log);
  ArchiveError e = run(s);
  if (!e.failed()) e = commit();
  if (e.failed()) rollback();
  return e;
}

ArchiveError ArchiveDb::forget_left_out(std::string_view name) {
  sqlite3_stmt* s = forget_left_out_.get();
  sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  return run(s);
}

ArchiveError ArchiveDb::run_for_log(const char* sql, std::int64_t log_id, std::int64_t* value) {
  Statement statement;
  if (ArchiveError e = prepare(sql, statement); e.failed()) return e;
  sqlite3_bind_int64(statement.get(), 1, log_id);
  const int code = sqlite3_step(statement.get());
  if (value == nullptr) return code == SQLITE_DONE ? ArchiveError{} : failure(code);
  if (code != SQLITE_ROW) return failure(code);
  *value = sqlite3_column_int64(statement.get(), 0);
  return {};
}

ArchiveError ArchiveDb::hold_rows(std::int64_t log_id) {
  // The table lives in the connection's temporary schema, made as the
  // transaction's first use of it; rolled back with the transaction.
  if (ArchiveError e = execute("CREATE TEMP TABLE IF NOT EXISTS held_rows AS SELECT * FROM main.records WHERE 0; "
                               "DELETE FROM temp.held_rows");
      e.failed())
    return e;
  return run_for_log("INSERT INTO temp.held_rows SELECT * FROM main.records WHERE log_id = ?1", log_id);
}

ArchiveError ArchiveDb::row_changes(std::int64_t log_id, std::uint64_t& gained, std::uint64_t& dropped) {
  std::int64_t more = 0, fewer = 0;
  if (ArchiveError e = run_for_log("SELECT count(*) FROM (SELECT * FROM main.records WHERE log_id = ?1 "
                                   "EXCEPT SELECT * FROM temp.held_rows)",
                                   log_id, &more);
      e.failed())
    return e;
  if (ArchiveError e = run_for_log("SELECT count(*) FROM (SELECT * FROM temp.held_rows "
                                   "EXCEPT SELECT * FROM main.records WHERE log_id = ?1)",
                                   log_id, &fewer);
      e.failed())
    return e;
  gained = static_cast<std::uint64_t>(more);
  dropped = static_cast<std::uint64_t>(fewer);
  return execute("DELETE FROM temp.held_rows");
}

void ArchiveDb::start_records(std::int64_t log_id, const LogCheck* running) {
  sqlite3_bind_int64(insert_record_.get(), 1, log_id);
  hour_log_ = log_id;
  if (cover_.log_id != log_id) {
    start_cover(log_id, running);
    return;
  }
  // Walked again in the same transaction: rows added before with their
  // hours are counted again from the rows unless all went since.
  if (!cover_.first) cover_.again = true;
  cover_.running = running;
}

void ArchiveDb::start_cover(std::int64_t log_id, const LogCheck* running) {
  cover_ = CoverRun{};
  cover_.log_id = log_id;
  cover_.running = running;
}

std::uint32_t ArchiveDb::cover_interval() const {
  if (cover_.usual) return *cover_.usual;
  return cover_.running != nullptr ? cover_.running->usual_interval() : 0;
}

ArchiveError ArchiveDb::note_stored_before(std::uint64_t offset, LogTime time) {
  cover_.first = false;
  if (cover_.log_id == fresh_log_) return {};
  sqlite3_stmt* s = stored_before_.get();
  sqlite3_bind_int64(s, 1, cover_.log_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(offset));
  const int code = sqlite3_step(s);
  if (code == SQLITE_ROW) {
    const auto before = static_cast<LogTime>(sqlite3_column_int64(s, 0));
    if (time > before && time - before <= longest_counted_interval) cover_.tail.emplace(before, time - before);
  }
  sqlite3_reset(s);
  return code == SQLITE_ROW || code == SQLITE_DONE ? ArchiveError{} : failure(code);
}

ArchiveError ArchiveDb::settle_cover() {
  const CoverRun done = cover_;
  cover_ = CoverRun{};
  fresh_log_ = 0;
  if (done.log_id == 0 || (done.first && !done.again)) return {};
  const std::uint32_t usual = done.usual.value_or(0);
  if (done.again || usual == 0 || (done.counted && *done.counted != usual)) {
    uncover(done.log_id);
    return {};
  }
  if (!done.tail || std::find(uncovered_.begin(), uncovered_.end(), done.log_id) != uncovered_.end()) return {};
  // The stored last record covered the whole interval; now only the time
  // to the first record added, at most the interval.
  const auto [before, gap] = *done.tail;
  if (gap >= usual) return {};
  for (const auto& [s, table] :
       {std::pair{cover_tail_.get(), hour_table}, std::pair{cover_quarter_tail_.get(), quarter_table}}) {
    sqlite3_bind_int64(s, 1, done.log_id);
    sqlite3_bind_int64(s, 2, before - before % table.seconds);
    sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(gap) - usual);
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

ArchiveError ArchiveDb::flush_hour() {
  if (ArchiveError e = flush(quarter_, add_quarter_.get()); e.failed()) return e;
  return flush(hour_, add_hour_.get());
}

ArchiveError ArchiveDb::flush(RunningSums& run_up, sqlite3_stmt* s) {
  const LogSums& sums = run_up.sums;
  if (sums.records == 0) return {};
  sqlite3_bind_int64(s, 1, hour_log_);
  sqlite3_bind_int64(s, 2, run_up.start);
  sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(sums.records));
  sqlite3_bind_int64(s, 4, sums.first);
  sqlite3_bind_int64(s, 5, sums.last);
  for (std::size_t i = 0; i < counter_count; ++i)
    sqlite3_bind_int64(s, static_cast<int>(6 + i), static_cast<sqlite3_int64>(sums.counters[i]));
  const std::uint32_t interval = cover_interval();
  constexpr int covered = static_cast<int>(6 + counter_count);
  if (interval == 0) {
    sqlite3_bind_null(s, covered);
    cover_.again = true;
  } else {
    sqlite3_bind_int64(s, covered, static_cast<sqlite3_int64>(run_up.cover.seconds(sums.records, interval)));
    if (cover_.counted && *cover_.counted != interval) cover_.again = true;
    cover_.counted = interval;
  }
  run_up.sums = LogSums{};
  run_up.cover.clear();
  return run(s);
}

ArchiveError ArchiveDb::fill_intervals(bool usual) {
  // Run as the archive is brought up to date, before prepare_statements().
  Statement rows, set, held, prefix, drop, add;
  for (const auto& [sql, statement] :
       {std::pair{"SELECT log_id, unix_time FROM records ORDER BY log_id, offset", &rows},
        std::pair{drop_intervals_sql, &drop}, std::pair{add_interval_sql, &add}})
    if (ArchiveError e = prepare(sql, *statement); e.failed()) return e;
  if (ArchiveError e = prepare("UPDATE logs SET usual_interval = ?2 WHERE log_id = ?1", set); e.failed()) return e;
  std::int64_t log_id = 0;
  bool any = false;
  LogTime previous = 0;
  IntervalHistogram intervals;
  const auto store = [&]() -> ArchiveError {
    if (!any) return {};
    if (usual && intervals.usual() != 0) {
      sqlite3_bind_int64(set.get(), 1, log_id);
      sqlite3_bind_int64(set.get(), 2, intervals.usual());
      if (ArchiveError e = run(set.get()); e.failed()) return e;
    }
    return write_intervals(drop.get(), add.get(), log_id, intervals.figures());
  };
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(rows.get(), 0);
    const auto time = static_cast<LogTime>(sqlite3_column_int64(rows.get(), 1));
    if (!any || id != log_id) {
      if (ArchiveError e = store(); e.failed()) return e;
      log_id = id;
      intervals = IntervalHistogram{};
      any = true;
    } else {
      intervals.note(previous, time);
    }
    previous = time;
  }
  if (code != SQLITE_DONE) return failure(code);
  if (ArchiveError e = store(); e.failed()) return e;
  // An early copy's records are its holder's first ones: its usual
  // interval is its holder's, its intervals those of the rows below its size.
  if (usual)
    if (ArchiveError e = execute(
            "UPDATE logs SET usual_interval = (SELECT h.usual_interval FROM logs h WHERE h.log_id = logs.held_by) "
            "WHERE held_by IS NOT NULL");
        e.failed())
      return e;
  if (ArchiveError e = prepare("SELECT log_id, held_by, size FROM logs WHERE held_by IS NOT NULL", held); e.failed())
    return e;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> early;
  while ((code = sqlite3_step(held.get())) == SQLITE_ROW)
    early.emplace_back(sqlite3_column_int64(held.get(), 0), sqlite3_column_int64(held.get(), 1),
                       sqlite3_column_int64(held.get(), 2));
  if (code != SQLITE_DONE) return failure(code);
  if (ArchiveError e =
          prepare("SELECT unix_time FROM records WHERE log_id = ?1 AND offset < ?2 ORDER BY offset", prefix);
      e.failed())
    return e;
  for (const auto& [id, holder, size] : early) {
    sqlite3_bind_int64(prefix.get(), 1, holder);
    sqlite3_bind_int64(prefix.get(), 2, size);
    intervals = IntervalHistogram{};
    any = false;
    while ((code = sqlite3_step(prefix.get())) == SQLITE_ROW) {
      const auto time = static_cast<LogTime>(sqlite3_column_int64(prefix.get(), 0));
      if (any) intervals.note(previous, time);
      previous = time;
      any = true;
    }
    sqlite3_reset(prefix.get());
    if (code != SQLITE_DONE) return failure(code);
    if (ArchiveError e = write_intervals(drop.get(), add.get(), id, intervals.figures()); e.failed()) return e;
  }
  return {};
}

bool ArchiveDb::insert_record(std::uint64_t offset, LogTime time, const RecordBuffer& body) {
  sqlite3_stmt* s = insert_record_.get();
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(offset));
  sqlite3_bind_int64(s, 3, time);
  for (std::size_t i = 0; i < counter_count; ++i)
    sqlite3_bind_int64(s, static_cast<int>(4 + i), body_counter(body, counter_at(i)));
  const int code = sqlite3_step(s);
  sqlite3_reset(s);
  if (code != SQLITE_DONE) [[unlikely]] {
    error_ = failure(code);
    return false;
  }
  // The record before covers the time to this one.
  if (cover_.has_last) [[likely]] {
    if (time > cover_.last && time - cover_.last <= longest_counted_interval) {
      hour_.cover.note(time - cover_.last);
      quarter_.cover.note(time - cover_.last);
    }
  } else if (cover_.first) {
    if (ArchiveError e = note_stored_before(offset, time); e.failed()) {
      error_ = e;
      return false;
    }
  }
  cover_.has_last = true;
  cover_.last = time;
  // Its quarter hour, then its hour; each written once a record of another comes.
  for (const auto& [run_up, seconds, add] : {std::tuple{&quarter_, quarter_table.seconds, add_quarter_.get()},
                                             std::tuple{&hour_, hour_table.seconds, add_hour_.get()}}) {
    const std::int64_t start = time - time % seconds;
    if (start != run_up->start && run_up->sums.records != 0) [[unlikely]] {
      if (ArchiveError e = flush(*run_up, add); e.failed()) {
        error_ = e;
        return false;
      }
    }
    run_up->start = start;
    run_up->sums.add(time, body);
  }
  return true;
}

}  // namespace airtally::store
