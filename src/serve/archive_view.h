// A kxtool archive opened read-only for serve: its logs table read for
// each page, while import may be writing it (a write-ahead log's reader
// sees the last commit). Nothing in the archive or beside it is written.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "serve/dashboard.h"

struct sqlite3;

namespace airtally::serve {

class ArchiveView final : public ArchiveSource {
 public:
  ArchiveView() = default;
  ArchiveView(const ArchiveView&) = delete;
  ArchiveView& operator=(const ArchiveView&) = delete;
  ~ArchiveView() override;

  // Opens the archive at `path` read-only and checks that it is a kxtool
  // archive this kxtool reads; the reason, for "kxtool: DB: REASON", or
  // empty.
  std::string open(const std::string& path);

  // The logs, by name. Called from the server's threads at once: one
  // query at a time on the one connection.
  std::string logs(std::vector<LogSummary>& found) override;
  // The sum, from the archive opened anew for it (a read of its own, so
  // that it waits for no page).
  std::string sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) override;

  // SQLite's data_version on this connection, which moves whenever another
  // connection commits, after the time this view was opened at (so that a
  // serve started again gives marks of its own).
  std::string change_mark(std::string& mark) override;
  // From the archive's hourly sums (store::ArchiveSums, opened for the
  // call on a connection of its own, so that logs imported since show).
  std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                    const HourVisitor& visit) override;
  std::string problems(std::vector<ProblemSummary>& found) override;

 private:
  // The reason of the last failure, `code` its result code.
  std::string failure(int code) const;

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string opened_;        // when open() was called, in nanoseconds since 1970
  std::string path_;          // as given to open
  std::int64_t version_ = 0;  // the archive's schema version
};

}  // namespace airtally::serve
