// The archive at a path as a reader that runs for long (serve) watches it
// for changes: a connection kept open, read-only, for SQLite's mark of
// another connection's commits, opened again when the path names another
// file or the file was written over. Shared by the reader's threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "store/archive_connection.h"
#include "store/file_identity.h"

struct sqlite3;

namespace airtally::store {

class ArchiveChanges {
 public:
  ArchiveChanges() = default;
  ArchiveChanges(const ArchiveChanges&) = delete;
  ArchiveChanges& operator=(const ArchiveChanges&) = delete;
  ~ArchiveChanges();

  // Opens the archive at `path` read-only and checks that it is a kxtool
  // archive this kxtool reads, refusing it in sum --db's words.
  ArchiveError open(const std::string& path);

  // SQLite's data_version on the kept connection, which moves whenever
  // another connection commits, after the time the archive was opened at
  // (so that a reader started again gives marks of its own) and how many
  // times the path was found to name another file or to have been written
  // over. The reason when there is no file at the path, or it cannot be
  // read.
  ArchiveError change_mark(std::string& mark);

  const std::string& path() const { return path_; }

 private:
  // Opens the kept connection to the file at the path, which has `identity`.
  ArchiveError connect(const FileIdentity& identity);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  FileIdentity identity_;    // of the file db_ was opened on
  std::uint64_t files_ = 0;  // how many times the path was found to be another file
  std::string opened_;       // when open() was called, in nanoseconds since 1970
  std::string path_;         // as given to open
};

}  // namespace airtally::store
