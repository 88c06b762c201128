// The logs of an archive as check weighs them among the logs: what the
// findings across the logs (gaps, overlaps, copies) are worked out from,
// read within a snapshot.
#include <sqlite3.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/archive_columns.h"
#include "store/archive_schema.h"
#include "store/archive_snapshot.h"

namespace airtally::store {
namespace {

// The 16 hex digits of a stored fingerprint; 0 for anything else.
std::uint64_t fingerprint_of(sqlite3_stmt* row, int i) {
  const std::optional<std::string> text = text_column(row, i);
  std::uint64_t value = 0;
  if (text && text->size() == 16 && std::strspn(text->c_str(), "0123456789abcdefABCDEF") == 16)
    std::sscanf(text->c_str(), "%16" SCNx64, &value);
  return value;
}

// A log's figures from `first` on (order_first, order_last,
// first_interval, last_interval, set_back) into `log`: a span only where
// both times are ones a log holds.
void read_order(sqlite3_stmt* row, int first, CheckedLog& log) {
  const auto earliest = number_column(row, first, 0, last_archived_time),
             latest = number_column(row, first + 1, 0, last_archived_time);
  log.has_span = earliest && latest && *earliest <= *latest;
  log.earliest = static_cast<LogTime>(earliest.value_or(0));
  log.latest = static_cast<LogTime>(latest.value_or(0));
  log.first_interval = static_cast<std::uint32_t>(number_column(row, first + 2, 0, UINT32_MAX).value_or(0));
  log.last_interval = static_cast<std::uint32_t>(number_column(row, first + 3, 0, UINT32_MAX).value_or(0));
  log.set_back = static_cast<std::uint64_t>(number_column(row, first + 4, 0, last_archived_time).value_or(0));
}

// Steps `made` (a statement prepared on `sums`' connection, or the code
// of its preparing) through its rows, each given to `take`.
template <typename Take>
ArchiveError each_row(ArchiveSums& sums, int prepared, sqlite3_stmt* made, Take take) {
  if (prepared != SQLITE_OK) return sums.failure(prepared);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW)
    if (ArchiveError e = take(made); e.failed()) return e;
  return step == SQLITE_DONE ? ArchiveError{} : sums.failure(step);
}

}  // namespace

ArchiveError ArchiveSnapshot::checked_logs(ArchiveFindings& into) {
  const std::int64_t version = sums_.version();
  sqlite3* db = sums_.connection();
  // The intervals between each log's records, per ladder width.
  std::map<std::int64_t, IntervalHistogram::Figures> intervals;
  if (version >= schema_with_intervals) {
    sqlite3_stmt* made = nullptr;
    const int prepared =
        sqlite3_prepare_v2(db, "SELECT log_id, width, intervals, seconds FROM log_intervals", -1, &made, nullptr);
    const Statement statement(made);
    if (ArchiveError e = each_row(sums_, prepared, made,
                                  [&](sqlite3_stmt* row) {
                                    const auto width = sqlite3_column_int64(row, 1);
                                    const auto at = std::find(bucket_ladder.begin(), bucket_ladder.end(), width);
                                    if (at == bucket_ladder.end()) return ArchiveError{};
                                    const auto i = static_cast<std::size_t>(at - bucket_ladder.begin());
                                    IntervalHistogram::Figures& f = intervals[sqlite3_column_int64(row, 0)];
                                    f.counts[i] += count_column(row, 2);
                                    f.seconds[i] += count_column(row, 3);
                                    return ArchiveError{};
                                  });
        e.failed())
      return e;
  }

  // The logs stored, in the order they were first imported. Before
  // version 8 their span and usual interval stand for their span in order
  // and their rhythm.
  const std::string order = version >= schema_with_findings
                                ? "order_first, order_last, first_interval, last_interval, set_back"
                            : version >= schema_with_hours ? "first_time, last_time, usual_interval, usual_interval, 0"
                                                           : "first_time, last_time, NULL, NULL, 0";
  const std::string held = version >= schema_with_held_by ? "held_by" : "NULL";
  const std::string sql = "SELECT log_id, name, records, problems, size, fingerprint, " + held + ", " + order +
                          " FROM logs ORDER BY log_id";
  std::map<std::int64_t, std::size_t> place;                // each log_id's place among the logs
  std::map<std::string, std::size_t> named;                 // and each name's
  std::vector<std::pair<std::size_t, std::int64_t>> early;  // the early copies, with their holders' log_id
  {
    sqlite3_stmt* made = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &made, nullptr);
    const Statement statement(made);
    if (ArchiveError e = each_row(sums_, prepared, made,
                                  [&](sqlite3_stmt* row) {
                                    std::optional<std::string> name = text_column(row, 1);
                                    if (!name) return ArchiveError{column_fault("a log's name", "is NULL")};
                                    CheckedLog log;
                                    log.name = std::move(*name);
                                    log.readable = true;
                                    log.records = count_column(row, 2);
                                    log.damaged = count_column(row, 3) > 0;
                                    log.content = Fingerprint::known(count_column(row, 4), fingerprint_of(row, 5));
                                    read_order(row, 7, log);
                                    const std::int64_t id = sqlite3_column_int64(row, 0);
                                    const std::size_t at = into.logs().size();
                                    place[id] = at;
                                    named.emplace(log.name, at);
                                    if (sqlite3_column_type(row, 6) != SQLITE_NULL)
                                      early.emplace_back(at, sqlite3_column_int64(row, 6));
                                    const auto figures = intervals.find(id);
                                    into.add_checked(log, figures != intervals.end() ? figures->second
                                                                                     : IntervalHistogram::Figures{});
                                    return ArchiveError{};
                                  });
        e.failed())
      return e;
  }

  // The copies left out, each after the logs stored, with its holder.
  std::vector<std::pair<std::size_t, std::size_t>> beginnings;  // each with its holder's place
  if (version >= schema_with_findings) {
    sqlite3_stmt* made = nullptr;
    const int prepared = sqlite3_prepare_v2(db,
                                            "SELECT name, holder, kind, size, fingerprint, records, problems, "
                                            "order_first, order_last, first_interval, last_interval, set_back "
                                            "FROM left_out ORDER BY rowid",
                                            -1, &made, nullptr);
    const Statement statement(made);
    if (ArchiveError e = each_row(sums_, prepared, made,
                                  [&](sqlite3_stmt* row) {
                                    std::optional<std::string> name = text_column(row, 0);
                                    const std::optional<std::string> holder = text_column(row, 1);
                                    if (!name || !holder) return ArchiveError{column_fault("a copy's name", "is NULL")};
                                    const auto holding = named.find(*holder);
                                    // A copy whose holder is gone (or a name the logs hold) is none.
                                    if (holding == named.end() || named.contains(*name)) return ArchiveError{};
                                    CheckedLog log;
                                    log.name = std::move(*name);
                                    log.readable = true;
                                    log.records = count_column(row, 5);
                                    log.damaged = count_column(row, 6) > 0;
                                    log.content = Fingerprint::known(count_column(row, 3), fingerprint_of(row, 4));
                                    read_order(row, 7, log);
                                    const std::size_t at = into.logs().size();
                                    named.emplace(log.name, at);
                                    if (text_or_empty(row, 2) == "beginning")
                                      beginnings.emplace_back(at, holding->second);
                                    else
                                      into.note_copy(at, holding->second);
                                    into.add_checked(log, {});
                                    return ArchiveError{};
                                  });
        e.failed())
      return e;
  }
  // The beginnings, stored early copies first, as check notes them once
  // the logs are read.
  for (const auto& [at, holder] : early)
    if (const auto holding = place.find(holder); holding != place.end()) into.note_beginning(at, holding->second);
  for (const auto& [at, holder] : beginnings) into.note_beginning(at, holder);
  return {};
}

}  // namespace airtally::store
