// kxtool import: the logs into a SQLite archive that grows with them. Each
// log's change is one transaction; a log seen before gains only its new
// records, or has its rows replaced when its earlier bytes changed.
#include "kxtool/command.h"

#include "text/text_escape.h"

#if KXTOOL_IMPORT
#include <ctime>

#include "store/archive_db.h"
#endif

namespace airtally::kxtool {
namespace {

#if KXTOOL_IMPORT

using store::ArchiveDb;
using store::ArchiveError;
using store::StoredLog;

// How a log's rows changed.
enum class Change { added, grown, unchanged, replaced };

// What importing one log did.
struct LogImport {
  Change change = Change::added;
  std::uint64_t records = 0;  // the log's records in the archive now
  std::uint64_t before = 0;   // and before
  WalkedLog outcome;         // how reading the log went
  ArchiveError error;         // the archive could not be written
};

// With --resync, a grown log's records from this many bytes before its old
// end are read again: the resync walk decides on a record by the few
// hundred bytes after it, which the old end may have cut short.
constexpr std::uint64_t resync_margin = 4096;

// One walk of a log into the archive: what it read, and the rows it added
// and deleted.
struct Walked {
  WalkedLog outcome;
  std::uint64_t added = 0;
  std::uint64_t deleted = 0;
  ArchiveError error;
};

// Imports logs one at a time into an open archive.
class LogImporter {
 public:
  LogImporter(ArchiveDb& db, bool resync) : db_(db), resync_(resync) {}

  // Imports the log `name` in one transaction, `check` counting its
  // problems.
  LogImport import(const std::string& name, LogCheck& check) {
    LogImport result;
    if ((result.error = db_.begin()).failed()) return result;
    std::optional<StoredLog> stored;
    std::int64_t log_id = 0;
    if ((result.error = db_.find_log(name, stored)).failed()) return undone(result);
    if (!stored) {
      if ((result.error = db_.add_log(name, log_id)).failed()) return undone(result);
      return finish(result, log_id, walk(name, log_id, std::nullopt, 0, 0, check), Change::added, check);
    }
    log_id = stored->log_id;
    result.before = result.records = stored->records;
    const bool same_reading = stored->resync == resync_;
    if (same_reading && can_read_again(name)) {
      // A file can be read again: first read only what follows the part
      // stored, in the hope that the log grew or stayed as it was.
      const std::uint64_t old_end = stored->size;
      const std::uint64_t from = resync_ ? (old_end > resync_margin ? old_end - resync_margin : 0) : old_end;
      Walked tail = walk(name, log_id, old_end, from, old_end, check);
      if (tail.outcome.fault != LogFault::none || tail.error.failed()) return finish(result, log_id, tail, Change::grown, check);
      if (same_content(tail.outcome, *stored)) {
        result.change = Change::unchanged;
        return undone(result);
      }
      if (grown(tail.outcome, *stored) && stored->records - tail.deleted + tail.added == check.complete)
        return finish(result, log_id, tail, Change::grown, check);
    }
    // Everything read again, in the same transaction.
    std::uint64_t deleted = 0;
    if ((result.error = db_.delete_records(log_id, 0, deleted)).failed()) return undone(result);
    Walked whole = walk(name, log_id, stored->size, 0, 0, check);
    if (same_reading && whole.outcome.fault == LogFault::none && !whole.error.failed() &&
        same_content(whole.outcome, *stored)) {
      result.change = Change::unchanged;
      return undone(result);
    }
    return finish(result, log_id, whole,
                  same_reading && grown(whole.outcome, *stored) ? Change::grown : Change::replaced, check);
  }

 private:
  static bool same_content(const WalkedLog& outcome, const StoredLog& stored) {
    return outcome.content.size() == stored.size && outcome.content.hash() == stored.fingerprint;
  }
  // More bytes than were stored, the stored ones unchanged.
  static bool grown(const WalkedLog& outcome, const StoredLog& stored) {
    return outcome.content.size() > stored.size && outcome.content_at_mark &&
           outcome.content_at_mark->hash() == stored.fingerprint;
  }

  // The transaction undone: the log stays as it was.
  LogImport& undone(LogImport& result) {
    db_.rollback();
    return result;
  }

  // Reads the log, adding each complete record that starts at or after
  // `from` or ends after `old_end` (so every one when both are 0); the
  // stored rows at and after `from` are deleted before the first is added.
  // `mark` asks for the fingerprint of the log's first bytes.
  Walked walk(const std::string& name, std::int64_t log_id, std::optional<std::uint64_t> mark, std::uint64_t from,
              std::uint64_t old_end, LogCheck& check) {
    Walked walked;
    check = LogCheck{};
    db_.start_records(log_id);
    bool cleared = from >= old_end;  // nothing stored from there on
    walked.outcome = walk_log(
        name, time_base_, WalkOptions{resync_, true, mark}, check,
        [&](const WalkStep& step, const auto& log) {
          if (step.outcome != ReadOutcome::complete || (step.offset < from && step.offset + step.size <= old_end))
            return true;
          if (!cleared) {
            if ((walked.error = db_.delete_records(log_id, from, walked.deleted)).failed()) return false;
            cleared = true;
          }
          if (!db_.insert_record(step.offset, step.time, log.body())) [[unlikely]] {
            walked.error = db_.error();
            return false;
          }
          ++walked.added;
          return true;
        });
    return walked;
  }

  // Ends the transaction of a walk: committed with the log's summary and
  // problems, or undone when the log or the archive failed.
  LogImport& finish(LogImport& result, std::int64_t log_id, const Walked& walked, Change change,
                    const LogCheck& check) {
    result.outcome = walked.outcome;
    result.error = walked.error;
    if (walked.outcome.fault != LogFault::none || result.error.failed()) return undone(result);
    store::ArchiveLogRow row;
    row.size = walked.outcome.content.size();
    row.fingerprint = walked.outcome.content.hash();
    row.records = check.complete;
    row.has_span = check.has_span;
    row.first_time = check.first_time;
    row.last_time = check.last_time;
    row.generation = walked.outcome.generation.value_or(LogGeneration::current);
    row.problems = check.problem_count;
    row.resync = resync_;
    row.imported_at = static_cast<LogTime>(std::time(nullptr));
    if ((result.error = db_.update_log(log_id, row)).failed() ||
        (result.error = db_.replace_problems(log_id, check)).failed() || (result.error = db_.commit()).failed())
      return undone(result);
    result.change = change;
    result.records = check.complete;
    return result;
  }

  ArchiveDb& db_;
  bool resync_;
  TimeBase time_base_;
};

// "1 record", "2 records".
std::string records(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

// The line that says what the import did to a log.
std::string import_line(const std::string& name, const LogImport& log) {
  const std::string head = visible_text(name) + ": ";
  switch (log.change) {
    case Change::added:
      return head + "added " + records(log.records) + ", " + std::to_string(log.records) + " in all\n";
    case Change::grown:
      return head + "added " + records(log.records - log.before) + ", " + std::to_string(log.records) + " in all\n";
    case Change::unchanged:
      return head + "unchanged, " + records(log.records) + "\n";
    case Change::replaced:
      return head + "replaced, " + records(log.records) + " (" + std::to_string(log.before) + " before)\n";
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
    command.add_flag("--resync", resync_, resync_help);
    command.add_option("DB", db_, "the SQLite archive, made when missing")->required();
    command.add_option("LOG", logs_, "KX logs, imported in this order under their names as given; - is standard input")
        ->required();
  }

  const std::vector<std::string>& logs() const override { return logs_; }

  // Imports every log in order, one transaction each; a log that cannot be
  // read is noted and left as it was, and the next one imported. Stops
  // when the archive cannot be written.
  CommandResult run([[maybe_unused]] TextBuffer& out) override {
    CommandResult result;
#if KXTOOL_IMPORT
    if (db_ == "-") {
      result.usage_error = "the archive must be a file: standard input or output ('-') cannot hold it";
      return result;
    }
    ArchiveDb db;
    if (const ArchiveError error = db.open(db_); error.failed()) {
      archive_failed(result, db_, error);
      return result;
    }
    LogImporter importer(db, resync_);
    LogImport log;  // the log being imported
    const PerLog per_log{
        .read = [&](const std::string& name, LogCheck& check) {
          log = importer.import(name, check);
          return log.outcome;
        },
        .end = [&](const std::string& name, const WalkedLog& walked, const LogCheck&) {
          // A log that cannot be read is left as it was, and the next one imported.
          if (walked.fault != LogFault::none) return AfterLog::next;
          if (log.error.failed()) {
            archive_failed(result, db_, log.error);
            return AfterLog::stop;
          }
          out.append(import_line(name, log));
          return AfterLog::next;
        }};
    read_logs(logs_, {.resync = resync_}, result, per_log);
#else
    result.usage_error = "this kxtool was built without SQLite and has no import (the Linux builds have it)";
#endif
    return result;
  }

 private:
  bool resync_ = false;
  std::string db_;
  std::vector<std::string> logs_;
};

}  // namespace

// The command's entry in kxtool's list.
extern const CommandEntry import_command = {
    "import", "Add the logs' records to a SQLite archive that grows with them",
    "a typed SQLite archive of the records", nullptr, nullptr,
    [] { return std::unique_ptr<Command>(std::make_unique<ImportCommand>()); }};

}  // namespace airtally::kxtool
