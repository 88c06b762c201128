#include "serve/archive_view.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "log/path_kind.h"
#include "store/archive_columns.h"
#include "store/archive_db.h"
#include "store/archive_schema.h"
#include "store/archive_sums.h"

namespace airtally::serve {
namespace {

// How long a read waits for a writer's lock (a checkpoint), in milliseconds.
constexpr int busy_wait_ms = 5000;

struct StatementFree {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return std::nullopt;
  return FileIdentity{seen.st_dev, seen.st_ino, seen.st_size,
                      static_cast<std::int64_t>(seen.st_mtim.tv_sec) * 1000000000 + seen.st_mtim.tv_nsec};
}

ArchiveView::~ArchiveView() {
  sqlite3_close_v2(db_);
}

std::string ArchiveView::failure(int code) const {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return "is not a SQLite database";
    case SQLITE_CANTOPEN:
      return "cannot be opened";
    case SQLITE_CORRUPT:
      return "is damaged: " + std::string(sqlite3_errstr(code));
    default:
      return "SQLite: " + std::string(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  }
}

std::string ArchiveView::connect(const FileIdentity& identity) {
  sqlite3_close_v2(db_);
  db_ = nullptr;
  identity_ = identity;
  // mode=ro: SQLite never writes the database or its write-ahead log.
  const int code = sqlite3_open_v2(store::file_uri(path_, "mode=ro").c_str(), &db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code != SQLITE_OK) return failure(code);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_wait_ms);
  return {};
}

std::string ArchiveView::open(const std::string& path) {
  opened_ = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const PathInfo look = look_at_path(path, true);
  if (!look.found()) return "no such file";
  if (look.kind != PathKind::regular) return "is not a file";
  path_ = path;
  const std::optional<FileIdentity> identity = identity_of(path);
  if (!identity) return "no such file";
  if (std::string why = connect(*identity); !why.empty()) return why;
  // The checks that each answer's read makes again.
  store::ArchiveSums sums;
  return sums.open(path, false).reason;
}

std::string ArchiveView::change_mark(std::string& mark) {
  mark.clear();
  const std::lock_guard lock(mutex_);
  const std::optional<FileIdentity> now = identity_of(path_);
  if (!now) return "no such file";
  // A file put in the path's place, or written over in place (cp), is read
  // on a connection of its own: the kept one may hold the old file's pages.
  if (*now != identity_ || db_ == nullptr) {
    ++files_;
    if (std::string why = connect(*now); !why.empty()) return why;
  }
  sqlite3_stmt* made = nullptr;
  if (const int prepared = sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &made, nullptr); prepared != SQLITE_OK)
    return failure(prepared);
  const Statement statement(made);
  if (const int step = sqlite3_step(made); step != SQLITE_ROW) return failure(step);
  mark = opened_ + "." + std::to_string(files_) + "." + std::to_string(sqlite3_column_int64(made, 0));
  return {};
}

const std::string& ArchiveRead::begin() {
  if (begun_) return fault_;
  begun_ = true;
  // The file whose pages the read transaction holds is the one at the path
  // before and after it began: else it was replaced meanwhile, and is
  // read again from the file now there.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<FileIdentity> before = identity_of(view_.path());
    if (!before) return fault_ = "no such file";
    if (store::ArchiveError e = sums_.open(view_.path(), false, bound_); e.failed()) return fault_ = e.reason;
    const std::optional<FileIdentity> after = identity_of(view_.path());
    if (!after) return fault_ = "no such file";
    if (after->same_file(*before)) return fault_;
  }
  return fault_ = "was replaced while it was read";
}

std::string ArchiveRead::logs(std::vector<LogSummary>& found) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  sqlite3* db = sums_.connection();
  sqlite3_stmt* made = nullptr;
  // Before log_hours the logs table keeps no usual interval.
  const char* sql = sums_.version() >= store::schema_with_hours
                        ? "SELECT name, size, records, first_time, last_time, generation, problems, "
                          "usual_interval FROM logs ORDER BY name"
                        : "SELECT name, size, records, first_time, last_time, generation, problems, "
                          "NULL FROM logs ORDER BY name";
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &made, nullptr);
  if (prepared != SQLITE_OK) return sums_.failure(prepared).reason;
  const Statement statement(made);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    LogSummary log;
    std::optional<std::string> name = store::text_column(made, 0);
    if (!name) return found.clear(), store::column_fault("a log's name", "is NULL");
    log.name = std::move(*name);
    log.size = store::count_column(made, 1);
    log.records = store::count_column(made, 2);
    log.has_span = sqlite3_column_type(made, 3) != SQLITE_NULL && sqlite3_column_type(made, 4) != SQLITE_NULL;
    if (log.has_span) {
      // Times the pages' calendars can place: those a log can hold.
      const std::optional<std::int64_t> first = store::number_column(made, 3, 0, store::last_archived_time),
                                        last = store::number_column(made, 4, 0, store::last_archived_time);
      if (!first || !last) return found.clear(), store::column_fault("a log's span", "is not a time it can hold");
      log.first_time = *first;
      log.last_time = *last;
    }
    log.generation = store::text_or_empty(made, 5);
    log.problems = store::count_column(made, 6);
    log.usual_interval = static_cast<std::uint32_t>(store::number_column(made, 7, 0, UINT32_MAX).value_or(0));
    found.push_back(std::move(log));
  }
  if (step != SQLITE_DONE) {
    found.clear();
    return sums_.failure(step).reason;
  }
  return {};
}

std::string ArchiveRead::sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) {
  rows = {};
  if (const std::string& why = begin(); !why.empty()) return why;
  // serve sums no early copy as a log of its own: the read's logs are those.
  if (query.keep_copies) return "early copies are not summed here";
  return store::sum_archive(sums_, query, rows).reason;
}

std::string ArchiveRead::hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                               const HourVisitor& visit) {
  if (std::string why = logs(found); !why.empty()) return why;
  // Each of the sums' logs by its place among `found` (both by name).
  std::vector<std::size_t> places;
  for (const store::SummedLog& log : sums_.logs()) {
    const auto at = std::lower_bound(found.begin(), found.end(), log.name,
                                     [](const LogSummary& l, const std::string& name) { return l.name < name; });
    places.push_back(at != found.end() && at->name == log.name ? static_cast<std::size_t>(at - found.begin())
                                                               : found.size());
  }
  const auto clamp = [](std::int64_t t) { return static_cast<std::uint64_t>(std::max<std::int64_t>(t, 0)); };
  const store::ArchiveError e =
      sums_.hours(clamp(from), clamp(to), [&](std::size_t log, std::int64_t hour_start, const LogSums& hour) {
        if (log < places.size() && places[log] < found.size()) visit(places[log], hour_start, hour);
      });
  return e.failed() ? e.reason : std::string();
}

std::string ArchiveRead::problems(std::vector<ProblemSummary>& found) {
  found.clear();
  if (const std::string& why = begin(); !why.empty()) return why;
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums_.connection(),
                                          "SELECT l.name, p.offset, p.kind, p.message FROM problems p JOIN logs l "
                                          "ON l.log_id = p.log_id ORDER BY l.name, p.offset",
                                          -1, &made, nullptr);
  if (prepared != SQLITE_OK) return sums_.failure(prepared).reason;
  const Statement statement(made);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    std::optional<std::string> log = store::text_column(made, 0);
    if (!log) return found.clear(), store::column_fault("a log's name", "is NULL");
    found.push_back(
        {std::move(*log), store::count_column(made, 1), store::text_or_empty(made, 2), store::text_or_empty(made, 3)});
  }
  if (step != SQLITE_DONE) {
    found.clear();
    return sums_.failure(step).reason;
  }
  return {};
}

}  // namespace airtally::serve
