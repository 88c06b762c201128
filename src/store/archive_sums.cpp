/*
 * Reads per-log hourly and quarter-hourly sums, single records and usual intervals from a SQLite
 * archive, inside one read transaction that open() begins and close() ends. The sums come from the
 * kept tables for the stretches a range holds whole, and from the records for the stretches its
 * bounds cut or where no table is kept. The sum reads meet in query(), which hands each row to the
 * caller's sink under the log's index in logs_. open() fills logs_ and places_, which decide the
 * logs that count, so it must succeed before anything else is asked. Held logs are read apart,
 * from their holder's rows.
 */
#include "store/archive_sums.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "analysis/record_interval.h"
#include "store/archive_columns.h"
#include "store/archive_connection.h"
#include "store/archive_schema.h"

namespace airtally::store {
namespace {

// The columns after log_id and the hour that both sources give: how many
// records, their first and last time, and each counter's sum.
std::string summed_columns(const char* records, const char* first, const char* last, bool summed) {
  // query() reads these columns by position: records at 2, first and last time at 3 and 4, the
  // counters from 5, and the covered seconds after them. A change of order here needs the same
  // change there.
  std::string sql = std::string(", ") + records + ", " + first + ", " + last;
  // A kept table's row is taken as it stands, while records are grouped and so need sum().
  for (std::string_view name : counter_names)
    sql += summed ? ", sum(" + std::string(name) + ")" : ", " + std::string(name);
  return sql;
}

// The records' hours (or stretches of `seconds`), per log, at or after ?1
// and before ?2, of the rows that `rows` picks; with `covered`, then the
// seconds their records cover, each record's next being the next row of
// its log that `rows` picks and its interval `interval`.
std::string records_sql(const std::string& rows, bool covered, const std::string& interval, std::int64_t seconds) {
  // The start is the time rounded down: with 3600 seconds, a record at 7265 falls in the stretch
  // at 7200. GROUP BY names this expression by its column number, 2.
  std::string sql = "SELECT log_id, unix_time - unix_time % " + std::to_string(seconds) +
                    summed_columns("count(*)", "min(unix_time)", "max(unix_time)", true);
  // Without covered time no record needs its next one, so the time range can filter the rows
  // directly.
  if (!covered)
    return sql + " FROM records WHERE unix_time >= ?1 AND unix_time < ?2 AND " + rows + " GROUP BY log_id, 2";
  // The window runs in the inner SELECT, before the time range is applied, so that the last record
  // before ?2 still sees a next one that lies at or after ?2. With the range inside, that record
  // would have no next and its cover would come out differently.
  return sql + ", sum(" + record_cover_sql("next", interval) +
         ") FROM (SELECT *, lead(unix_time) OVER (PARTITION BY log_id ORDER BY offset) AS next FROM records WHERE " +
         rows + ") AS r WHERE unix_time >= ?1 AND unix_time < ?2 GROUP BY log_id, 2";
}

// The usual interval of each row's log, for records_sql.
constexpr const char* each_logs_interval = "(SELECT usual_interval FROM logs WHERE logs.log_id = r.log_id)";

}  // namespace

ArchiveSums::~ArchiveSums() {
  close();
}

// Returns the object to its unopened state, so that open() can be called again. SQLite is out of
// autocommit exactly while a transaction is open, so ROLLBACK runs only when there is one to end.
// sqlite3_close refuses a connection that still has unfinalized statements, which is why the
// methods below finalize theirs before they return.
void ArchiveSums::close() {
  watch_.release();
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
  db_ = nullptr;
  logs_.clear();
  places_.clear();
  has_hours_ = false;
  has_intervals_ = false;
  has_quarters_ = false;
  version_ = 0;
}

ArchiveError ArchiveSums::failure(int code) const {
  return sqlite_failure(db_, code, archive_wait_ms, &watch_);
}

// A failure part way leaves the connection as it is; the next open() or the destructor closes it.
ArchiveError ArchiveSums::open(const std::string& path, bool keep_copies, const QueryBound& bound) {
  close();
  if (ArchiveError e = check_archive_path(path, ArchiveMode::reading); e.failed()) return e;
  if (ArchiveError e = open_connection(archive_file_name(path), ArchiveMode::reading, false, archive_wait_ms, db_);
      e.failed())
    return e;
  // Set before the first query, so that the bound holds for the reads of open() itself too.
  watch_.watch(db_, bound);
  // One read transaction for the logs and all their sums: an import that
  // commits meanwhile is not half seen.
  int code = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  // A plain BEGIN takes no snapshot yet: the first read after it does, and the snapshot then lasts
  // until close().
  if (code != SQLITE_OK) return failure(code);
  ArchiveMarks marks;
  if (ArchiveError e = read_marks(db_, false, marks); e.failed()) return e;
  std::int64_t hours = 0;
  if (ArchiveError e = query_number(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'log_hours'", hours);
      e.failed())
    return e;
  const std::int64_t version = marks.version;
  // The hourly table is looked up by its name, while the intervals and quarter hours are told from
  // the schema version.
  has_hours_ = hours != 0;
  has_intervals_ = version >= schema_with_intervals;
  has_quarters_ = version >= schema_with_quarters;
  version_ = version;
  // Before held_by no log is held by another; before log_hours no interval is known.
  const char* sql =
      version >= schema_with_hours     ? "SELECT log_id, name, held_by, size, usual_interval FROM logs ORDER BY name"
      : version >= schema_with_held_by ? "SELECT log_id, name, held_by, size, NULL FROM logs ORDER BY name"
                                       : "SELECT log_id, name, NULL, size, NULL FROM logs ORDER BY name";
  sqlite3_stmt* s = nullptr;
  if ((code = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr)) != SQLITE_OK) return failure(code);
  ArchiveError fault;
  while (!fault.failed() && (code = sqlite3_step(s)) == SQLITE_ROW) {
    std::optional<std::string> name = text_column(s, 1);
    if (!name) {
      fault = {column_fault("a log's name", "is NULL")};
      break;
    }
    // SQLite reads a NULL held_by as 0, so 0 stands for a log that no other holds. An interval
    // without a usable value becomes 0 too, which callers take as not known.
    SummedLog log{sqlite3_column_int64(s, 0), std::move(*name), sqlite3_column_int64(s, 2), count_column(s, 3),
                  static_cast<std::uint32_t>(number_column(s, 4, 0, UINT32_MAX).value_or(0))};
    // A held log left out here never gets a place, so the reads below pass it over.
    if (log.held_by == 0 || keep_copies) logs_.push_back(std::move(log));
  }
  sqlite3_finalize(s);
  // Looked at before the code, because a fault leaves the loop with the code still at SQLITE_ROW.
  if (fault.failed()) return fault;
  if (code != SQLITE_DONE) return failure(code);
  // logs_ stays in name order and places_ maps ids to it, sorted for binary search: ids 7 and 3 in
  // name order give (3, 1) and (7, 0).
  for (std::size_t i = 0; i < logs_.size(); ++i) places_.emplace_back(logs_[i].log_id, i);
  std::sort(places_.begin(), places_.end());
  return {};
}

// Runs one statement of sums and passes its rows on. A log_id of 0 with a place of logs_.size()
// means that each row names its own log; otherwise the rows carry the holder's id and belong to
// the held log at `place`. Rows reach the sink before a later step can fail, so after an error the
// caller's totals are partial.
ArchiveError ArchiveSums::query(const std::string& sql, std::uint64_t from, std::uint64_t to, std::int64_t log_id,
                                std::size_t place, std::int64_t seconds, const HourSink& sink) {
  sqlite3_stmt* s = nullptr;
  int code = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
  if (code != SQLITE_OK) return failure(code);
  sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(from));
  sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(to));
  // Only the statement of held_hours() has these parameters. ?5 is there only with covered time,
  // and stays unbound for a log without an interval, which SQLite reads as NULL.
  if (log_id != 0) {
    sqlite3_bind_int64(s, 3, log_id);
    sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(logs_[place].size));
    if (covered_ && logs_[place].usual_interval != 0) sqlite3_bind_int64(s, 5, logs_[place].usual_interval);
  }
  // One object serves every row, so a sink must copy what it wants to keep.
  HourSums sums;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    std::size_t at = place;
    if (at >= logs_.size()) {
      const std::int64_t id = sqlite3_column_int64(s, 0);
      // Index 0 is the smallest there is, so the search lands on the id's own entry if it has one.
      const auto found = std::lower_bound(places_.begin(), places_.end(), std::pair{id, std::size_t{0}});
      if (found == places_.end() || found->first != id) continue;  // a log not counted
      at = found->second;
    }
    // An hour's start and times within the archive's times: a crafted
    // hour past them would be placed where no zone's calendar reaches.
    const std::optional<std::int64_t> hour = number_column(s, 1, 0, last_archived_time),
                                      first = number_column(s, 3, 0, last_archived_time),
                                      last = number_column(s, 4, 0, last_archived_time);
    if (!hour || !first || !last) {
      sqlite3_finalize(s);
      return {column_fault("an hour's sums", "hold a time out of range")};
    }
    sums.records = count_column(s, 2);
    sums.first = static_cast<LogTime>(*first);
    sums.last = static_cast<LogTime>(*last);
    for (std::size_t i = 0; i < counter_count; ++i) sums.counters[i] = count_column(s, static_cast<int>(5 + i));
    // Cleared for each row, or a NULL cover would keep the value of the row before. Unset differs
    // from zero: the totals then take the records times the log's interval.
    sums.covered.reset();
    if (covered_ && sqlite3_column_type(s, static_cast<int>(5 + counter_count)) != SQLITE_NULL)
      sums.covered = count_column(s, static_cast<int>(5 + counter_count));
    // Starts worked out from records are multiples of `seconds` already; a kept row's start is
    // rounded down to one, so 3700 in an hourly table goes in at 3600.
    sink(at, *hour - *hour % seconds, sums);
  }
  sqlite3_finalize(s);
  return code == SQLITE_DONE ? ArchiveError{} : failure(code);
}

// Gives the held logs in logs_, which has them only when open() was told to keep copies. One held
// by log 3 with a size of 500 is summed from log 3's rows at offsets below 500, and passed on
// under its own place.
ArchiveError ArchiveSums::held_hours(std::uint64_t from, std::uint64_t to, std::int64_t seconds, const HourSink& sink) {
  // The size limits the rows that the window sees as well, so a copy's last record has no next one
  // even where its holder goes on.
  const std::string sql = records_sql("log_id = ?3 AND offset < ?4", covered_, "?5", seconds);
  for (std::size_t i = 0; i < logs_.size(); ++i)
    if (logs_[i].held_by != 0)
      if (ArchiveError e = query(sql, from, to, logs_[i].held_by, i, seconds, sink); e.failed()) return e;
  return {};
}

// Sums everything from the records. The condition "1" picks the rows of every log, and query()
// drops those of logs without a place; held logs have to follow on their own.
ArchiveError ArchiveSums::from_records(std::int64_t seconds, std::uint64_t from, std::uint64_t to,
                                       const HourSink& sink) {
  if (ArchiveError e =
          query(records_sql("1", covered_, each_logs_interval, seconds), from, to, 0, logs_.size(), seconds, sink);
      e.failed())
    return e;
  return held_hours(from, to, seconds, sink);
}

// Goes to the records even where the archive keeps hourly sums, unlike hours().
ArchiveError ArchiveSums::hours_from_records(std::uint64_t from, std::uint64_t to, const HourSink& sink) {
  return from_records(hour_table.seconds, from, to, sink);
}

ArchiveError ArchiveSums::quarters_from_records(std::uint64_t from, std::uint64_t to, const HourSink& sink) {
  return from_records(quarter_table.seconds, from, to, sink);
}

ArchiveError ArchiveSums::hours(std::uint64_t from, std::uint64_t to, const HourSink& sink) {
  return sums_in(hour_table, has_hours_, from, to, sink);
}

ArchiveError ArchiveSums::quarters(std::uint64_t from, std::uint64_t to, const HourSink& sink) {
  return sums_in(quarter_table, has_quarters_, from, to, sink);
}

// The reads share only their bounds, each taking its start and leaving out its end, so no record
// of a log is added twice. The sink gets the whole stretches first, then the cut one at the front
// and the one at the back, so it can't count on time order.
ArchiveError ArchiveSums::sums_in(const SumTable& table, bool kept, std::uint64_t from, std::uint64_t to,
                                  const HourSink& sink) {
  // The stretches the range holds whole: from the first that starts at or
  // after `from` to the last that ends by `to`.
  const auto seconds = static_cast<std::uint64_t>(table.seconds);
  // For hours, 3700 to 11000 gives 7200 and 10800: one whole hour, with 3700 to 7200 and 10800 to
  // 11000 left to the records. For 3700 to 3800 it gives 7200 and 3600, so no stretch is whole and
  // the records serve the entire range.
  const std::uint64_t whole_from = (from + seconds - 1) / seconds * seconds, whole_to = to / seconds * seconds;
  if (!kept || whole_from >= whole_to) return from_records(table.seconds, from, to, sink);
  const std::string whole = std::string("SELECT log_id, ") + table.start +
                            summed_columns("records", "first_time", "last_time", false) +
                            (covered_ ? ", covered" : "") + " FROM " + table.table + " WHERE " + table.start +
                            " >= ?1 AND " + table.start + " < ?2";
  if (ArchiveError e = query(whole, whole_from, whole_to, 0, logs_.size(), table.seconds, sink); e.failed()) return e;
  // The stretches that the bounds cut, from the records: for their covered
  // time, the rows of only the logs with records there are read in order.
  const std::string cut =
      records_sql("log_id IN (SELECT DISTINCT log_id FROM records WHERE unix_time >= ?1 AND unix_time < ?2)", covered_,
                  each_logs_interval, table.seconds);
  // The cut stretch is passed on at its full start, which lies before `from`: records from 3700 on
  // arrive as the hour at 3600.
  if (from < whole_from)
    if (ArchiveError e = query(cut, from, whole_from, 0, logs_.size(), table.seconds, sink); e.failed()) return e;
  if (whole_to < to)
    if (ArchiveError e = query(cut, whole_to, to, 0, logs_.size(), table.seconds, sink); e.failed()) return e;
  return held_hours(from, to, table.seconds, sink);
}

// Adds whole hours where neither a local midnight nor a change of offset falls inside them, and
// quarter hours elsewhere, so the sink gets stretches of both lengths. This suits only periods
// that begin at local midnights.
ArchiveError ArchiveSums::quarters_by_day(std::uint64_t from, std::uint64_t to, const std::vector<OffsetSpan>& spans,
                                          const HourSink& sink) {
  constexpr std::int64_t quarter = 900, hour = 3600, day = 86400;
  const auto whole_from = static_cast<std::int64_t>((from + quarter - 1) / quarter * quarter),
             whole_to = static_cast<std::int64_t>(to / quarter * quarter);
  // quarters() gives the same sums in smaller pieces, and has its own way out where no quarter
  // hours are kept.
  if (!has_hours_ || !has_quarters_ || whole_from >= whole_to) return quarters(from, to, sink);
  // Only the hours that hold the archive's records are asked: a zone's
  // offsets over its whole history are many.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> held;
  if (ArchiveError e = record_span(held); e.failed()) return e;
  if (!held) return {};
  // The span includes its last record, so the end is the start of the hour after it: records from
  // 3700 to 7300 give 3600 and 10800.
  const auto first = static_cast<std::int64_t>(held->first - held->first % hour),
             end = static_cast<std::int64_t>((held->second / hour + 1) * hour);
  const std::string columns =
      summed_columns("records", "first_time", "last_time", false) + (covered_ ? ", covered" : "");
  // The hours whole in one span of the zone's offsets that no local
  // midnight falls within (the seconds past midnight at their start at
  // most a day less an hour), `%1` their start: one condition per span, so
  // that each table is read once however many spans the range holds.
  const std::int64_t lo = std::max(whole_from, first), hi = std::min(whole_to, end);
  std::string uncut;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // A span lasts until the next one starts, and the last until `hi`. An hour must lie between
    // both ends, so one that a change of offset or a bound cuts fails the condition and its
    // quarter hours are taken.
    const std::int64_t a = std::max(lo, spans[i].start),
                       b = std::min(hi, i + 1 < spans.size() ? spans[i + 1].start : hi);
    if (a >= b) continue;
    // The added day keeps the sum from going negative for zones behind UTC. With an offset of
    // 19800, the hour at 64800 is 84600 seconds past local midnight, more than 82800, so midnight
    // cuts it; the hour at 61200 is at 81000 and goes in whole.
    uncut += std::string(uncut.empty() ? "(" : " OR (") + "%1 >= " + std::to_string(a) + " AND %1 + " +
             std::to_string(hour) + " <= " + std::to_string(b) + " AND (%1 + " + std::to_string(spans[i].offset + day) +
             ") % " + std::to_string(day) + " <= " + std::to_string(day - hour) + ")";
  }
  // A false condition keeps the SQL valid and leaves everything to the quarter hours.
  if (uncut.empty()) uncut = "0";
  // The search goes on after the inserted text, which may itself contain a percent sign.
  const auto with = [&](const std::string& start) {
    std::string sql = uncut;
    for (std::size_t at = sql.find("%1"); at != std::string::npos; at = sql.find("%1", at + start.size()))
      sql.replace(at, 2, start);
    return sql;
  };
  // A quarter hour is tested by the start of its hour, not its own, so that its four quarters are
  // refused exactly when the hour is taken. That keeps each stretch in one of the two reads.
  const std::string hours_sql = "SELECT log_id, hour_start" + columns +
                                " FROM log_hours WHERE hour_start >= ?1 AND hour_start < ?2 AND (" +
                                with("hour_start") + ")",
                    quarters_sql = "SELECT log_id, quarter_start" + columns +
                                   " FROM log_quarters WHERE quarter_start >= ?1 AND quarter_start < ?2 AND NOT (" +
                                   with("(quarter_start - quarter_start % 3600)") + ")";
  const auto lo_bound = static_cast<std::uint64_t>(lo), hi_bound = static_cast<std::uint64_t>(hi);
  // The records may all lie outside the whole quarter hours, which leaves nothing to ask of the
  // tables; the cut ends below are still read.
  if (lo < hi) {
    if (ArchiveError e = query(hours_sql, lo_bound, hi_bound, 0, logs_.size(), hour, sink); e.failed()) return e;
    if (ArchiveError e = query(quarters_sql, lo_bound, hi_bound, 0, logs_.size(), quarter, sink); e.failed()) return e;
  }
  // The quarter hours that the bounds cut, from the records, as quarters() reads them.
  const std::string cut =
      records_sql("log_id IN (SELECT DISTINCT log_id FROM records WHERE unix_time >= ?1 AND unix_time < ?2)", covered_,
                  each_logs_interval, quarter);
  // The cut ends are measured from whole_from and whole_to, not from `lo` and `hi`, which are
  // narrowed to the hours that hold records.
  if (from < static_cast<std::uint64_t>(whole_from))
    if (ArchiveError e = query(cut, from, static_cast<std::uint64_t>(whole_from), 0, logs_.size(), quarter, sink);
        e.failed())
      return e;
  if (static_cast<std::uint64_t>(whole_to) < to)
    if (ArchiveError e = query(cut, static_cast<std::uint64_t>(whole_to), to, 0, logs_.size(), quarter, sink);
        e.failed())
      return e;
  return held_hours(from, to, quarter, sink);
}

ArchiveError ArchiveSums::records(std::size_t place, std::uint64_t from, std::uint64_t to, const RecordSink& sink) {
  return log_records(place, from, to, false, sink);
}

ArchiveError ArchiveSums::records_in_time(std::size_t place, std::uint64_t from, std::uint64_t to,
                                          const RecordSink& sink) {
  return log_records(place, from, to, true, sink);
}

// The log's own order follows the offsets, and time order breaks ties by offset. INDEXED BY makes
// SQLite refuse the statement when that index is absent, so reading by time needs an archive that
// has it. `place` must be an index into logs_.
ArchiveError ArchiveSums::log_records(std::size_t place, std::uint64_t from, std::uint64_t to, bool by_time,
                                      const RecordSink& sink) {
  std::string sql = "SELECT unix_time";
  for (std::string_view name : counter_names) sql += ", " + std::string(name);
  // A held log's records are its holder's rows below its size.
  sql += by_time ? " FROM records INDEXED BY records_by_time" : " FROM records";
  sql += " WHERE log_id = ?1 AND offset < ?2 AND unix_time >= ?3 AND unix_time < ?4";
  sql += by_time ? " ORDER BY unix_time, offset" : " ORDER BY offset";
  sqlite3_stmt* s = nullptr;
  int code = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
  if (code != SQLITE_OK) return failure(code);
  const SummedLog& log = logs_[place];
  // A log that isn't held is read under its own id with no limit in effect on the offsets.
  sqlite3_bind_int64(s, 1, log.held_by != 0 ? log.held_by : log.log_id);
  sqlite3_bind_int64(s, 2, log.held_by != 0 ? static_cast<sqlite3_int64>(log.size) : INT64_MAX);
  sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(from));
  sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(to));
  CounterBlock block;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    for (std::size_t i = 0; i < counter_count; ++i) block.values[i] = counter_column(s, static_cast<int>(1 + i));
    // The query keeps only times within the archive's.
    sink(static_cast<LogTime>(sqlite3_column_int64(s, 0)), encode_counter_block(block));
  }
  sqlite3_finalize(s);
  return code == SQLITE_DONE ? ArchiveError{} : failure(code);
}

// Gives the first and last time, both included, over the records of all logs, even those left out
// of logs_. The span stays empty when there are no records, as min() over no rows is NULL.
ArchiveError ArchiveSums::record_span(std::optional<std::pair<std::uint64_t, std::uint64_t>>& span) {
  span.reset();
  // Each bound from the index of times, not a walk of the records.
  sqlite3_stmt* s = nullptr;
  int code = sqlite3_prepare_v2(
      db_, "SELECT (SELECT min(unix_time) FROM records), (SELECT max(unix_time) FROM records)", -1, &s, nullptr);
  if (code != SQLITE_OK) return failure(code);
  if ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const std::optional<std::int64_t> first = number_column(s, 0, 0, last_archived_time),
                                      last = number_column(s, 1, 0, last_archived_time);
    if (first && last && *first <= *last)
      span.emplace(static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*last));
    else if (sqlite3_column_type(s, 0) != SQLITE_NULL)
      span.emplace(0, static_cast<std::uint64_t>(last_archived_time));  // a time out of range: the whole clock
  }
  sqlite3_finalize(s);
  // The statement gives exactly one row and is stepped once, so success is SQLITE_ROW here, not
  // SQLITE_DONE.
  return code == SQLITE_ROW ? ArchiveError{} : failure(code);
}

// The interval is 0 after a failure, the same value that stands for not known.
ArchiveError ArchiveSums::run_interval(std::uint32_t& interval) {
  IntervalHistogram run;
  ArchiveError e = run_intervals(run);
  interval = e.failed() ? 0 : run.usual();
  return e;
}

// Adds up the kept counts of the logs that have a place, bucket by bucket, or measures the records
// where the archive keeps no intervals.
ArchiveError ArchiveSums::run_intervals(IntervalHistogram& run) {
  if (!has_intervals_) return run_intervals_from_records(run);
  run = IntervalHistogram{};
  sqlite3_stmt* s = nullptr;
  int code = sqlite3_prepare_v2(db_, "SELECT log_id, width, intervals, seconds FROM log_intervals", -1, &s, nullptr);
  if (code != SQLITE_OK) return failure(code);
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(s, 0);
    const auto found = std::lower_bound(places_.begin(), places_.end(), std::pair{id, std::size_t{0}});
    if (found == places_.end() || found->first != id) continue;  // a log not counted
    const std::int64_t width = number_column(s, 1, 0, UINT32_MAX).value_or(0);
    // The histogram takes a bucket's position in the ladder, not its width, so a width that
    // matches none has no position to be added at.
    const auto at =
        static_cast<std::size_t>(std::find(bucket_ladder.begin(), bucket_ladder.end(), width) - bucket_ladder.begin());
    if (at == bucket_ladder.size()) {
      sqlite3_finalize(s);
      return {column_fault("a log's intervals", "are counted at a width of no bucket")};
    }
    run.add_figures(at, count_column(s, 2), count_column(s, 3));
  }
  sqlite3_finalize(s);
  return code == SQLITE_DONE ? ArchiveError{} : failure(code);
}

ArchiveError ArchiveSums::run_intervals_from_records(IntervalHistogram& run) {
  run = IntervalHistogram{};
  for (std::size_t i = 0; i < logs_.size(); ++i) {
    // Both start afresh for each log, so no gap is measured from one log to the next, nor from 0
    // to a first record. Times 100, 110 and 130 note the pairs 100 to 110 and 110 to 130; a single
    // record notes nothing.
    bool any = false;
    LogTime previous = 0;
    if (ArchiveError e = records(i, 0, std::uint64_t{1} << 32,
                                 [&](LogTime time, const RecordBuffer&) {
                                   if (any) run.note(previous, time);
                                   previous = time;
                                   any = true;
                                 });
        e.failed())
      return e;
  }
  return {};
}

}  // namespace airtally::store
