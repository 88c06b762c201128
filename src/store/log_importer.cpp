#include "store/log_importer.h"

#include <algorithm>
#include <ctime>
#include <variant>

namespace airtally::store {

// One walk of a log into the archive: what it read, and the rows it added
// and deleted.
struct ImportedRows {
  WalkedLog walked;
  std::uint64_t added = 0;
  std::uint64_t deleted = 0;
  std::uint64_t clean = 0;         // the end of the usual records read back to back from the start
  std::uint64_t complete_end = 0;  // the end of the last complete record
  // The intervals between the complete records in the log's order: between
  // the log's rows, those kept and those added, once the walk is taken.
  IntervalHistogram intervals;
  // The log as check weighs it among the logs, once read to its end.
  CheckedLog order;
  ArchiveError error;

  // Whether the bytes after the last complete record are fewer than a
  // whole record's: a record that a log still being written may complete.
  bool cut_at_end() const {
    const std::uint64_t tail = walked.content.size() - complete_end;
    return tail > 0 && tail < whole_record_size;
  }
};

LogImporter::LogImporter(ArchiveDb& db, bool resync, bool keep_copies)
    : db_(db), resync_(resync), keep_copies_(keep_copies), reading_{resync, time_base_.generation_cutover()} {}

LogImport LogImporter::import(const std::string& name, LogCheck& check, bool wait_for_tail, bool regular_only) {
  regular_only_ = regular_only;
  LogImport done = import_whole_or_cut(name, check, wait_for_tail);
  // A copy not added is kept as one, for the findings across the logs.
  if (left_out_ && !done.error.failed())
    done.error = db_.leave_out(*left_out_, done.holder, done.change == LogChange::beginning, check.problem_count);
  if (!done.error.failed() && done.walked.fault == LogFault::none) judged(name, done);
  return done;
}

LogImport LogImporter::import_whole_or_cut(const std::string& name, LogCheck& check, bool wait_for_tail) {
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
void LogImporter::judged(const std::string& name, const LogImport& done) {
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
LogImport LogImporter::import_upto(const std::string& name, LogCheck& check, std::optional<std::uint64_t> limit,
                                   bool find_cut) {
  LogImport result;
  left_out_.reset();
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
  ImportWalk walk = first_walk(stored, reading_, can_read_again(name));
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
    const auto judged =
        judge_walk(stored, reading_, walk,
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
    // A held early copy that has changed is weighed as a new log, and so
    // is a log stored while it held no record (a copy caught as it was
    // being made), so that bytes first seen in it are judged as a copy.
    if (held || (stored && stored->records == 0)) {
      result.change = LogChange::added;
      result.before = 0;
    }
    if (!keep_copies_ && result.change == LogChange::added && rows.walked.content.size() > 0) {
      if (find_holder(log_id, rows, result).failed()) return undone(result);
      if (result.change != LogChange::added) {
        left_out_ = rows.order;
        return undone(result);
      }
      if (held && (result.error = db_.own_rows(log_id)).failed()) return undone(result);
    }
    if (!keep_copies_ && hold_early_copies(log_id, rows, result).failed()) return undone(result);
    if (told_holding(log_id, held_before, result).failed()) return undone(result);
    return commit(result, log_id, rows, check);
  }
}

// The transaction undone: the log stays as it was.
LogImport& LogImporter::undone(LogImport& result) {
  db_.rollback();
  return result;
}

// Deletes the log's rows from `offset` on, holding them all first when
// the import holds them.
ArchiveError LogImporter::delete_records(std::int64_t log_id, std::uint64_t offset, std::uint64_t& deleted) {
  if (hold_ && !held_) {
    if (ArchiveError e = db_.hold_rows(log_id); e.failed()) return e;
    held_ = true;
  }
  return db_.delete_records(log_id, offset, deleted);
}

// The stored log, under another name, that holds the new log's records:
// the same bytes (a copy), or rows of which its rows, read clean to its
// end, are the first (the beginning). `result` says so when found.
ArchiveError& LogImporter::find_holder(std::int64_t log_id, const ImportedRows& rows, LogImport& result) {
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
ArchiveError& LogImporter::hold_early_copies(std::int64_t log_id, const ImportedRows& rows, LogImport& result) {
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
ArchiveError& LogImporter::told_holding(std::int64_t log_id, const std::vector<std::string>& before,
                                        LogImport& result) {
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

LogGeneration LogImporter::generation(const ImportedRows& rows) {
  return rows.walked.generation.value_or(LogGeneration::current);
}

// Reads the log, adding the complete records that `walk` says; the
// stored rows at and after its `from` are deleted before the first is
// added.
ImportedRows LogImporter::walk_into(const std::string& name, std::int64_t log_id, const ImportWalk& walk,
                                    std::optional<std::uint64_t> limit, LogCheck& check) {
  ImportedRows rows;
  check = LogCheck{};
  check.counts_intervals = true;  // the problems stored word what skips lost
  // What check weighs the log by among the logs, from its records in order.
  order_ = std::make_unique<ArchiveFindings>(0);
  order_->start_log(name);
  check.watcher = order_.get();
  db_.start_records(log_id, &check);
  const std::uint64_t from = walk.from, old_end = walk.old_end;
  bool cleared = from >= old_end;  // nothing stored from there on
  CleanRun clean;
  bool any = false;  // a complete record came before, at `previous`
  LogTime previous = 0;
  rows.walked = walk_log(
      name, time_base_, WalkOptions{resync_, true, walk.mark, limit.value_or(WalkOptions::no_limit), regular_only_},
      check, [&](const WalkStep& step, const auto& log) {
        clean.add(step);
        if (step.outcome == ReadOutcome::complete) {
          rows.complete_end = step.offset + step.size;
          if (any) rows.intervals.note(previous, step.time);
          previous = step.time;
          any = true;
        }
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
  check.watcher = nullptr;
  order_->end_log(true, check.complete, check.problem_count > 0, rows.walked.content);
  rows.order = order_->logs().back();
  return rows;
}

// Commits the walk's rows with the log's row and problems, or undoes
// them when the archive cannot be written.
LogImport& LogImporter::commit(LogImport& result, std::int64_t log_id, const ImportedRows& rows,
                               const LogCheck& check) {
  const WalkedLog& walked = rows.walked;
  ArchiveLogRow row;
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
  row.intervals = rows.intervals.figures();
  row.order = rows.order;
  if ((result.error = db_.update_log(log_id, row)).failed() ||
      (result.error = db_.forget_left_out(rows.order.name)).failed() ||
      (result.error = db_.replace_problems(log_id, check)).failed() || (result.error = db_.commit()).failed())
    return undone(result);
  result.records = check.complete;
  return result;
}

}  // namespace airtally::store
