#include "store/import_plan.h"

namespace airtally::store {
namespace {

// The same bytes as were stored.
bool same_content(const ImportFound& found, const StoredLog& stored) {
  return found.content.size() == stored.size && found.content.hash() == stored.fingerprint;
}

// More bytes than were stored, the stored ones unchanged.
bool grown(const ImportFound& found, const StoredLog& stored) {
  return found.content.size() > stored.size && found.content_at_mark &&
         found.content_at_mark->hash() == stored.fingerprint;
}

// Read as it was stored: with --resync or not, and its generation decided
// by the same cutover (an unknown one is never the same).
bool same_reading(const StoredLog& stored, const LogReading& reading) {
  return stored.resync == reading.resync && stored.cutover == reading.cutover;
}

// The stored rows are this reading's of the bytes stored, known before the
// walk: the same reading, or --resync's that met no problem (LogReading).
bool known_alike(const StoredLog& stored, const LogReading& reading) {
  return same_reading(stored, reading) || (stored.cutover == reading.cutover && stored.resync && stored.problems == 0);
}

// The stored rows may be this reading's: known so, or stored without
// --resync and no problem, and read now with it: the walk tells.
bool may_be_alike(const StoredLog& stored, const LogReading& reading) {
  return known_alike(stored, reading) || (stored.cutover == reading.cutover && reading.resync && stored.problems == 0);
}

// The stored rows are this reading's, now that a walk of the whole log
// with it found `found`: a resync walk with no problem reads as the plain
// walk does.
bool alike(const StoredLog& stored, const LogReading& reading, const ImportFound& found) {
  return known_alike(stored, reading) || (may_be_alike(stored, reading) && found.problems == 0);
}

}  // namespace

ImportWalk first_walk(const std::optional<StoredLog>& stored, const LogReading& reading, bool rereadable) {
  if (!stored) return {WalkKind::first, 0, 0, std::nullopt};
  const bool resync = reading.resync;
  if (may_be_alike(*stored, reading) && rereadable) {
    const std::uint64_t old_end = stored->size;
    const std::uint64_t from = resync ? (old_end > resync_margin ? old_end - resync_margin : 0) : old_end;
    return {WalkKind::tail, from, old_end, old_end};
  }
  return {WalkKind::whole, 0, 0, stored->size};
}

std::variant<LogChange, ImportWalk> judge_walk(const std::optional<StoredLog>& stored, const LogReading& reading,
                                               const ImportWalk& walk, const ImportFound& found) {
  if (!stored || walk.kind == WalkKind::first) return LogChange::added;
  const bool same = alike(*stored, reading, found);
  if (walk.kind == WalkKind::tail) {
    if (!same) return ImportWalk{WalkKind::whole, 0, 0, stored->size};
    if (same_content(found, *stored)) return LogChange::unchanged;
    // Grown, and the rows kept from before with those added are the log's
    // records as the whole walk counted them.
    if (!stored->held_by && grown(found, *stored) && found.rows == found.records) return LogChange::grown;
    return ImportWalk{WalkKind::whole, 0, 0, stored->size};
  }
  if (same && same_content(found, *stored)) return LogChange::unchanged;
  return same && grown(found, *stored) ? LogChange::grown : LogChange::replaced;
}

}  // namespace airtally::store
