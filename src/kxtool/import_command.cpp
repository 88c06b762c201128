// kxtool import: the logs into a SQLite archive that grows with them. Each
// log's change is one transaction; a log seen before gains only its new
// records, or has its rows replaced when its earlier bytes changed.
#include "kxtool/command.h"

#include "text/text_escape.h"

#if KXTOOL_IMPORT
#include <algorithm>
#include <ctime>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "kxtool/follow.h"
#include "log/log_file.h"
#include "render/copy_text.h"
#include "store/archive_db.h"
#include "text/output_path.h"
#endif

namespace airtally::kxtool {
namespace {

#if KXTOOL_IMPORT

using store::ArchiveDb;
using store::ArchiveError;
using store::ImportWalk;
using store::LogChange;
using store::StoredLog;
using store::WalkKind;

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

// One walk of a log into the archive: what it read, and the rows it added
// and deleted.
struct ImportedRows {
  WalkedLog walked;
  std::uint64_t added = 0;
  std::uint64_t deleted = 0;
  std::uint64_t clean = 0;         // the end of the usual records read back to back from the start
  std::uint64_t complete_end = 0;  // the end of the last complete record
  ArchiveError error;

  // Whether the bytes after the last complete record are fewer than a
  // whole record's: a record that a log still being written may complete.
  bool cut_at_end() const {
    const std::uint64_t tail = walked.content.size() - complete_end;
    return tail > 0 && tail < whole_record_size;
  }
};

// Imports logs one at a time into an open archive, walking each as the
// import rule (store/import_plan.h) says.
class LogImporter {
 public:
  LogImporter(ArchiveDb& db, bool resync, bool keep_copies)
      : db_(db), resync_(resync), keep_copies_(keep_copies), reading_{resync, time_base_.generation_cutover()} {}

  // Imports the log `name` in one transaction, `check` counting its
  // problems. With `wait_for_tail` (a log being followed), a record cut at
  // its end is not taken for damage while the log may still grow: the log
  // is imported as far as that record, which `cut_at` then says. With
  // `regular_only` (a file found in a followed folder), what the name
  // opens is read only when it is a regular file.
  LogImport import(const std::string& name, LogCheck& check, bool wait_for_tail = false, bool regular_only = false) {
    regular_only_ = regular_only;
    LogImport done = import_whole_or_cut(name, check, wait_for_tail);
    if (!done.error.failed() && done.walked.fault == LogFault::none) judged(name, done);
    return done;
  }

  // The logs this importer found to be copies or beginnings of a log that
  // it has replaced since: not added on the strength of rows that are gone,
  // they are to be imported again. Each is given once.
  std::vector<std::string> take_judged_again() { return std::exchange(judged_again_, {}); }

 private:
  LogImport import_whole_or_cut(const std::string& name, LogCheck& check, bool wait_for_tail) {
    if (!wait_for_tail) return import_upto(name, check, std::nullopt, false);
    LogImport whole = import_upto(name, check, std::nullopt, true);
    if (!whole.cut_at) return whole;
    LogImport upto = import_upto(name, check, whole.cut_at, false);
    upto.cut_at = whole.cut_at;
    return upto;
  }

  // Notes what the import of `name` decided on the strength of another
  // log's rows: a copy or a beginning is not added while its holder holds
  // its records, so a holder replaced sends the logs it held that way back
  // to be judged again.
  void judged(const std::string& name, const LogImport& done) {
    std::erase_if(held_as_copy_, [&](const auto& copy) { return copy.first == name; });
    if (done.change == LogChange::copy || done.change == LogChange::beginning)
      held_as_copy_.emplace_back(name, done.holder);
    if (done.change != LogChange::replaced) return;
    std::erase_if(held_as_copy_, [&](const auto& copy) {
      if (copy.second != name) return false;
      judged_again_.push_back(copy.first);
      return true;
    });
  }

  // The import of the log's first `limit` bytes (all of them when none);
  // with `find_cut`, none when a record is cut at its end, `cut_at` saying
  // where that record starts.
  LogImport import_upto(const std::string& name, LogCheck& check, std::optional<std::uint64_t> limit, bool find_cut) {
    LogImport result;
    if ((result.error = db_.begin()).failed()) return result;
    std::optional<StoredLog> stored;
    std::int64_t log_id = 0;
    if ((result.error = db_.find_log(name, stored)).failed()) return undone(result);
    bool released = false;                 // a held early copy given its own rows again
    std::vector<std::string> held_before;  // the early copies it held
    if (stored) {
      log_id = stored->log_id;
      if ((result.error = db_.held_logs(log_id, held_before)).failed()) return undone(result);
      result.before = result.records = stored->records;
      if (stored->held_by && keep_copies_) {
        if ((result.error = db_.release(log_id)).failed()) return undone(result);
        stored->held_by.reset();
        released = true;
      } else if (stored->held_by && (result.error = db_.log_name(*stored->held_by, result.holder)).failed()) {
        return undone(result);
      }
    } else if ((result.error = db_.add_log(name, log_id)).failed()) {
      return undone(result);
    }
    ImportWalk walk = store::first_walk(stored, reading_, can_read_again(name));
    // Stored the other way: its rows are held before the first is deleted,
    // to count what this reading changes.
    hold_ = stored && stored->resync != resync_;
    held_ = false;
    for (;;) {
      // Everything read again, in the same transaction.
      std::uint64_t deleted = 0;
      if (walk.kind == WalkKind::whole && (result.error = delete_records(log_id, 0, deleted)).failed())
        return undone(result);
      const ImportedRows rows = walk_into(name, log_id, walk, limit, check);
      result.walked = rows.walked;
      result.error = rows.error;
      if (rows.walked.fault != LogFault::none || rows.error.failed()) return undone(result);
      if (find_cut && rows.cut_at_end()) {
        result.cut_at = rows.complete_end;
        return undone(result);
      }
      const std::uint64_t kept = walk.kind == WalkKind::tail ? stored->records - rows.deleted + rows.added : rows.added;
      const auto judged = store::judge_walk(
          stored, reading_, walk,
          {rows.walked.content, rows.walked.content_at_mark, check.complete, kept, check.problem_count});
      if (const ImportWalk* next = std::get_if<ImportWalk>(&judged)) {
        walk = *next;
        continue;
      }
      result.change = std::get<LogChange>(judged);
      const bool held = stored && stored->held_by;
      if (result.change == LogChange::unchanged) {
        // Given again: a held early copy is still the beginning of its
        // holder; one released by --keep-copies is a log of its own now.
        if (held) result.change = LogChange::beginning;
        if (!released) return undone(result);
        result.change = LogChange::added;
        result.before = 0;
      }
      if (result.change == LogChange::replaced && held_) {
        if ((result.error = db_.row_changes(log_id, result.gained, result.dropped)).failed()) return undone(result);
        result.read_otherwise = true;
        result.resync = resync_;
      }
      // A held early copy that has changed is weighed as a new log.
      if (held) {
        result.change = LogChange::added;
        result.before = 0;
      }
      if (!keep_copies_ && result.change == LogChange::added && rows.walked.content.size() > 0) {
        if (find_holder(log_id, rows, result).failed()) return undone(result);
        if (result.change != LogChange::added) return undone(result);
        if (held && (result.error = db_.own_rows(log_id)).failed()) return undone(result);
      }
      if (!keep_copies_ && hold_early_copies(log_id, rows, result).failed()) return undone(result);
      if (told_holding(log_id, held_before, result).failed()) return undone(result);
      return commit(result, log_id, rows.walked, check);
    }
  }

  // The transaction undone: the log stays as it was.
  LogImport& undone(LogImport& result) {
    db_.rollback();
    return result;
  }

  // Deletes the log's rows from `offset` on, holding them all first when
  // the import holds them.
  ArchiveError delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted) {
    if (hold_ && !held_) {
      if (ArchiveError e = db_.hold_rows(log_id); e.failed()) return e;
      held_ = true;
    }
    return db_.delete_records(log_id, offset, deleted);
  }

  // The stored log, under another name, that holds the new log's records:
  // the same bytes (a copy), or rows of which its rows, read clean to its
  // end, are the first (the beginning). `result` says so when found.
  ArchiveError& find_holder(std::int64_t log_id, const ImportedRows& rows, LogImport& result) {
    const std::uint64_t size = rows.walked.content.size();
    std::optional<std::string> holder;
    result.error = db_.find_copy(log_id, size, rows.walked.content.hash(), resync_, holder);
    if (!result.error.failed() && holder) {
      result.change = LogChange::copy;
    } else if (!result.error.failed() && rows.clean == size) {
      result.error = db_.find_beginning_of(log_id, size, resync_, generation(rows), holder);
      if (!result.error.failed() && holder) result.change = LogChange::beginning;
    }
    if (holder) result.holder = *holder;
    return result.error;
  }

  // The stored early copies, under other names, whose records are the
  // first ones of the log `log_id`: held by it from now on, their rows
  // dropped, so that the archive holds each record once.
  ArchiveError& hold_early_copies(std::int64_t log_id, const ImportedRows& rows, LogImport& result) {
    std::vector<std::pair<std::int64_t, std::string>> early;
    if (rows.clean == 0 || (result.error = db_.find_beginnings(log_id, rows.walked.content.size(), rows.clean, resync_,
                                                               generation(rows), early))
                               .failed())
      return result.error;
    for (auto& [early_id, early_name] : early) {
      if ((result.error = db_.hold(early_id, log_id)).failed()) return result.error;
      result.held.push_back(std::move(early_name));
    }
    return result.error;
  }

  // What the line tells of the early copies the log holds: those it found
  // that it did not hold before the import (a holder whose rows are read
  // again releases them and may hold them again), and those it held and
  // holds no more. The early copies of those it found, held by it with
  // them, are not named again.
  ArchiveError& told_holding(std::int64_t log_id, const std::vector<std::string>& before, LogImport& result) {
    std::vector<std::string> now;
    if ((result.error = db_.held_logs(log_id, now)).failed()) return result.error;
    const auto in = [](const std::vector<std::string>& names, const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::erase_if(result.held, [&](const std::string& name) { return in(before, name); });
    for (const std::string& name : before)
      if (!in(now, name)) result.released.push_back(name);
    return result.error;
  }

  static LogGeneration generation(const ImportedRows& rows) {
    return rows.walked.generation.value_or(LogGeneration::current);
  }

  // Reads the log, adding the complete records that `walk` says; the
  // stored rows at and after its `from` are deleted before the first is
  // added.
  ImportedRows walk_into(const std::string& name, std::int64_t log_id, const ImportWalk& walk,
                         std::optional<std::uint64_t> limit, LogCheck& check) {
    ImportedRows rows;
    check = LogCheck{};
    check.counts_intervals = true;  // the problems stored word what skips lost
    db_.start_records(log_id);
    const std::uint64_t from = walk.from, old_end = walk.old_end;
    bool cleared = from >= old_end;  // nothing stored from there on
    store::CleanRun clean;
    rows.walked = walk_log(
        name, time_base_, WalkOptions{resync_, true, walk.mark, limit.value_or(WalkOptions::no_limit), regular_only_},
        check, [&](const WalkStep& step, const auto& log) {
          clean.add(step);
          if (step.outcome == ReadOutcome::complete) rows.complete_end = step.offset + step.size;
          if (step.outcome != ReadOutcome::complete || (step.offset < from && step.offset + step.size <= old_end))
            return true;
          if (!cleared) {
            if ((rows.error = delete_records(log_id, from, rows.deleted)).failed()) return false;
            cleared = true;
          }
          if (!db_.insert_record(step.offset, step.time, log.body())) [[unlikely]] {
            rows.error = db_.error();
            return false;
          }
          ++rows.added;
          return true;
        });
    rows.clean = clean.end();
    return rows;
  }

  // Commits the walk's rows with the log's row and problems, or undoes
  // them when the archive cannot be written.
  LogImport& commit(LogImport& result, std::int64_t log_id, const WalkedLog& walked, const LogCheck& check) {
    store::ArchiveLogRow row;
    row.size = walked.content.size();
    row.fingerprint = walked.content.hash();
    row.records = check.complete;
    row.has_span = check.has_span;
    row.first_time = check.first_time;
    row.last_time = check.last_time;
    row.generation = walked.generation.value_or(LogGeneration::current);
    row.problems = check.problem_count;
    row.resync = resync_;
    row.imported_at = static_cast<LogTime>(std::time(nullptr));
    row.cutover = reading_.cutover;
    row.usual_interval = check.usual_interval();
    if ((result.error = db_.update_log(log_id, row)).failed() ||
        (result.error = db_.replace_problems(log_id, check)).failed() || (result.error = db_.commit()).failed())
      return undone(result);
    result.records = check.complete;
    return result;
  }

  ArchiveDb& db_;
  bool resync_;
  bool keep_copies_;
  TimeBase time_base_;
  store::LogReading reading_;  // after time_base_, which gives its cutover
  bool hold_ = false;          // the log was stored the other way: its rows are held before any is deleted
  bool held_ = false;          // and are held
  bool regular_only_ = false;  // the log in hand is read only when it opens as a regular file
  // The logs found to be copies or beginnings, with the stored log that
  // holds their records; and those whose holder was replaced since.
  std::vector<std::pair<std::string, std::string>> held_as_copy_;
  std::vector<std::string> judged_again_;
};

// What reading a stored log the other way changed, against its rows
// before: "read with recovery: 838 records more, 3 junk records dropped,
// 10841 in all". The records the plain reading adds are junk to recovery,
// those it drops the ones recovery found.
std::string reading_change_text(const LogImport& log) {
  std::string text = log.resync ? "read with recovery: " : "read as airtally reads (--no-resync): ";
  if (log.gained > 0) text += plural(log.gained, "record", "records") + " more, ";
  if (log.dropped > 0)
    text += plural(log.dropped, log.resync ? "junk record" : "record", log.resync ? "junk records" : "records") +
            " dropped, ";
  if (log.gained == 0 && log.dropped == 0) text += "the same records, ";
  return text + std::to_string(log.records) + " in all";
}

// The line that says what the import did to a log.
std::string import_line(const std::string& name, const LogImport& log) {
  const std::string head = visible_text(name) + ": ";
  std::string held;
  for (const std::string& early : log.held) held += held_text(early);
  for (const std::string& early : log.released) held += released_text(early);
  switch (log.change) {
    case LogChange::added:
      return head + "added " + plural(log.records, "record", "records") + ", " + std::to_string(log.records) +
             " in all" + held + "\n";
    case LogChange::grown:
      return head + "added " + plural(log.records - log.before, "record", "records") + ", " +
             std::to_string(log.records) + " in all" + held + "\n";
    case LogChange::unchanged:
      return head + "unchanged, " + plural(log.records, "record", "records") + "\n";
    case LogChange::copy:
      return copy_text(name, log.holder, CopyKind::same, CopyOutcome::not_added) + "\n";
    case LogChange::beginning:
      return copy_text(name, log.holder, CopyKind::beginning, CopyOutcome::not_added) + "\n";
    case LogChange::replaced:
      if (log.read_otherwise) return head + "replaced, " + reading_change_text(log) + held + "\n";
      return head + "replaced, " + plural(log.records, "record", "records") + " (" + std::to_string(log.before) +
             " before)" + held + "\n";
  }
  return head + "\n";
}

// The archive could not be opened or written: status 4, with the reason.
void archive_failed(CommandResult& result, const std::string& path, const ArchiveError& error) {
  result.output_failed = true;
  result.output_file = path;
  result.output_reason = error.reason;
}

#endif

class ImportCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    declare_reading(command, resync_);
    command.add_flag("--keep-copies", keep_copies_, keep_copies_help);
    command.add_flag("--follow", follow_,
                     "after the import, import again what is added to the logs, and the new logs that appear in a "
                     "folder given as LOG, until SIGINT or SIGTERM");
    command.add_option("DB", db_, "the SQLite archive, made when missing")->required();
    command.add_option("LOG", logs_, "KX logs, imported in this order under their names as given; - is standard input")
        ->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }
  // Its lines say what each log became in the archive, which is its work.
  bool lines_only_tell() const override { return true; }

  // Imports every log in order, one transaction each; a log that cannot be
  // read is noted and left as it was, and the next one imported. Stops
  // when the archive cannot be written.
  CommandResult run([[maybe_unused]] TextBuffer& out) override {
    CommandResult result;
#if KXTOOL_IMPORT
    if (names_standard_input(db_) || names_standard_output(db_)) {
      result.usage_error = "the archive must be a file: standard input or output ('-') cannot hold it";
      return result;
    }
    ArchiveDb db;
    if (const ArchiveError error = db.open(db_); error.failed()) {
      db.abandon();
      archive_failed(result, db_, error);
      return result;
    }
    if (const std::optional<std::int64_t> hours = db.hours_filled())
      result.note = "import: " + visible_text(db_) + ": hourly sums added to an archive made before them (" +
                    plural(static_cast<std::uint64_t>(*hours), "hour", "hours") + ")";
    LogImporter importer(db, resync_, keep_copies_);
    if (follow_) {
      follow(db, importer, out, result);
      return result;
    }
    LogImport log;  // the log being imported
    const auto per_log = PerLog<>{}
                             .reading([&](const std::string& name, LogCheck& check) {
                               log = importer.import(name, check);
                               return log.walked;
                             })
                             .after([&](const std::string& name, const WalkedLog& walked, const LogCheck&) {
                               // A log that cannot be read is left as it was, and the next one imported.
                               if (walked.fault != LogFault::none) return AfterLog::next;
                               if (log.error.failed()) {
                                 // A first import that failed leaves no archive.
                                 db.abandon();
                                 archive_failed(result, db_, log.error);
                                 return AfterLog::stop;
                               }
                               out.append(import_line(name, log));
                               return AfterLog::next;
                             });
    read_logs(logs_, {.resync = resync_}, result, per_log);
    // The copies whose holder the run replaced after they were judged; at
    // most once more, as a log judged again is new to the archive and so
    // replaces nothing.
    if (!result.output_failed)
      if (const std::vector<std::string> again = importer.take_judged_again(); !again.empty())
        read_logs(again, {.resync = resync_}, result, per_log.without_damage());
#else
    result.usage_error = "this kxtool was built without SQLite and has no import (the Linux builds have it)";
#endif
    return result;
  }

 private:
#if KXTOOL_IMPORT
  // A log that --follow keeps importing: what was at its path when it was
  // last imported, whether a record was cut at its end then, and how many
  // problems were told of it.
  struct Followed {
    std::string name;
    bool in_folder = false;  // found in a folder given: only a regular file there, a KX log, is imported
    FileState seen;
    bool cut = false;
    std::uint64_t problems_told = 0;
  };

  // Imports `log` as --follow does, telling its line when it changed (any
  // change on the first round, as the import without --follow tells) and
  // its failure or new damage on standard error. False when the archive
  // cannot be written.
  bool follow_import(ArchiveDb& db, LogImporter& importer, Followed& log, bool first, bool wait_for_tail,
                     TextBuffer& out, CommandResult& result) {
    const auto check = std::make_unique<LogCheck>();
    const LogImport done = importer.import(log.name, *check, wait_for_tail, log.in_folder);
    if (done.error.failed()) {
      db.abandon();
      archive_failed(result, db_, done.error);
      return false;
    }
    // A file in a folder that is no KX log (a note, the archive itself) is
    // not followed.
    if (log.in_folder && done.walked.fault == LogFault::not_a_log) return true;
    log.cut = done.cut_at.has_value();
    if (done.walked.fault == LogFault::none && (first || done.change != LogChange::unchanged))
      out.append(import_line(log.name, done));
    CommandResult told;
    note_log(told, log.name, done.walked, *check, resync_, check->problem_count != log.problems_told);
    if (done.walked.fault == LogFault::none) log.problems_told = check->problem_count;
    if (!told.log_troubles.empty()) tell(told);
    return true;
  }

  // Whether `state` is the archive's file or one that SQLite keeps beside it.
  bool is_archive_file(const FileState& state) const {
    for (const char* end : {"", "-wal", "-shm", "-journal"}) {
      const FileState archive = file_state(db_ + end, true);
      if (archive.found && archive.device == state.device && archive.inode == state.inode) return true;
    }
    return false;
  }

  // --follow: imports the logs, then again each log whose file changed,
  // and the new regular files in the folders given, one transaction each
  // as ever; a record cut at a log's end waits for its bytes. On SIGINT or
  // SIGTERM, once the log in hand is imported, the logs whose last record
  // was cut are imported as the import without --follow does, and the
  // follow ends. Every log is looked at after each wait: inotify makes the
  // wait short, the look makes it sure.
  void follow(ArchiveDb& db, LogImporter& importer, TextBuffer& out, CommandResult& result) {
    StopSignals stop;
    ChangeWatch watch(stop);
    std::vector<std::string> folders;
    std::vector<Followed> logs;
    std::set<std::string> known;  // the logs' names, for the new ones in the folders
    for (const std::string& name : logs_) {
      watch.watch(name);
      if (look_at_path(name, true).kind == PathKind::directory)
        folders.push_back(name);
      else if (known.insert(name).second)
        logs.push_back({name, false, {}, false, 0});
    }
    bool again = false;  // a log is to be imported again without waiting for a change
    for (bool first = true; !stop.requested(); first = false) {
      for (const std::string& folder : folders)
        for (std::string& name : folder_files(folder))
          if (known.insert(name).second) logs.push_back({std::move(name), true, {}, false, 0});
      for (Followed& log : logs) {
        if (stop.requested()) break;
        const FileState now = file_state(log.name, !log.in_folder);
        if (!first && now == log.seen) continue;
        log.seen = now;
        // A log gone is left in the archive as it was; a folder's file
        // that is no longer regular, or is the archive's own, is not read.
        if (log.in_folder && (!now.regular || is_archive_file(now))) continue;
        if (!first && !now.found) continue;
        if (!follow_import(db, importer, log, first, true, out, result)) return;
        // A copy whose holder this import replaced is imported again, in
        // this round when it comes later, else at once in the next.
        for (const std::string& name : importer.take_judged_again())
          for (Followed& copy : logs)
            if (copy.name == name) {
              copy.seen = FileState{};
              again = true;
            }
      }
      out.flush();
      if (!std::exchange(again, false)) watch.wait();
    }
    for (Followed& log : logs)
      if (log.cut && !follow_import(db, importer, log, false, false, out, result)) return;
    result.note = std::string("stopped following on ") + stop.signal_name() + ": every batch imported is kept";
  }
#endif

  bool follow_ = false;
  bool resync_ = true;
  bool keep_copies_ = false;
  std::string db_;
  std::vector<std::string> logs_;
};

// The command, added to kxtool's list.
const CommandRegistrar registrar({40, "import", "Add the logs' records to a SQLite archive that grows with them",
                                  "a typed SQLite archive of the records", nullptr, nullptr,
                                  [] { return std::unique_ptr<Command>(std::make_unique<ImportCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
