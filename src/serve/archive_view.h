// A kxtool archive opened read-only for serve, while import may be writing
// it (a write-ahead log's reader sees the last commit). Each answer reads
// it through an ArchiveRead of its own: one connection and one read
// transaction for all that the answer reads, so that the logs and their
// hours are of one archive, also when the file is replaced or removed
// while serve runs. Nothing in the archive or beside it is written.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serve/dashboard.h"
#include "store/archive_sums.h"
#include "store/query_bound.h"

struct sqlite3;

namespace airtally::serve {

// The file a path names, as the file system tells it apart: another file
// put in its place (by rename, or removed and made again) is another, and
// a file written over in place has another size or time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // in nanoseconds since 1970

  // The same file, whatever was written to it.
  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, or none when there is none.
std::optional<FileIdentity> identity_of(const std::string& path);

// The archive as serve holds it from start to end: its path, and a
// connection kept open for the change mark, opened again when the path
// names another file. Shared by the server's threads.
class ArchiveView {
 public:
  ArchiveView() = default;
  ArchiveView(const ArchiveView&) = delete;
  ArchiveView& operator=(const ArchiveView&) = delete;
  ~ArchiveView();

  // Opens the archive at `path` read-only and checks that it is a kxtool
  // archive this kxtool reads; the reason, for "kxtool: DB: REASON", or
  // empty.
  std::string open(const std::string& path);

  // SQLite's data_version on the kept connection, which moves whenever
  // another connection commits, after the time this view was opened at (so
  // that a serve started again gives marks of its own) and how many times
  // the path was found to name another file or to have been written over.
  // The reason when there is no file at the path, or it cannot be read.
  std::string change_mark(std::string& mark);

  const std::string& path() const { return path_; }

 private:
  // Opens the kept connection to the file at the path, which has `identity`.
  std::string connect(const FileIdentity& identity);
  // The reason of the last failure, `code` its result code.
  std::string failure(int code) const;

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  FileIdentity identity_;    // of the file db_ was opened on
  std::uint64_t files_ = 0;  // how many times the path was found to be another file
  std::string opened_;       // when open() was called, in nanoseconds since 1970
  std::string path_;         // as given to open
};

// One answer's read of the archive: opened at its first read of a table,
// with the bound of the request, and kept to its end. Used on one thread.
class ArchiveRead final : public ArchiveSource {
 public:
  ArchiveRead(ArchiveView& view, const store::QueryBound& bound) : view_(view), bound_(bound) {}

  // The logs, by name.
  std::string logs(std::vector<LogSummary>& found) override;
  // The view's change mark.
  std::string change_mark(std::string& mark) override { return view_.change_mark(mark); }
  std::string sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) override;
  // From the archive's hourly sums, in the same read as the logs.
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override;
  std::string problems(std::vector<ProblemSummary>& found) override;

 private:
  // Opens the read, once; the reason it could not be, kept for each call.
  const std::string& begin();

  ArchiveView& view_;
  store::QueryBound bound_;
  store::ArchiveSums sums_;  // its connection is the read's
  bool begun_ = false;
  std::string fault_;
};

}  // namespace airtally::serve
