#include "store/archive_connection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/path_kind.h"
#include "store/archive_schema.h"
#include "store/query_bound.h"

namespace airtally::store {
namespace {

// "10 minutes", "5 seconds": how long a connection waits for a lock.
std::string wait_text(int wait_ms) {
  if (wait_ms % 60000 == 0) return std::to_string(wait_ms / 60000) + (wait_ms == 60000 ? " minute" : " minutes");
  return std::to_string(wait_ms / 1000) + (wait_ms == 1000 ? " second" : " seconds");
}

}  // namespace

void StatementFree::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

ArchiveError sqlite_failure(sqlite3* db, int code, int wait_ms, const BoundWatch* watch) {
  const int system_error = db != nullptr ? sqlite3_system_errno(db) : 0;
  const std::string because = system_error != 0 ? std::string(": ") + std::strerror(system_error) : std::string();
  switch (code & 0xFF) {
    case SQLITE_INTERRUPT:
      if (watch != nullptr)
        if (std::string why = watch->reason(); !why.empty()) return {why};
      return {"SQLite: " + std::string(sqlite3_errstr(code))};
    case SQLITE_NOTADB:
      return {"is not a SQLite database"};
    case SQLITE_READONLY:
      return {"cannot be written: it is read-only"};
    case SQLITE_FULL:
      return {"cannot be written: the disk is full"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {"is locked: another program kept it for more than " + wait_text(wait_ms)};
    case SQLITE_IOERR:
      return {"cannot be written" + (because.empty() ? ": " + std::string(sqlite3_errstr(code)) : because)};
    case SQLITE_CANTOPEN:
      return {"cannot be opened" + (because.empty() ? ": " + std::string(sqlite3_errstr(code)) : because)};
    case SQLITE_CORRUPT:
      return {"is damaged: " + std::string(sqlite3_errstr(code))};
    default:
      return {"SQLite: " + std::string(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code))};
  }
}

ArchiveError check_archive_path(const std::string& path, ArchiveMode mode) {
  const PathInfo info = look_at_path(path, true);
  if (info.kind == PathKind::directory) return {"is a folder, not an archive"};
  if (info.kind == PathKind::special) return {"is a device, FIFO or socket, not an archive file"};
  if (mode == ArchiveMode::reading) {
    if (!info.found())
      return {"cannot be opened: " + std::string(std::strerror(info.error != 0 ? info.error : ENOENT))};
    return {};
  }
  // Root may write any file, so a file that no one may write is refused
  // by its mode, whoever runs kxtool; one this user may not write (or an
  // immutable one), by access().
  if (info.found() && ((info.mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    return {"cannot be written: it is read-only"};
  return {};
}

std::string archive_file_name(const std::string& path) {
  return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

std::string file_uri(const std::string& path, const char* query) {
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/-._~", c) != nullptr;
    if (plain) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

ArchiveError open_connection(const std::string& name, ArchiveMode mode, bool uri, int wait_ms, sqlite3*& db) {
  // One thread uses each connection: no mutex taken on each call.
  const int flags = (mode == ArchiveMode::reading ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    (uri ? SQLITE_OPEN_URI : 0) | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) return sqlite_failure(db, code, wait_ms);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, wait_ms);
  return {};
}

ArchiveError query_number(sqlite3* db, const char* sql, std::int64_t& value, int wait_ms, int* code) {
  sqlite3_stmt* made = nullptr;
  int result = sqlite3_prepare_v2(db, sql, -1, &made, nullptr);
  const Statement statement(made);
  if (result == SQLITE_OK && (result = sqlite3_step(made)) == SQLITE_ROW) {
    value = sqlite3_column_int64(made, 0);
    return {};
  }
  if (code != nullptr) *code = result;
  return sqlite_failure(db, result, wait_ms);
}

ArchiveError read_marks(sqlite3* db, bool empty_allowed, ArchiveMarks& marks, int wait_ms) {
  marks = {};
  std::int64_t objects = 0, id = 0, not_tables = 0;
  // The tables read are tables: a view in the place of one (which may be
  // made never to end) is no archive kxtool made.
  const char* views =
      "SELECT count(*) FROM sqlite_master WHERE name IN ('logs', 'records', 'log_hours', 'log_quarters', "
      "'log_intervals', "
      "'problems', 'left_out') AND type <> 'table'";
  for (const auto& [sql, value] :
       {std::pair{"SELECT count(*) FROM sqlite_master", &objects}, std::pair{"PRAGMA application_id", &id},
        std::pair{"PRAGMA user_version", &marks.version}, std::pair{views, &not_tables}}) {
    int code = 0;
    if (ArchiveError e = query_number(db, sql, *value, wait_ms, &code); e.failed()) {
      marks.busy = (code & 0xFF) == SQLITE_BUSY;
      return e;
    }
  }
  marks.read = true;
  marks.empty = objects == 0 && id == 0 && marks.version == 0;
  if (marks.empty)
    return empty_allowed ? ArchiveError{} : ArchiveError{"holds no kxtool archive (kxtool import makes one)"};
  if (id != archive_application_id || marks.version < 1)
    return {"is a SQLite database of another program, not a kxtool archive"};
  if (marks.version > archive_schema_version) return {later_version_reason(marks.version)};
  if (not_tables != 0) return {"is damaged: its logs, records, hours or problems are not tables"};
  return {};
}

}  // namespace airtally::store
