/*
 * Answers a reader's questions about one archive through the single member sums_, whose connection
 * and read the methods here share, so open() has to succeed before the others are called. logs()
 * and problems() run their own SQL on that connection, picking the statement by schema version and
 * filling columns an older archive lacks with NULL or 0. hours(), quarters() and records() first
 * call logs() to fill the caller's list, then match the logs of sums_ to it by name, so that a
 * visitor gets an index into that list.
 */
#include "store/archive_snapshot.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "store/archive_columns.h"
#include "store/archive_schema.h"
#include "store/file_identity.h"

namespace airtally::store {
namespace {

// The fields of a problem read from columns 4 on (detailed, then the
// fields in the table's order, then before_time and after_time) into
// `into.problem`, `into.detailed` when they are all what kxtool writes
// there; otherwise the problem keeps its message alone.
void read_problem_fields(sqlite3_stmt* row, ProblemSummary& into) {
  // An absent value compares unequal to 1, so NULL and any number but 1 leave the problem with its
  // message alone.
  if (number_column(row, 4, 1, 1) != 1) return;
  ProblemKind kind{};
  bool named = false;
  // The stored kind is text, so it is matched against the name of each enumerator from 0 to hole.
  // A kind placed after hole in the enum would not be found here, and its problems would stay
  // without fields.
  for (int k = 0; k <= static_cast<int>(ProblemKind::hole) && !named; ++k)
    if (problem_kind_name(static_cast<ProblemKind>(k)) == into.kind) {
      kind = static_cast<ProblemKind>(k);
      named = true;
    }
  if (!named) return;
  constexpr std::int64_t most = INT64_MAX;
  // The bounds match the narrower types cast to below, so a stored 4294967296 for the length is
  // refused instead of being cut to 0.
  const auto length = number_column(row, 5, 0, UINT32_MAX), body_size = number_column(row, 6, 0, UINT32_MAX),
             left_over = number_column(row, 7, 0, most), to_end = number_column(row, 8, 0, 1),
             time = number_column(row, 9, 0, last_archived_time),
             previous = number_column(row, 10, 0, last_archived_time), shared = number_column(row, 11, 0, most),
             next = number_column(row, 12, 0, last_archived_time), has_previous = number_column(row, 13, 0, 1),
             interval = number_column(row, 14, 0, UINT32_MAX);
  // Every required field is checked before the first is assigned, so one bad column can't leave a
  // half-filled problem.
  if (!length || !body_size || !left_over || !to_end || !time || !previous || !shared || !next || !has_previous ||
      !interval)
    return;
  Problem& p = into.problem;
  p.kind = kind;
  p.offset = into.offset;
  p.length = static_cast<std::uint32_t>(*length);
  p.body_size = static_cast<std::uint32_t>(*body_size);
  p.left_over = static_cast<std::uint64_t>(*left_over);
  p.to_end = *to_end == 1;
  p.time = static_cast<LogTime>(*time);
  p.previous = static_cast<LogTime>(*previous);
  p.shared = static_cast<std::uint64_t>(*shared);
  p.next = static_cast<LogTime>(*next);
  p.has_previous = *has_previous == 1;
  p.interval = static_cast<std::uint32_t>(*interval);
  // A skip's and a hole's times either side, NULL where there is none.
  const auto before = number_column(row, 15, 0, last_archived_time),
             after = number_column(row, 16, 0, last_archived_time);
  // These two may be absent without refusing the rest. The 0 stored in that case is only a filler,
  // and has_before and has_after tell it from a real time 0.
  p.has_before = before.has_value();
  p.before = static_cast<LogTime>(before.value_or(0));
  p.has_after = after.has_value();
  p.after = static_cast<LogTime>(after.value_or(0));
  into.detailed = true;
}

}  // namespace

ArchiveError ArchiveSnapshot::open(const std::string& path, const QueryBound& bound) {
  // Twice at most: a file replaced while the read began is read again
  // from the file now there.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The identity is taken on both sides of the open because the path could name another file by
    // the time it is opened. Only when both agree is the read known to be of the file at the path.
    FileIdentity before, after;
    if (ArchiveError e = identity_of(path, before); e.failed()) return e;
    if (ArchiveError e = sums_.open(path, false, bound); e.failed()) return e;
    if (ArchiveError e = identity_of(path, after); e.failed()) return e;
    if (after.same_file(before)) return {};
  }
  return {"was replaced while it was read"};
}

ArchiveError ArchiveSnapshot::logs(std::vector<LogSummary>& found) {
  found.clear();
  // Before log_hours the logs table keeps no usual interval, before
  // held_by no log is held by another.
  const char* sql = sums_.version() >= schema_with_hours
                        ? "SELECT name, size, records, first_time, last_time, generation, problems, "
                          "usual_interval, held_by IS NOT NULL FROM logs ORDER BY name"
                    : sums_.version() >= schema_with_held_by
                        ? "SELECT name, size, records, first_time, last_time, generation, problems, "
                          "NULL, held_by IS NOT NULL FROM logs ORDER BY name"
                        : "SELECT name, size, records, first_time, last_time, generation, problems, "
                          "NULL, 0 FROM logs ORDER BY name";
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums_.connection(), sql, -1, &made, nullptr);
  // Made ahead of the check on the prepare's result, so the statement has its owner on every way
  // out, the early returns in the loop included.
  const Statement statement(made);
  if (prepared != SQLITE_OK) return sums_.failure(prepared);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    LogSummary log;
    std::optional<std::string> name = text_column(made, 0);
    // The comma clears the list before the error is returned, so a caller never gets part of the
    // logs along with a failure.
    if (!name) return found.clear(), ArchiveError{column_fault("a log's name", "is NULL")};
    log.name = std::move(*name);
    log.size = count_column(made, 1);
    log.records = count_column(made, 2);
    // Either end being NULL means no span, which is no fault. A span that is present but out of
    // range fails the whole call below.
    log.has_span = sqlite3_column_type(made, 3) != SQLITE_NULL && sqlite3_column_type(made, 4) != SQLITE_NULL;
    if (log.has_span) {
      // Times the pages' calendars can place: those a log can hold.
      const std::optional<std::int64_t> first = number_column(made, 3, 0, last_archived_time),
                                        last = number_column(made, 4, 0, last_archived_time);
      if (!first || !last)
        return found.clear(), ArchiveError{column_fault("a log's span", "is not a time it can hold")};
      log.first_time = *first;
      log.last_time = *last;
    }
    log.generation = text_or_empty(made, 5);
    log.problems = count_column(made, 6);
    // Unlike the span, a missing or out-of-range interval does not fail the read: it becomes 0.
    log.usual_interval = static_cast<std::uint32_t>(number_column(made, 7, 0, UINT32_MAX).value_or(0));
    log.held = sqlite3_column_int64(made, 8) != 0;
    found.push_back(std::move(log));
  }
  // The loop also ends on an error, and only SQLITE_DONE means that all rows were seen.
  if (step != SQLITE_DONE) {
    found.clear();
    return sums_.failure(step);
  }
  return {};
}

ArchiveError ArchiveSnapshot::problems(std::vector<ProblemSummary>& found) {
  found.clear();
  // From version 8 on, each problem's fields too (NULL before).
  const char* sql =
      sums_.version() >= schema_with_findings
          ? "SELECT l.name, p.offset, p.kind, p.message, p.detailed, p.length, p.body_size, p.left_over, "
            "p.to_end, p.record_time, p.previous_time, p.shared, p.next_time, p.has_previous, p.interval, "
            "p.before_time, p.after_time FROM problems p JOIN logs l ON l.log_id = p.log_id "
            "ORDER BY l.name, p.offset"
          : "SELECT l.name, p.offset, p.kind, p.message FROM problems p JOIN logs l "
            "ON l.log_id = p.log_id ORDER BY l.name, p.offset";
  sqlite3_stmt* made = nullptr;
  const int prepared = sqlite3_prepare_v2(sums_.connection(), sql, -1, &made, nullptr);
  const Statement statement(made);
  if (prepared != SQLITE_OK) return sums_.failure(prepared);
  // The column count tells which statement ran: 17 columns with the fields, 4 without. Reading
  // column 4 and up is only valid for the first.
  const bool with_fields = sqlite3_column_count(made) > 4;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    std::optional<std::string> log = text_column(made, 0);
    if (!log) return found.clear(), ArchiveError{column_fault("a log's name", "is NULL")};
    ProblemSummary problem;
    problem.log = std::move(*log);
    problem.offset = count_column(made, 1);
    problem.kind = text_or_empty(made, 2);
    problem.message = text_or_empty(made, 3);
    if (with_fields) read_problem_fields(made, problem);
    found.push_back(std::move(problem));
  }
  if (step != SQLITE_DONE) {
    found.clear();
    return sums_.failure(step);
  }
  return {};
}

ArchiveError ArchiveSnapshot::hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                                    const HourSink& visit) {
  return stretches(found, from, to, false, visit);
}

ArchiveError ArchiveSnapshot::quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                                       const HourSink& visit) {
  return stretches(found, from, to, true, visit);
}

// The binary search below relies on the order of ORDER BY name in logs() being that of
// std::string's <. Changing the sort there would make names go unfound here.
ArchiveError ArchiveSnapshot::stretches(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                                        bool quarters, const HourSink& visit) {
  if (ArchiveError e = logs(found); e.failed()) return e;
  // Each of the sums' logs by its place among `found` (both by name).
  std::vector<std::size_t> places;
  for (const SummedLog& log : sums_.logs()) {
    const auto at = std::lower_bound(found.begin(), found.end(), log.name,
                                     [](const LogSummary& l, const std::string& name) { return l.name < name; });
    // found.size() marks a log that has no entry in the list, and the check in `placed` drops its
    // parts.
    places.push_back(at != found.end() && at->name == log.name ? static_cast<std::size_t>(at - found.begin())
                                                               : found.size());
  }
  // A negative time cast straight to unsigned would become huge: -3600 would turn into
  // 18446744073709548016 and a range starting there would hold nothing. It is raised to 0 first.
  const auto clamp = [](std::int64_t t) { return static_cast<std::uint64_t>(std::max<std::int64_t>(t, 0)); };
  sums_.want_covered(true);  // for the peaks' claimed time
  const HourSink placed = [&](std::size_t log, std::int64_t start, const HourSums& part) {
    if (log < places.size() && places[log] < found.size()) visit(places[log], start, part);
  };
  return quarters ? sums_.quarters(clamp(from), clamp(to), placed) : sums_.hours(clamp(from), clamp(to), placed);
}

// Visits happen as the records are read, so when a later log fails, the caller has already been
// given those of the logs before it.
ArchiveError ArchiveSnapshot::records(
    std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
    const std::function<void(std::size_t log, LogTime time, const RecordBuffer& body)>& visit) {
  if (ArchiveError e = logs(found); e.failed()) return e;
  const auto clamp = [](std::int64_t t) { return static_cast<std::uint64_t>(std::max<std::int64_t>(t, 0)); };
  for (std::size_t i = 0; i < sums_.logs().size(); ++i) {
    const SummedLog& log = sums_.logs()[i];
    const auto at = std::lower_bound(found.begin(), found.end(), log.name,
                                     [](const LogSummary& l, const std::string& name) { return l.name < name; });
    if (at == found.end() || at->name != log.name) continue;
    // Only the logs whose span meets the range are asked.
    if (!at->has_span || at->last_time < from || at->first_time >= to) continue;
    const auto place = static_cast<std::size_t>(at - found.begin());
    if (ArchiveError e = sums_.records_in_time(
            i, clamp(from), clamp(to), [&](LogTime time, const RecordBuffer& body) { visit(place, time, body); });
        e.failed())
      return e;
  }
  return {};
}

ArchiveError ArchiveSnapshot::sum(const ArchiveSumQuery& query, ArchiveSumRows& rows) {
  // Emptied before the refusal below, so rows of an earlier sum don't outlast a failed call.
  rows = {};
  // The snapshot's sums count no early copy as a log of its own: its logs are those.
  if (query.keep_copies) return {"early copies are not summed here"};
  return sum_archive(sums_, query, rows);
}

}  // namespace airtally::store
