// The import rule, driven as import drives it: a log's bytes as they were
// stored and as they are now, walked as the rule says until it settles.
#include "store/import_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace airtally::store {
namespace {

// The records of these logs are all of one size, for counting them.
constexpr std::size_t record_size = 70;

// The fingerprint of `bytes`, as a walk takes it.
Fingerprint fingerprint_of(const std::string& bytes) {
  Fingerprint fingerprint;
  fingerprint.add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return fingerprint;
}

// `records` whole records of bytes from `seed` on.
std::string log_bytes(std::size_t records, char seed = 'a') {
  std::string bytes;
  for (std::size_t i = 0; i < records * record_size; ++i)
    bytes += static_cast<char>(static_cast<std::size_t>(seed) + i % 23);
  return bytes;
}

// The generation cutovers of two zones: UTC's, and that of a zone eight
// hours behind it.
constexpr LogTime utc_cutover = 699840000, pacific_cutover = 699868800;

// The log as an import of `bytes` left it in the archive, its reading
// having met `problems`; `held`: as an early copy whose rows another log
// holds.
StoredLog stored_as(const std::string& bytes, bool resync, std::optional<LogTime> cutover, std::uint64_t problems,
                    bool held) {
  return {7,
          bytes.size(),
          fingerprint_of(bytes).hash(),
          bytes.size() / record_size,
          resync,
          cutover,
          problems,
          held ? std::optional<std::int64_t>(3) : std::nullopt};
}

// What a walk of a log that now holds `now` finds, taking the fingerprint
// of the first `walk.mark` bytes as FingerprintSource does; the rows of a
// tail are the stored ones with the tail's added, off by `tail_rows_off`;
// its check finds `problems`.
ImportFound found_by(const ImportWalk& walk, const std::string& now, long tail_rows_off, std::uint64_t problems) {
  ImportFound found;
  found.problems = problems;
  found.content = fingerprint_of(now);
  if (walk.mark && *walk.mark <= now.size()) found.content_at_mark = fingerprint_of(now.substr(0, *walk.mark));
  found.records = now.size() / record_size;
  found.rows = found.records + static_cast<std::uint64_t>(walk.kind == WalkKind::tail ? tail_rows_off : 0);
  return found;
}

// One import of a log: what the archive held, what the log holds now, how
// it is read, and what the rule should make of it.
struct ImportCase {
  const char* name;
  bool stored;                  // false: the first import of the log
  std::string before;           // the bytes stored
  bool stored_resync;           // the stored rows are --resync's reading
  std::string now;              // the log's bytes now
  bool resync;                  // this import's reading
  bool rereadable;              // a regular file, not standard input or a pipe
  long tail_rows_off;           // the tail's rows disagree with the log's records by this many
  std::vector<WalkKind> walks;  // the walks made, in order
  LogChange change;
  std::optional<LogTime> stored_cutover = utc_cutover;  // the zone the stored generation was decided in
  LogTime cutover = utc_cutover;                        // and this import's
  std::uint64_t stored_problems = 0;                    // the problems its stored reading met
  std::uint64_t problems = 0;                           // and this import's reading
  bool held = false;  // stored as an early copy held by another log: no rows of its own
};

TEST(ImportPlan, TellsWhatALogHasBecomeWithTheWalksItTakes) {
  const std::string day = log_bytes(100);
  std::string early_changed = day;
  early_changed[3 * record_size + 5] ^= 0x40;
  const std::string other = log_bytes(100, 'A');
  using enum WalkKind;
  const ImportCase cases[] = {
      {"first import", false, "", false, day, false, true, 0, {first}, LogChange::added},
      {"first import of standard input", false, "", false, day, true, false, 0, {first}, LogChange::added},
      {"unchanged", true, day, false, day, false, true, 0, {tail}, LogChange::unchanged},
      {"grown", true, day.substr(0, 40 * record_size), false, day, false, true, 0, {tail}, LogChange::grown},
      {"grown, read with --resync",
       true,
       day.substr(0, 40 * record_size),
       true,
       day,
       true,
       true,
       0,
       {tail},
       LogChange::grown},
      {"grown from empty", true, "", false, day, false, true, 0, {tail}, LogChange::grown},
      {"empty and still empty", true, "", false, "", false, true, 0, {tail}, LogChange::unchanged},
      {"grown, but the tail's rows are not the log's records",
       true,
       day.substr(0, 40 * record_size),
       true,
       day,
       true,
       true,
       -1,
       {tail, whole},
       LogChange::grown},
      {"grown by a record cut short",
       true,
       day.substr(0, 40 * record_size + 30),
       false,
       day,
       false,
       true,
       0,
       {tail},
       LogChange::grown},
      {"shrunk", true, day, false, day.substr(0, 60 * record_size), false, true, 0, {tail, whole}, LogChange::replaced},
      {"emptied", true, day, false, "", false, true, 0, {tail, whole}, LogChange::replaced},
      {"early bytes changed, same size",
       true,
       day,
       false,
       early_changed,
       false,
       true,
       0,
       {tail, whole},
       LogChange::replaced},
      {"early bytes changed and grown",
       true,
       day.substr(0, 40 * record_size),
       false,
       early_changed,
       false,
       true,
       0,
       {tail, whole},
       LogChange::replaced},
      {"another log under the name", true, day, false, other, false, true, 0, {tail, whole}, LogChange::replaced},
      {"standard input unchanged", true, day, false, day, false, false, 0, {whole}, LogChange::unchanged},
      {"standard input grown",
       true,
       day.substr(0, 40 * record_size),
       false,
       day,
       false,
       false,
       0,
       {whole},
       LogChange::grown},
      {"standard input shrunk",
       true,
       day,
       false,
       day.substr(0, 60 * record_size),
       false,
       false,
       0,
       {whole},
       LogChange::replaced},
      // Read the other way: a log that the resync walk finds clean reads
      // the same both ways.
      {"unchanged, read now with --resync and found clean",
       true,
       day,
       false,
       day,
       true,
       true,
       0,
       {tail},
       LogChange::unchanged},
      {"unchanged, read now with --resync and found damaged",
       true,
       day,
       false,
       day,
       true,
       true,
       0,
       {tail, whole},
       LogChange::replaced,
       utc_cutover,
       utc_cutover,
       0,
       2},
      {"unchanged, stored damaged, read now with --resync",
       true,
       day,
       false,
       day,
       true,
       true,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       utc_cutover,
       3,
       3},
      {"grown, stored clean with --resync, read now without",
       true,
       day.substr(0, 40 * record_size),
       true,
       day,
       false,
       true,
       0,
       {tail},
       LogChange::grown},
      {"unchanged, stored damaged with --resync, read now without",
       true,
       day,
       true,
       day,
       false,
       true,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       utc_cutover,
       1,
       4},
      {"standard input unchanged, stored clean with --resync, read now without",
       true,
       day,
       true,
       day,
       false,
       false,
       0,
       {whole},
       LogChange::unchanged},
      {"standard input unchanged, read now with --resync and found clean",
       true,
       day,
       false,
       day,
       true,
       false,
       0,
       {whole},
       LogChange::unchanged},
      {"standard input unchanged, read now with --resync and found damaged",
       true,
       day,
       false,
       day,
       true,
       false,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       utc_cutover,
       0,
       1},
      {"unchanged, stored clean with --resync, read now without in another zone",
       true,
       day,
       true,
       day,
       false,
       true,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       pacific_cutover},
      {"unchanged, imported before in another zone",
       true,
       day,
       false,
       day,
       false,
       true,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       pacific_cutover},
      {"grown, imported before in another zone",
       true,
       day.substr(0, 40 * record_size),
       false,
       day,
       false,
       true,
       0,
       {whole},
       LogChange::replaced,
       pacific_cutover,
       utc_cutover},
      {"standard input unchanged, imported before in another zone",
       true,
       day,
       false,
       day,
       false,
       false,
       0,
       {whole},
       LogChange::replaced,
       utc_cutover,
       pacific_cutover},
      {"unchanged, in a zone never noted",
       true,
       day,
       false,
       day,
       false,
       true,
       0,
       {whole},
       LogChange::replaced,
       std::nullopt},
      {"grown, with --resync, in a zone never noted",
       true,
       day.substr(0, 40 * record_size),
       true,
       day,
       true,
       true,
       0,
       {whole},
       LogChange::replaced,
       std::nullopt},
      {"held early copy, unchanged",
       true,
       day.substr(0, 40 * record_size),
       false,
       day.substr(0, 40 * record_size),
       false,
       true,
       0,
       {tail},
       LogChange::unchanged,
       utc_cutover,
       utc_cutover,
       0,
       0,
       true},
      // Its tail would be added to no rows of its own: read whole.
      {"held early copy, grown",
       true,
       day.substr(0, 40 * record_size),
       false,
       day.substr(0, 60 * record_size),
       false,
       true,
       0,
       {tail, whole},
       LogChange::grown,
       utc_cutover,
       utc_cutover,
       0,
       0,
       true},
      {"held early copy, changed",
       true,
       day.substr(0, 40 * record_size),
       false,
       other,
       false,
       true,
       0,
       {tail, whole},
       LogChange::replaced,
       utc_cutover,
       utc_cutover,
       0,
       0,
       true},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StoredLog> stored =
        c.stored ? std::optional<StoredLog>(
                       stored_as(c.before, c.stored_resync, c.stored_cutover, c.stored_problems, c.held))
                 : std::nullopt;
    const LogReading reading{c.resync, c.cutover};
    std::vector<WalkKind> walks;
    ImportWalk walk = first_walk(stored, reading, c.rereadable);
    std::variant<LogChange, ImportWalk> judged;
    do {
      walks.push_back(walk.kind);
      judged = judge_walk(stored, reading, walk, found_by(walk, c.now, c.tail_rows_off, c.problems));
      if (const ImportWalk* next = std::get_if<ImportWalk>(&judged)) walk = *next;
    } while (std::holds_alternative<ImportWalk>(judged) && walks.size() < 3);
    EXPECT_EQ(walks, c.walks);
    ASSERT_TRUE(std::holds_alternative<LogChange>(judged));
    EXPECT_EQ(std::get<LogChange>(judged), c.change);
  }
}

// Where each walk starts and what it fingerprints: a tail from the old end
// (or, with --resync, a margin before it), a whole log with the stored
// part's fingerprint to tell a grown log from a changed one.
TEST(ImportPlan, WalksFromTheOldEndOrAMarginBeforeIt) {
  const auto stored = [](std::uint64_t size, bool resync, std::uint64_t problems = 0) {
    return StoredLog{1, size, 0, 0, resync, utc_cutover, problems, std::nullopt};
  };
  const struct {
    const char* name;
    std::optional<StoredLog> stored;
    bool resync, rereadable;
    ImportWalk walk;
  } cases[] = {
      {"a new log", std::nullopt, false, true, {WalkKind::first, 0, 0, std::nullopt}},
      {"a tail", stored(10000, false), false, true, {WalkKind::tail, 10000, 10000, 10000}},
      {"a tail with --resync", stored(10000, true), true, true, {WalkKind::tail, 10000 - resync_margin, 10000, 10000}},
      {"a short log's tail with --resync", stored(1000, true), true, true, {WalkKind::tail, 0, 1000, 1000}},
      {"a log of exactly the margin",
       stored(resync_margin, true),
       true,
       true,
       {WalkKind::tail, 0, resync_margin, resync_margin}},
      {"standard input", stored(10000, false), false, false, {WalkKind::whole, 0, 0, 10000}},
      {"another reading, the stored one clean",
       stored(10000, false),
       true,
       true,
       {WalkKind::tail, 10000 - resync_margin, 10000, 10000}},
      {"another reading, the stored one damaged", stored(10000, false, 2), true, true, {WalkKind::whole, 0, 0, 10000}},
      {"without --resync, stored clean with it",
       stored(10000, true),
       false,
       true,
       {WalkKind::tail, 10000, 10000, 10000}},
      {"without --resync, stored damaged with it", stored(10000, true, 1), false, true, {WalkKind::whole, 0, 0, 10000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_walk(c.stored, {c.resync, utc_cutover}, c.rereadable), c.walk);
  }
  // The walk after a tail that did not settle reads the whole log.
  const StoredLog shrunk = stored(10000, false);
  const LogReading reading{false, utc_cutover};
  const auto next = judge_walk(shrunk, reading, first_walk(shrunk, reading, true), ImportFound{});
  ASSERT_TRUE(std::holds_alternative<ImportWalk>(next));
  EXPECT_EQ(std::get<ImportWalk>(next), (ImportWalk{WalkKind::whole, 0, 0, 10000}));
}

// How far a walk's steps read clean from the start: usual records back to
// back; anything else ends the run there, whatever follows.
TEST(ImportPlan, CleanRunEndsAtTheFirstRecordThatIsNotUsual) {
  const auto usual = [](std::uint64_t offset) {
    return WalkStep{ReadOutcome::complete, offset, whole_record_size, airtally::record_size};
  };
  WalkStep short_body = usual(140);
  short_body.length = 60;
  short_body.size = 62;
  WalkStep cut = usual(140);
  cut.outcome = ReadOutcome::time_only;
  cut.size = 30;
  WalkStep passed_over = usual(140);
  passed_over.skipped = true;
  passed_over.outcome = ReadOutcome::no_record;
  WalkStep long_body = usual(140);
  long_body.length = 72;
  long_body.size = 74;
  const struct {
    const char* name;
    std::vector<WalkStep> steps;
    std::uint64_t end;
  } cases[] = {
      {"no records", {}, 0},
      {"usual records", {usual(0), usual(70), usual(140)}, 210},
      {"a short body", {usual(0), usual(70), short_body, usual(202)}, 140},
      {"a longer body", {usual(0), usual(70), long_body, usual(214)}, 140},
      {"a record cut short", {usual(0), usual(70), cut}, 140},
      {"bytes passed over by --resync", {usual(0), usual(70), passed_over, usual(210)}, 140},
      {"a record not where the last ended", {usual(0), usual(80)}, 70},
      {"the first not usual", {short_body, usual(202)}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleanRun run;
    for (const WalkStep& step : c.steps) run.add(step);
    EXPECT_EQ(run.end(), c.end);
  }
  // The stored rows that may be those of a log read clean to its end.
  EXPECT_TRUE(rows_may_be_clean(140, 2));
  EXPECT_FALSE(rows_may_be_clean(0, 0));
  EXPECT_FALSE(rows_may_be_clean(175, 2));  // cut inside its third record
  EXPECT_FALSE(rows_may_be_clean(140, 1));  // a record not complete
}

}  // namespace
}  // namespace airtally::store
