#include "store/archive_changes.h"

#include <sqlite3.h>

#include <chrono>

namespace airtally::store {
namespace {

// How long the kept connection waits for a writer's lock (a checkpoint), in
// milliseconds.
constexpr int changes_wait_ms = 5000;

}  // namespace

ArchiveChanges::~ArchiveChanges() {
  sqlite3_close_v2(db_);
}

ArchiveError ArchiveChanges::connect(const FileIdentity& identity) {
  sqlite3_close_v2(db_);
  db_ = nullptr;
  identity_ = identity;
  // mode=ro: SQLite never writes the database or its write-ahead log.
  return open_connection(file_uri(path_, "mode=ro"), ArchiveMode::reading, true, changes_wait_ms, db_);
}

ArchiveError ArchiveChanges::open(const std::string& path) {
  opened_ = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  if (ArchiveError e = check_archive_path(path, ArchiveMode::reading); e.failed()) return e;
  path_ = path;
  FileIdentity identity;
  if (ArchiveError e = identity_of(path, identity); e.failed()) return e;
  if (ArchiveError e = connect(identity); e.failed()) return e;
  ArchiveMarks marks;
  return read_marks(db_, false, marks, changes_wait_ms);
}

ArchiveError ArchiveChanges::change_mark(std::string& mark) {
  mark.clear();
  const std::lock_guard lock(mutex_);
  FileIdentity now;
  if (ArchiveError e = identity_of(path_, now); e.failed()) return e;
  // A file put in the path's place, or written over in place (cp), is read
  // on a connection of its own: the kept one may hold the old file's pages.
  if (now != identity_ || db_ == nullptr) {
    ++files_;
    if (ArchiveError e = connect(now); e.failed()) return e;
  }
  std::int64_t version = 0;
  if (ArchiveError e = query_number(db_, "PRAGMA data_version", version, changes_wait_ms); e.failed()) return e;
  mark = opened_ + "." + std::to_string(files_) + "." + std::to_string(version);
  return {};
}

}  // namespace airtally::store
