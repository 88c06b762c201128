// A kxtool archive opened for import: the database file checked before
// anything in it changes, its settings, and the prepared statements that
// an import writes with. Failures are values with the reason in words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/archive_findings.h"
#include "analysis/counter_sums.h"
#include "analysis/log_check.h"
#include "analysis/record_cover.h"
#include "analysis/record_interval.h"
#include "log/generation.h"
#include "log/log_record.h"
#include "store/archive_connection.h"
#include "store/import_plan.h"

struct sqlite3;
struct sqlite3_stmt;

namespace airtally::store {

// The values an import writes to a log's row in the archive's logs table.
struct ArchiveLogRow {
  std::uint64_t size = 0;         // bytes read
  std::uint64_t fingerprint = 0;  // of the bytes read
  std::uint64_t records = 0;
  bool has_span = false;  // first_time and last_time are known
  LogTime first_time = 0;
  LogTime last_time = 0;
  LogGeneration generation = LogGeneration::current;
  std::uint64_t problems = 0;
  bool resync = false;
  LogTime imported_at = 0;
  LogTime cutover = 0;               // the generation cutover that decided `generation`
  std::uint32_t usual_interval = 0;  // the usual seconds between its records; 0 when not known
  // The intervals between its records in offset order, per ladder width.
  IntervalHistogram::Figures intervals;
  // The log as check weighs it among the logs: the span of its records in
  // order (has_span, earliest, latest), its rhythm at both ends and the
  // seconds its clock was set back.
  CheckedLog order;
};

// One connection to an archive. Every change is made inside begin() and
// commit() (or rollback()): a log's change is one transaction.
class ArchiveDb {
 public:
  ArchiveDb() = default;
  ArchiveDb(const ArchiveDb&) = delete;
  ArchiveDb& operator=(const ArchiveDb&) = delete;
  ~ArchiveDb();

  // Opens the archive at `path`, making it when nothing is there. Refuses,
  // before changing anything in it or beside it, a folder, a device, a
  // FIFO, a file that no one may write (whoever runs kxtool), a file that
  // is not SQLite, another program's SQLite database and a kxtool archive
  // of a later schema; an archive of an earlier schema is brought up to
  // date.
  ArchiveError open(const std::string& path);

  // After a failed import into the archive that open() made: removes it
  // and SQLite's files beside it while it holds no log, unless another
  // connection has it open. An archive that was there before is kept.
  void abandon();

  // Starts a transaction that holds the archive's write lock, waiting
  // for another import to let it go.
  ArchiveError begin();
  ArchiveError commit();
  // Undoes the transaction, if one is open.
  void rollback();

  // The log stored under `name`, if any.
  ArchiveError find_log(std::string_view name, std::optional<StoredLog>& found);
  // The name of the first log stored, other than `log_id`, with these
  // bytes read the same way (a log of which the log `log_id` is a copy).
  ArchiveError find_copy(std::int64_t log_id, std::uint64_t size, std::uint64_t fingerprint, bool resync,
                         std::optional<std::string>& holder);
  // The name of the log `log_id`.
  ArchiveError log_name(std::int64_t log_id, std::string& name);
  // The name of the first log stored under another name, read the same way
  // (`resync`, `generation`), that holds its own rows, is longer than
  // `size` and whose rows below `size` are those of the log `log_id`: the
  // log of which `log_id`, read clean to its end at `size`, is the
  // beginning.
  ArchiveError find_beginning_of(std::int64_t log_id, std::uint64_t size, bool resync, LogGeneration generation,
                                 std::optional<std::string>& holder);
  // The logs stored under other names, read the same way, that hold their
  // own rows, are shorter than `size`, end within the `clean` bytes that
  // the log `log_id` reads clean from its start, and whose rows, one in
  // every 70 bytes to their end, are the rows of `log_id` below their size:
  // the early copies of which `log_id` holds the records. By log_id.
  ArchiveError find_beginnings(std::int64_t log_id, std::uint64_t size, std::uint64_t clean, bool resync,
                               LogGeneration generation, std::vector<std::pair<std::int64_t, std::string>>& found);
  // The early copy `early` held by `holder`: its rows dropped (the same
  // rows are the holder's), and the logs it held held by `holder`.
  ArchiveError hold(std::int64_t early, std::int64_t holder);
  // The names of the logs that `log_id` holds, by log_id.
  ArchiveError held_logs(std::int64_t log_id, std::vector<std::string>& names);
  // The held log `log_id` given its rows again, from those of its holder,
  // and held by none.
  ArchiveError release(std::int64_t log_id);
  // The held log `log_id`, read again whole, holds its own rows.
  ArchiveError own_rows(std::int64_t log_id);
  // A new row for the log `name`, filled in by update_log.
  ArchiveError add_log(std::string_view name, std::int64_t& log_id);
  ArchiveError update_log(std::int64_t log_id, const ArchiveLogRow& row);
  // Deletes the log's records at `offset` and after; `deleted` gets how many.
  // The early copies it holds that end after `offset` are released first,
  // so that no record is lost with the holder's rows: the longest of them
  // gets its rows back from the holder's and holds the others.
  ArchiveError delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted);
  // The log's problems replaced by those `check` lists.
  ArchiveError replace_problems(std::int64_t log_id, const LogCheck& check);
  // The log `log` (its name, figures and content), which the import did
  // not add as `holder` holds its records (the same bytes, or with
  // `beginning` its first ones), kept in left_out with its `problems`, in
  // a transaction of its own.
  ArchiveError leave_out(const CheckedLog& log, std::string_view holder, bool beginning, std::uint64_t problems);
  // The log `name` is no copy left out (it was added).
  ArchiveError forget_left_out(std::string_view name);

  // Holds a copy of the log's rows as they are (in a table of this
  // connection's own), for row_changes to count what a walk under the
  // other reading changed.
  ArchiveError hold_rows(std::int64_t log_id);
  // Of the log's rows now, those that are not among the rows held
  // (`gained`), and of those held, those that are not among them now
  // (`dropped`): rows alike in offset, time and every counter are the same
  // record. Lets the rows held go.
  ArchiveError row_changes(std::int64_t log_id, std::uint64_t& gained, std::uint64_t& dropped);

  // Sets the log that insert_record adds to, after its stored rows (if
  // any) in offset order. `running` is the check of the walk that adds
  // them: the hours' covered seconds are counted at its usual interval so
  // far, and counted again at commit from the rows when the log's usual
  // interval turns out another.
  void start_records(std::int64_t log_id, const LogCheck* running = nullptr);
  // Adds one complete record, and adds it to its hour in log_hours and its
  // quarter hour in log_quarters (the sums and covered seconds of each are
  // run up here and written once the records leave it); false on failure,
  // which error() then says.
  // Nothing is allocated per record.
  bool insert_record(std::uint64_t offset, LogTime time, const RecordBuffer& body);
  const ArchiveError& error() const { return error_; }

  // The hours that open() filled log_hours with, when it brought an
  // archive made before them up to date; nothing otherwise.
  std::optional<std::int64_t> hours_filled() const { return hours_filled_; }

 private:
  // The error of the last call that returned `code`.
  ArchiveError failure(int code);
  // Runs statements that return no rows.
  ArchiveError execute(const char* sql);
  // Steps a prepared statement that returns no row, ready to run again.
  ArchiveError run(sqlite3_stmt* statement);
  // Prepares `sql` into `statement`.
  ArchiveError prepare(const char* sql, Statement& statement);
  // The kind of database opened, by its schema, id and version: `empty`,
  // or a kxtool archive of schema `version` (this one's or earlier).
  ArchiveError probe(bool& empty, std::int64_t& version);
  // Opens `uri` read-only and probes it, changing nothing.
  ArchiveError look(const std::string& uri, bool& empty);
  // Whether the database at `path` is empty or a kxtool archive, found
  // without changing it or the files beside it.
  static ArchiveError inspect(const std::string& path);
  // Brings an archive of an earlier schema up to date, unless another
  // import has.
  ArchiveError upgrade();
  // Makes the schema in an empty database, unless another import has.
  ArchiveError initialize();
  // The checks and settings of open(), which may be tried again.
  ArchiveError set_up();
  ArchiveError prepare_statements();
  // The one number that `sql` gives.
  ArchiveError number(const char* sql, std::int64_t& value);
  // Runs `sql` with the log's id bound to ?1; `value` gets the one number
  // it gives, when asked for.
  ArchiveError run_for_log(const char* sql, std::int64_t log_id, std::int64_t* value = nullptr);

  // Writes the hour and the quarter hour that insert_record runs up, if any.
  ArchiveError flush_hour();
  // The log's hours in log_hours and log_quarters made again from its rows.
  ArchiveError refill_hours(std::int64_t log_id);
  // Gives every log of an archive made before log_intervals its intervals'
  // figures, and with `usual` (one made before usual_interval) its usual
  // interval, from its rows in offset order (a held log's from its
  // holder's rows below its size).
  ArchiveError fill_intervals(bool usual);
  // The log's figures in log_intervals replaced by `figures`, with the
  // statements that delete a log's (?1) and add one width's (?1 to ?4).
  ArchiveError write_intervals(sqlite3_stmt* drop, sqlite3_stmt* add, std::int64_t log_id,
                               const IntervalHistogram::Figures& figures);

  sqlite3* db_ = nullptr;
  std::string path_;
  bool made_ = false;  // open() made the file
  ArchiveError error_;
  bool busy_ = false;  // the last failure was another connection's lock
  bool read_ = false;  // probe() read the schema, id and version
  std::optional<std::int64_t> hours_filled_;
  // A stretch of the records that insert_record adds (an hour, or a
  // quarter hour), summed until a record of another comes: its start, its
  // sums and its records by their time to the next.
  struct RunningSums {
    std::int64_t start = 0;
    LogSums sums;
    CoverTally cover;
  };
  std::int64_t hour_log_ = 0;
  RunningSums hour_, quarter_;
  // Writes `run` with the statement `add` (of its table), if it holds a record.
  ArchiveError flush(RunningSums& run, sqlite3_stmt* add);
  // Whether the rows of one log (?1) below an offset (?3) are those of
  // another (?2): the same offsets, times and counters, as many.
  ArchiveError same_rows(std::int64_t log_id, std::int64_t other, std::uint64_t end, bool& same);

  Statement find_log_, find_copy_, add_log_, update_log_, delete_records_, delete_problems_, insert_problem_,
      insert_record_, log_name_, beginning_of_, beginnings_, same_rows_, repoint_, drop_rows_, set_holder_,
      longest_held_, repoint_held_, restore_log_, held_logs_, add_hour_, drop_hours_, drop_hours_from_, refill_hours_,
      drop_intervals_, add_interval_, cover_hours_, leave_out_, forget_left_out_, add_quarter_, drop_quarters_,
      drop_quarters_from_, refill_quarters_, cover_quarters_;
  // The logs whose hours' covered seconds are worked out again at commit:
  // their rows, hours or interval changed.
  std::vector<std::int64_t> uncovered_;
  ArchiveError cover_hours();
  void uncover(std::int64_t log_id);

  // The covered seconds of the log that insert_record adds to, tallied
  // as its records come: each record covers the time to the next one, so
  // a record's share is noted when the next comes, and the log's last one
  // covers the whole interval. The stored record before the first added
  // (a grown log's old last one) gives back what it covered past its
  // time to the first, at commit.
  struct CoverRun {
    std::int64_t log_id = 0;
    const LogCheck* running = nullptr;   // the walk's check, for the usual interval so far
    std::optional<std::uint32_t> usual;  // the log's usual interval, once update_log knows it
    bool first = true;                   // no record added yet: the stored one before is looked up
    bool has_last = false;               // a record was added, at `last`, its next not yet come
    LogTime last = 0;
    std::optional<std::pair<LogTime, std::uint32_t>> tail;  // the stored last record's time and time to the next
    std::optional<std::uint32_t> counted;                   // the interval the hours written were counted at
    bool again = false;                                     // the hours are counted again from the rows at commit
  };
  CoverRun cover_;
  std::int64_t fresh_log_ = 0;  // a log that had no rows before this transaction
  Statement stored_before_, usual_of_, cover_tail_, uncover_last_, cover_open_hours_, cover_quarter_tail_,
      uncover_last_quarter_, cover_open_quarters_;
  // The tally of the log `log_id`'s covered seconds begun, none added yet.
  void start_cover(std::int64_t log_id, const LogCheck* running);
  // The interval the hour being written is counted at (0: none known).
  std::uint32_t cover_interval() const;
  // The covered seconds of the log's hours made whole at commit: its
  // stored last record's share given back, or every hour counted again.
  ArchiveError settle_cover();
  // Looks up the stored record before the one at `offset` and `time`.
  ArchiveError note_stored_before(std::uint64_t offset, LogTime time);
};

}  // namespace airtally::store
