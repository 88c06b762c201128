// The import driver: logs walked into an open archive as the import rule
// says, one transaction each, and what each import did.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/log_check.h"
#include "log/log_reading.h"
#include "log/time_base.h"
#include "store/archive_db.h"
#include "store/import_plan.h"

namespace airtally::store {

// What importing one log did.
struct LogImport {
  LogChange change = LogChange::added;
  std::uint64_t records = 0;          // the log's records in the archive now
  std::uint64_t before = 0;           // and before
  WalkedLog walked;                   // how reading the log went
  ArchiveError error;                 // the archive could not be written
  std::string holder;                 // a copy or early copy: the stored log that holds its records
  std::vector<std::string> held;      // the stored early copies whose records it holds from now on
  std::vector<std::string> released;  // those it held before and holds no more
  // Replaced on reading it the other way (--resync or --no-resync): the
  // records it gained and dropped against the rows stored before.
  bool read_otherwise = false;
  bool resync = false;  // the reading it was replaced with
  std::uint64_t gained = 0, dropped = 0;
  // A followed log whose last record is still being written: imported as
  // far as that record's offset, where its bytes are waited for.
  std::optional<std::uint64_t> cut_at;
};

// One walk of a log into the archive (log_importer.cpp).
struct ImportedRows;

// Imports logs one at a time into an open archive, walking each as the
// import rule (import_plan.h) says: a log's change is one transaction; a
// log seen before gains only its new records, or has its rows replaced
// when its earlier bytes changed; a copy or early copy of another stored
// log is not added, or is held by it.
class LogImporter {
 public:
  LogImporter(ArchiveDb& db, bool resync, bool keep_copies);

  // Imports the log `name` in one transaction, `check` counting its
  // problems. With `wait_for_tail` (a log being followed), a record cut at
  // its end is not taken for damage while the log may still grow: the log
  // is imported as far as that record, which `cut_at` then says. With
  // `regular_only` (a file found in a followed folder), what the name
  // opens is read only when it is a regular file.
  LogImport import(const std::string& name, LogCheck& check, bool wait_for_tail = false, bool regular_only = false);

  // The logs this importer found to be copies or beginnings of a log that
  // it has replaced since: not added on the strength of rows that are gone,
  // they are to be imported again. Each is given once.
  std::vector<std::string> take_judged_again() { return std::exchange(judged_again_, {}); }

 private:
  // The steps of import(), each told where it is defined.
  LogImport import_whole_or_cut(const std::string& name, LogCheck& check, bool wait_for_tail);
  void judged(const std::string& name, const LogImport& done);
  LogImport import_upto(const std::string& name, LogCheck& check, std::optional<std::uint64_t> limit, bool find_cut);
  LogImport& undone(LogImport& result);
  ArchiveError delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted);
  ArchiveError& find_holder(std::int64_t log_id, const ImportedRows& rows, LogImport& result);
  ArchiveError& hold_early_copies(std::int64_t log_id, const ImportedRows& rows, LogImport& result);
  ArchiveError& told_holding(std::int64_t log_id, const std::vector<std::string>& before, LogImport& result);
  static LogGeneration generation(const ImportedRows& rows);
  ImportedRows walk_into(const std::string& name, std::int64_t log_id, const ImportWalk& walk,
                         std::optional<std::uint64_t> limit, LogCheck& check);
  LogImport& commit(LogImport& result, std::int64_t log_id, const ImportedRows& rows, const LogCheck& check);

  ArchiveDb& db_;
  bool resync_;
  bool keep_copies_;
  TimeBase time_base_;
  LogReading reading_;         // after time_base_, which gives its cutover
  bool hold_ = false;          // the log was stored the other way: its rows are held before any is deleted
  bool held_ = false;          // and are held
  bool regular_only_ = false;  // the log in hand is read only when it opens as a regular file
  // The logs found to be copies or beginnings, with the stored log that
  // holds their records; and those whose holder was replaced since.
  std::vector<std::pair<std::string, std::string>> held_as_copy_;
  std::vector<std::string> judged_again_;
  // What the walk in hand tells of the log for the findings across logs;
  // and the log of the import in hand, when it is a copy not added.
  std::unique_ptr<ArchiveFindings> order_;
  std::optional<CheckedLog> left_out_;
};

}  // namespace airtally::store
