// The rule of an incremental import, apart from the archive's file: from
// what the archive holds of a log and what a walk of it found, how the log
// is walked, and whether it is new, unchanged, grown or replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "log/fingerprint.h"
#include "log/log_record.h"
#include "log/log_walk.h"

namespace airtally::store {

// A log as the archive holds it, for telling what changed in it since.
struct StoredLog {
  std::int64_t log_id = 0;
  std::uint64_t size = 0;         // the bytes read when it was imported
  std::uint64_t fingerprint = 0;  // of those bytes
  std::uint64_t records = 0;      // its rows
  bool resync = false;            // its rows are --resync's reading
  // The generation cutover its generation was decided by; none when not
  // known (logs of an archive made before it was kept).
  std::optional<LogTime> cutover;
  std::uint64_t problems = 0;  // the problems that its reading met
  // An early copy whose records the archive holds as those of a longer log
  // (that log's log_id); its own rows were dropped.
  std::optional<std::int64_t> held_by;
};

// How this import reads logs: with --resync or not, and the generation
// cutover of the zone it runs in. A log stored in another zone is read
// again whole; one stored under the other reading only when the two
// readings differ on it.
//
// The two readings give the same steps, and so the same rows and problems,
// on a log that the resync walk reads with no problem: it then passed over
// no byte, so each of its steps is the plain walk's read from the same
// place (ResyncWalk). Not the other way round: a log clean as airtally
// reads it may hold a record alone in time, a day or more from the records
// around it, which the resync walk passes over as a wild time. So a log
// stored with --resync and no problem is the plain reading's as well, and
// one stored without it and no problem is --resync's when the resync walk
// finds no problem in it now (a problem in the plain reading is one in the
// resync walk's too).
struct LogReading {
  bool resync = false;
  LogTime cutover = 0;
};

// How a log's rows change on import.
// `copy`: a new log with the bytes of one stored under another name, not
// added. `beginning`: a new log whose records are the first ones of a
// longer log stored under another name, or a stored early copy given again
// unchanged: not added, the archive stays as it was.
enum class LogChange { added, grown, unchanged, replaced, copy, beginning };

// How an import walks a log.
enum class WalkKind {
  first,  // a log not in the archive: every complete record added
  tail,   // only what follows the part stored added, in the hope that the log grew or stayed as it was
  whole,  // every stored row deleted first and every complete record added again
};

// One walk of a log for import.
struct ImportWalk {
  WalkKind kind = WalkKind::first;
  // For a tail: the complete records that start at or after `from` or end
  // after `old_end` are added, the stored rows from `from` on deleted first.
  std::uint64_t from = 0;
  std::uint64_t old_end = 0;
  std::optional<std::uint64_t> mark;  // the fingerprint of the first `mark` bytes is taken too

  bool operator==(const ImportWalk&) const = default;
};

// What a walk that read the log to its end found, as the rule weighs it.
struct ImportFound {
  Fingerprint content;                         // of every byte read
  std::optional<Fingerprint> content_at_mark;  // of the first `mark` bytes, when the log held that many
  std::uint64_t records = 0;                   // the log's complete records, as its check counted them
  std::uint64_t rows = 0;                      // the log's rows in the archive, with the walk's kept
  std::uint64_t problems = 0;                  // the problems its check found
};

// With --resync, a tail is read from this many bytes before the old end:
// the resync walk decides on a record by the few hundred bytes after it,
// which the old end may have cut short.
inline constexpr std::uint64_t resync_margin = 4096;

// How far a log reads clean from its start: usual records (70 bytes,
// complete), back to back, nothing passed over. Up to there its rows are
// its bytes, so a log that ends there can be told from its rows to be the
// beginning of another. Fed every step of the walk; nothing allocated.
class CleanRun {
 public:
  void add(const WalkStep& step) {
    if (broken_) return;
    if (step.offset == end_ && step.outcome == ReadOutcome::complete && !step.skipped &&
        step.size == whole_record_size && step.length == record_size)
      end_ += whole_record_size;
    else
      broken_ = true;
  }
  // The end of the clean records from the start: a record's end, or 0.
  std::uint64_t end() const { return end_; }

 private:
  std::uint64_t end_ = 0;
  bool broken_ = false;
};

// Whether a stored log's rows, `records` of them for its `size` bytes, may
// be those of a log read clean to its end: one record in every 70 bytes,
// the last ending at its end. (Its rows are then compared one by one.)
inline bool rows_may_be_clean(std::uint64_t size, std::uint64_t records) {
  return size > 0 && size % whole_record_size == 0 && records == size / whole_record_size;
}

// The walk an import starts a log with: every record of a log not stored;
// the tail of one that can be read again from its start (`rereadable`),
// stored with the same reading or one that may read the same (LogReading);
// else the whole log again.
ImportWalk first_walk(const std::optional<StoredLog>& stored, const LogReading& reading, bool rereadable);

// What `walk` shows of the log, against what the archive holds of it: the
// change to make (unchanged: the archive stays as it was), or the walk to
// make next when the tail does not settle it. A held early copy has no rows
// of its own to keep: one that has changed is read whole.
std::variant<LogChange, ImportWalk> judge_walk(const std::optional<StoredLog>& stored, const LogReading& reading,
                                               const ImportWalk& walk, const ImportFound& found);

}  // namespace airtally::store
