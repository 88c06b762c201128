#include "store/archive_db.h"

#include <sqlite3.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "log/path_kind.h"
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

// INSERT INTO records VALUES (?1, ..., ?19): the log, the offset, the
// time and the sixteen counters, in the table's column order.
std::string insert_record_sql() {
  std::string sql = "INSERT INTO records VALUES (?1";
  for (std::size_t i = 2; i <= 3 + counter_count; ++i) sql += ", ?" + std::to_string(i);
  return sql + ")";
}

}  // namespace

void StatementFree::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

ArchiveDb::~ArchiveDb() {
  rollback();
  for (Statement* s :
       {&find_log_, &add_log_, &update_log_, &delete_records_, &delete_problems_, &insert_problem_, &insert_record_})
    s->reset();
  sqlite3_close(db_);
}

ArchiveError ArchiveDb::failure(int code) {
  busy_ = (code & 0xFF) == SQLITE_BUSY;
  const int system_error = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  const std::string because = system_error != 0 ? std::string(": ") + std::strerror(system_error) : std::string();
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return {"is not a SQLite database"};
    case SQLITE_READONLY:
      return {"cannot be written: it is read-only"};
    case SQLITE_FULL:
      return {"cannot be written: the disk is full"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {"is locked: another program kept it for more than " + std::to_string(archive_wait_ms / 60000) +
              " minutes"};
    case SQLITE_IOERR:
      return {"cannot be written" + (because.empty() ? ": " + std::string(sqlite3_errstr(code)) : because)};
    case SQLITE_CANTOPEN:
      return {"cannot be opened" + (because.empty() ? ": " + std::string(sqlite3_errstr(code)) : because)};
    case SQLITE_CORRUPT:
      return {"is damaged: " + std::string(sqlite3_errstr(code))};
    default:
      return {"SQLite: " + std::string(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code))};
  }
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

ArchiveError ArchiveDb::probe(bool& empty) {
  const auto number = [this](const char* sql, std::int64_t& value) {
    Statement statement;
    if (ArchiveError e = prepare(sql, statement); e.failed()) return e;
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW) return failure(code);
    value = sqlite3_column_int64(statement.get(), 0);
    return ArchiveError{};
  };
  std::int64_t objects = 0, id = 0, version = 0;
  for (const auto& [sql, value] : {std::pair{"SELECT count(*) FROM sqlite_master", &objects},
                                   std::pair{"PRAGMA application_id", &id}, std::pair{"PRAGMA user_version", &version}})
    if (ArchiveError e = number(sql, *value); e.failed()) return e;
  empty = objects == 0 && id == 0 && version == 0;
  if (empty || (id == archive_application_id && version == archive_schema_version)) return {};
  if (id == archive_application_id && version > archive_schema_version)
    return {"was made by a later kxtool (archive schema version " + std::to_string(version) +
            "; this kxtool knows version " + std::to_string(archive_schema_version) + ")"};
  return {"is a SQLite database of another program, not a kxtool archive"};
}

ArchiveError ArchiveDb::initialize() {
  if (ArchiveError e = begin(); e.failed()) return e;
  bool empty = false;
  ArchiveError e = probe(empty);
  if (!e.failed() && empty) e = execute(archive_schema_sql().c_str());
  if (!e.failed()) e = commit();
  if (e.failed()) rollback();
  return e;
}

ArchiveError ArchiveDb::prepare_statements() {
  const struct {
    const char* sql;
    Statement& statement;
  } statements[] = {
      {"SELECT log_id, size, fingerprint, records, resync FROM logs WHERE name = ?1", find_log_},
      {"INSERT INTO logs (name, size, records, generation, problems, fingerprint, imported_at, resync) "
       "VALUES (?1, 0, 0, 'current', 0, '', '', 0)",
       add_log_},
      {"UPDATE logs SET size = ?2, records = ?3, first_time = ?4, last_time = ?5, generation = ?6, problems = ?7, "
       "fingerprint = ?8, imported_at = ?9, resync = ?10 WHERE log_id = ?1",
       update_log_},
      {"DELETE FROM records WHERE log_id = ?1 AND offset >= ?2", delete_records_},
      {"DELETE FROM problems WHERE log_id = ?1", delete_problems_},
      {"INSERT INTO problems (log_id, offset, kind, message) VALUES (?1, ?2, ?3, ?4)", insert_problem_},
  };
  for (const auto& s : statements)
    if (ArchiveError e = prepare(s.sql, s.statement); e.failed()) return e;
  return prepare(insert_record_sql().c_str(), insert_record_);
}

ArchiveError ArchiveDb::open(const std::string& path) {
  const PathKind kind = look_at_path(path, true).kind;
  if (kind == PathKind::directory) return {"is a folder, not an archive"};
  if (kind == PathKind::special) return {"is a device, FIFO or socket, not an archive file"};
  // One thread uses the connection: no mutex taken on each call, and no
  // count of SQLite's memory kept under a global lock on each allocation.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // The file named, never a URI: SQLite reads a name that starts with
  // "file:" as one where its library allows URIs.
  const std::string file = path.rfind("file:", 0) == 0 ? "./" + path : path;
  const int code =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return failure(code);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, archive_wait_ms);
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
  if (ArchiveError e = probe(empty); e.failed()) return e;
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
  return execute(settings.c_str());
}

ArchiveError ArchiveDb::begin() {
  return execute("BEGIN IMMEDIATE");
}

ArchiveError ArchiveDb::commit() {
  ArchiveError e = execute("COMMIT");
  if (e.failed()) rollback();
  return e;
}

void ArchiveDb::rollback() {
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
    found = StoredLog{sqlite3_column_int64(s, 0), static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)),
                      from_hex(sqlite3_column_text(s, 2)), static_cast<std::uint64_t>(sqlite3_column_int64(s, 3)),
                      sqlite3_column_int64(s, 4) != 0};
  sqlite3_reset(s);
  if (code != SQLITE_ROW && code != SQLITE_DONE) return failure(code);
  return {};
}

ArchiveError ArchiveDb::add_log(std::string_view name, std::int64_t& log_id) {
  sqlite3_stmt* s = add_log_.get();
  sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (ArchiveError e = run(s); e.failed()) return e;
  log_id = sqlite3_last_insert_rowid(db_);
  return {};
}

ArchiveError ArchiveDb::update_log(std::int64_t log_id, const ArchiveLogRow& log) {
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
  return run(s);
}

ArchiveError ArchiveDb::delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted) {
  sqlite3_stmt* s = delete_records_.get();
  sqlite3_bind_int64(s, 1, log_id);
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(offset));
  if (ArchiveError e = run(s); e.failed()) return e;
  deleted = static_cast<std::uint64_t>(sqlite3_changes64(db_));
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
    if (ArchiveError e = run(s); e.failed()) return e;
  }
  return {};
}

void ArchiveDb::start_records(std::int64_t log_id) {
  sqlite3_bind_int64(insert_record_.get(), 1, log_id);
}

bool ArchiveDb::insert_record(std::uint64_t offset, LogTime time, const RecordBuffer& body) {
  sqlite3_stmt* s = insert_record_.get();
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(offset));
  sqlite3_bind_int64(s, 3, time);
  for (std::size_t i = 0; i < counter_count; ++i)
    sqlite3_bind_int64(s, static_cast<int>(4 + i), body_counter(body, counter_at(i)));
  const int code = sqlite3_step(s);
  sqlite3_reset(s);
  if (code == SQLITE_DONE) [[likely]]
    return true;
  error_ = failure(code);
  return false;
}

}  // namespace airtally::store
