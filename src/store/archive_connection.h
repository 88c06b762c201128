// The one way into a kxtool archive for every reader and writer: the checks
// of its path, SQLite's connection to it, the marks that tell a kxtool
// archive (and its schema's version) from any other database, one map of
// SQLite's result codes to reasons, and one statement type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace airtally::store {

// Why the archive could not be opened, read or written; empty when all
// went well.
struct ArchiveError {
  std::string reason;  // for "kxtool: DB: REASON"
  bool failed() const { return !reason.empty(); }
};

// How long a connection waits for another's lock (milliseconds): an import
// waits for another to finish a log.
inline constexpr int archive_wait_ms = 10 * 60 * 1000;

// Frees a prepared statement.
struct StatementFree {
  void operator()(sqlite3_stmt* statement) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

class BoundWatch;

// Why a call on `db` that returned `code` failed, in words: the one map of
// SQLite's codes to reasons. `wait_ms` is how long the connection waits
// for another's lock (told when it is locked); `watch`, when given, the
// bound that may have interrupted the call.
ArchiveError sqlite_failure(sqlite3* db, int code, int wait_ms = archive_wait_ms, const BoundWatch* watch = nullptr);

// How an archive is opened.
enum class ArchiveMode {
  reading,  // read-only: nothing in it or beside it changes; it must be there
  writing,  // by import: made when nothing is there
};

// The checks of `path` before SQLite sees it: a folder, a device, FIFO or
// socket is refused; for reading, a path with nothing there; for writing,
// a file that no one may write (whoever runs kxtool).
ArchiveError check_archive_path(const std::string& path, ArchiveMode mode);

// `path` as a file name for SQLite, never read as a URI (SQLite reads a
// name that starts with "file:" as one where its library allows URIs).
std::string archive_file_name(const std::string& path);

// `path` as a SQLite URI with `query`: every byte but letters, digits and
// "/-._~" written as %XX, so that no '?', '#' or '%' of the name reads as
// part of the URI.
std::string file_uri(const std::string& path, const char* query);

// Opens a connection to `name` (a file name, or a URI with `uri`) read-only
// or to write, with SQLite's extended codes and a wait of `wait_ms` for
// another's lock. On failure `db` may still hold a connection, for its
// message; the caller closes it.
ArchiveError open_connection(const std::string& name, ArchiveMode mode, bool uri, int wait_ms, sqlite3*& db);

// What a database holds, as its marks tell: nothing yet, or a kxtool
// archive of schema `version` (this one's or earlier).
struct ArchiveMarks {
  bool empty = false;        // no table, no application id, no version: a database kxtool may make the archive in
  std::int64_t version = 0;  // the schema's version
  bool read = false;         // the marks were read (whatever they say)
  bool busy = false;         // they could not be, as another connection held a lock
};

// Reads `db`'s marks into `marks`; refuses, in the one wording of every
// reader and writer, a database of another program, an archive of a later
// schema, and an archive whose tables are not tables (a view in the place
// of one, which may be made never to end). An empty database is refused
// unless `empty_allowed`.
ArchiveError read_marks(sqlite3* db, bool empty_allowed, ArchiveMarks& marks, int wait_ms = archive_wait_ms);

// The one number that `sql` gives on `db`; `code`, when given, gets
// SQLite's result code of a failure.
ArchiveError query_number(sqlite3* db, const char* sql, std::int64_t& value, int wait_ms = archive_wait_ms,
                          int* code = nullptr);

}  // namespace airtally::store
