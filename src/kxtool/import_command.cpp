// kxtool import: the logs into a SQLite archive that grows with them, as
// the import driver (store/log_importer.h) does it; the lines that tell
// what each log became, and --follow.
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
#include "store/log_importer.h"
#include "text/output_path.h"
#endif

namespace airtally::kxtool {
namespace {

#if KXTOOL_IMPORT

using store::ArchiveDb;
using store::ArchiveError;
using store::LogChange;
using store::LogImport;
using store::LogImporter;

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
  result.fault = output_fault(path, 0, error.reason);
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
    command
        .add_option("LOG", logs_,
                    "KX logs, imported in this order under their names as given, or folders: the KX logs directly in "
                    "one, in name order; - is standard input")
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
      return failed_with(usage_fault("the archive must be a file: standard input or output ('-') cannot hold it"));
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
    // A folder given is the KX logs directly in it, in name order, as
    // --follow takes them; what it holds besides is named and left out.
    std::vector<std::string> names;
    std::set<std::string> in_folder;
    std::vector<std::pair<std::string, const char*>> left_out;
    for (const std::string& name : logs_) {
      if (look_at_path(name, true).kind != PathKind::directory) {
        names.push_back(name);
        continue;
      }
      FolderListing listing = list_folder(name);
      in_folder.insert(listing.files.begin(), listing.files.end());
      names.insert(names.end(), listing.files.begin(), listing.files.end());
      left_out.insert(left_out.end(), listing.left_out.begin(), listing.left_out.end());
    }
    for (const auto& [name, kind] : left_out) out.append(visible_text(name) + ": " + kind + ", left out\n");
    LogImport log;  // the log being imported
    const auto per_log = PerLog<>{}
                             .reading([&](const std::string& name, LogCheck& check) {
                               log = importer.import(name, check, false, in_folder.contains(name));
                               return log.walked;
                             })
                             .after([&](const std::string& name, const WalkedLog& walked, const LogCheck&) {
                               // A folder's file that is no KX log (a note) is named and left out.
                               if (walked.fault == LogFault::not_a_log && in_folder.contains(name)) {
                                 out.append(visible_text(name) + ": not a KX log, left out\n");
                                 return AfterLog::skip;
                               }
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
                             })
                             // The original of two logs of the same bytes is stored, the other a copy of it.
                             .with_copies(keep_copies_ ? Copies::kept : Copies::holders_first);
    read_logs(names, {.resync = resync_}, result, per_log);
    // The copies whose holder the run replaced after they were judged; at
    // most once more, as a log judged again is new to the archive and so
    // replaces nothing.
    if (!result.output_failed())
      if (const std::vector<std::string> again = importer.take_judged_again(); !again.empty())
        read_logs(again, {.resync = resync_}, result, per_log.without_damage());
    // A first import that failed and added no log (every one missing, or
    // no KX log) leaves no archive behind.
    if (!result.output_failed() && result.any_log_failed()) db.abandon();
#else
    result.fault = usage_fault("this kxtool was built without SQLite and has no import (the Linux builds have it)");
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
