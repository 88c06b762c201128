#include "serve/archive_view.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "log/path_kind.h"
#include "serve/work_limit.h"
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

// Column `i` as an unsigned number (the archive stores none below 0).
std::uint64_t unsigned_column(sqlite3_stmt* statement, int i) {
  const sqlite3_int64 value = sqlite3_column_int64(statement, i);
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// Column `i`'s bytes, as stored.
std::string text_column(sqlite3_stmt* statement, int i) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
  return bytes == nullptr ? std::string()
                          : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
}

// How many of SQLite's steps go between two looks at the work's limit.
constexpr int steps_between_looks = 1000;

// Stops a statement once the work of the thread that runs it is over.
int past_limit(void*) {
  const WorkLimit* limit = current_work_limit();
  return limit != nullptr && limit->over() ? 1 : 0;
}

// Gives every connection opened in this process from now on (the view's
// own and those the sums open for a request) the look at the limit.
int watch_limits(sqlite3* db, char**, const void*) {
  sqlite3_progress_handler(db, steps_between_looks, past_limit, nullptr);
  return SQLITE_OK;
}

// Registers watch_limits once.
void watch_every_connection() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch_limits));  // NOLINT: SQLite's entry type
  });
}

}  // namespace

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

std::string ArchiveView::open(const std::string& path) {
  opened_ = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  const PathInfo look = look_at_path(path, true);
  if (!look.found()) return "no such file";
  if (look.kind != PathKind::regular) return "is not a file";
  path_ = path;
  watch_every_connection();
  // mode=ro: SQLite never writes the database or its write-ahead log.
  const int code = sqlite3_open_v2(store::file_uri(path, "mode=ro").c_str(), &db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code != SQLITE_OK) return failure(code);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_wait_ms);
  std::int64_t id = 0, version = 0;
  for (const auto& [sql, value] :
       {std::pair{"PRAGMA application_id", &id}, std::pair{"PRAGMA user_version", &version}}) {
    sqlite3_stmt* made = nullptr;
    if (const int prepared = sqlite3_prepare_v2(db_, sql, -1, &made, nullptr); prepared != SQLITE_OK)
      return failure(prepared);
    const Statement statement(made);
    const int step = sqlite3_step(made);
    if (step != SQLITE_ROW) return failure(step);
    *value = sqlite3_column_int64(made, 0);
  }
  if (id != store::archive_application_id || version < 1) return "is not a kxtool archive (kxtool import makes one)";
  if (version > store::archive_schema_version) return store::later_version_reason(version);
  path_ = path;
  version_ = version;
  return {};
}

std::string ArchiveView::logs(std::vector<LogSummary>& found) {
  found.clear();
  const std::lock_guard lock(mutex_);
  sqlite3_stmt* made = nullptr;
  // Before version 5 the logs table keeps no usual interval.
  const char* sql = version_ >= 5 ? "SELECT name, size, records, first_time, last_time, generation, problems, "
                                    "usual_interval FROM logs ORDER BY name"
                                  : "SELECT name, size, records, first_time, last_time, generation, problems, NULL "
                                    "FROM logs ORDER BY name";
  const int prepared = sqlite3_prepare_v2(db_, sql, -1, &made, nullptr);
  if (prepared != SQLITE_OK) return failure(prepared);
  const Statement statement(made);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    LogSummary log;
    log.name = text_column(made, 0);
    log.size = unsigned_column(made, 1);
    log.records = unsigned_column(made, 2);
    log.has_span = sqlite3_column_type(made, 3) != SQLITE_NULL && sqlite3_column_type(made, 4) != SQLITE_NULL;
    log.first_time = sqlite3_column_int64(made, 3);
    log.last_time = sqlite3_column_int64(made, 4);
    log.generation = text_column(made, 5);
    log.problems = unsigned_column(made, 6);
    log.usual_interval = static_cast<std::uint32_t>(std::min<std::uint64_t>(unsigned_column(made, 7), UINT32_MAX));
    found.push_back(std::move(log));
  }
  if (step != SQLITE_DONE) {
    found.clear();
    return failure(step);
  }
  return {};
}

std::string ArchiveView::change_mark(std::string& mark) {
  mark.clear();
  const std::lock_guard lock(mutex_);
  sqlite3_stmt* made = nullptr;
  if (const int prepared = sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &made, nullptr); prepared != SQLITE_OK)
    return failure(prepared);
  const Statement statement(made);
  if (const int step = sqlite3_step(made); step != SQLITE_ROW) return failure(step);
  mark = opened_ + "." + std::to_string(sqlite3_column_int64(made, 0));
  return {};
}

std::string ArchiveView::sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) {
  return store::sum_archive(path_, query, rows).reason;
}

std::string ArchiveView::hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                               const HourVisitor& visit) {
  store::ArchiveSums sums;
  if (store::ArchiveError e = sums.open(path_, false); e.failed()) return e.reason;
  if (std::string why = logs(found); !why.empty()) return why;
  // Each of the sums' logs by its place among `found` (both by name); a
  // log imported between the two reads is left out.
  std::vector<std::size_t> places;
  for (const store::SummedLog& log : sums.logs()) {
    const auto at = std::lower_bound(found.begin(), found.end(), log.name,
                                     [](const LogSummary& l, const std::string& name) { return l.name < name; });
    places.push_back(at != found.end() && at->name == log.name ? static_cast<std::size_t>(at - found.begin())
                                                               : found.size());
  }
  const auto clamp = [](std::int64_t t) { return static_cast<std::uint64_t>(std::max<std::int64_t>(t, 0)); };
  const store::ArchiveError e =
      sums.hours(clamp(from), clamp(to), [&](std::size_t log, std::int64_t hour_start, const LogSums& hour) {
        if (log < places.size() && places[log] < found.size()) visit(places[log], hour_start, hour);
      });
  return e.failed() ? e.reason : std::string();
}

std::string ArchiveView::problems(std::vector<ProblemSummary>& found) {
  found.clear();
  const std::lock_guard lock(mutex_);
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(db_,
                                          "SELECT l.name, p.offset, p.kind, p.message FROM problems p JOIN logs l "
                                          "ON l.log_id = p.log_id ORDER BY l.name, p.offset",
                                          -1, &made, nullptr);
  if (prepared != SQLITE_OK) return failure(prepared);
  const Statement statement(made);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW)
    found.push_back({text_column(made, 0), unsigned_column(made, 1), text_column(made, 2), text_column(made, 3)});
  if (step != SQLITE_DONE) {
    found.clear();
    return failure(step);
  }
  return {};
}

}  // namespace airtally::serve
