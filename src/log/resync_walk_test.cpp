// The resync walk over damaged copies of a synthetic log made here: every
// record left whole comes back at its offset in the damaged log, no other
// bytes become a row, and each stretch passed over is one skipped step.
#include "log/resync_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "log_gen/damage.h"
#include "log_gen/random.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

using log_gen::Bytes;

// What a walk gave: each complete record's offset and bytes, each skip.
struct Walked {
  std::vector<std::pair<std::uint64_t, Bytes>> records;        // offset, the record's 70 bytes rebuilt
  std::vector<std::pair<std::uint64_t, std::uint64_t>> skips;  // offset, size
  std::uint64_t covered = 0;                                   // bytes the steps account for, in order
  bool cut = false;                                            // a step fell short at the end with bytes in it
};

template <typename Walk>
Walked walk_all(const Bytes& log) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  Walk walk(*stream, time_base);
  Walked walked;
  WalkStep step;
  while (walk.next(step)) {
    EXPECT_EQ(step.offset, walked.covered) << "steps leave no bytes out";
    walked.covered += step.size;
    if (step.skipped) walked.skips.emplace_back(step.offset, step.size);
    if (step.at_end && step.size > 0) walked.cut = true;
    if (step.outcome != ReadOutcome::complete) continue;
    Bytes bytes{68, 0};
    log_gen::append_u32(bytes, step.time);
    bytes.insert(bytes.end(), walk.body().begin(), walk.body().end());
    walked.records.emplace_back(step.offset, bytes);
  }
  return walked;
}

// The undamaged log: 40 records a minute apart, counters of a real day.
Bytes clean_log() {
  return log_gen::synthetic_log(40);
}

Bytes record_at(const Bytes& log, std::size_t index) {
  return Bytes(log.begin() + static_cast<long>(index * whole_record_size),
               log.begin() + static_cast<long>((index + 1) * whole_record_size));
}

Bytes random_bytes(std::size_t size, std::uint64_t seed) {
  log_gen::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random.next());
  return bytes;
}

// The clean log with `counters` at 0xFFFFFFFF: in every record, or in the
// one at `only` alone.
Bytes with_counters_at_top(std::initializer_list<Counter> counters, std::size_t only = 40) {
  Bytes log = clean_log();
  for (std::size_t i = 0; i < 40; ++i)
    for (Counter c : counters)
      if (only == 40 || i == only) store_u32(log.data() + i * whole_record_size + 6 + 4 * position(c), 0xFFFFFFFFu);
  return log;
}

TEST(ResyncWalk, UndamagedLogWalksAsThePlainWalk) {
  const LogTime t = 705801600;
  const Bytes logs[] = {
      clean_log(),
      log_gen::LogBuilder{}.record(t).cut(30).bytes,
      Bytes{},
      // A record a day (to the second) before the next is near it.
      log_gen::LogBuilder{}.record(t).record(t + near_time).record(t + near_time + 60).bytes,
      // Two counters side by side at their top in every record: the log's
      // own values, from its first record (shown by the next) to its last.
      with_counters_at_top({Counter::reserved, Counter::dir_requests}),
      // A counter of 0xFFFFFFFF, a value of the log's own, in one record.
      with_counters_at_top({Counter::bytes_overwritten}, 20),
      // The log's one record, nothing to judge its counters by.
      log_gen::LogBuilder{}
          .record(t,
                  [] {
                    CounterBlock block;
                    block[Counter::bytes_requested] = 0xFFFFFFFFu;
                    block[Counter::bytes_overwritten] = 0xFFFFFFFFu;
                    return block;
                  }())
          .bytes,
  };
  for (const Bytes& log : logs) {
    const Walked plain = walk_all<LogWalk>(log);
    const Walked resync = walk_all<ResyncWalk>(log);
    EXPECT_EQ(resync.records, plain.records);
    EXPECT_TRUE(resync.skips.empty());
    EXPECT_EQ(resync.cut, plain.cut);
    EXPECT_EQ(resync.covered, log.size());
  }
}

// A damaged copy of the clean log: which records are left whole, where each
// lands, and the stretches that must be passed over.
struct Damage {
  const char* name;
  Bytes log;
  std::vector<std::size_t> lost;  // indices of the records no longer whole
  std::vector<std::pair<std::uint64_t, std::uint64_t>> skips;
  Bytes truth = clean_log();  // the records as the log's clock wrote them, before the damage
};

// Bytes that set the time of the record at `index` to `time`.
void set_time(Bytes& log, std::size_t index, LogTime time) {
  store_u32(log.data() + index * whole_record_size + 2, time);
}

std::vector<Damage> damages() {
  const Bytes clean = clean_log();
  const auto at = [](std::size_t index) { return static_cast<long>(index * whole_record_size); };
  const auto slot = [](std::size_t index) { return std::uint64_t{index * whole_record_size}; };
  std::vector<Damage> cases;

  Bytes bad_length = clean;
  bad_length[12 * whole_record_size] = 16;
  cases.push_back({"one length field of 16", bad_length, {12}, {{slot(12), whole_record_size}}});

  // Bytes after a record, or put into it, or written over its end: the
  // bytes cannot tell which, so the record before them is in doubt.
  Bytes inserted = clean;
  const Bytes junk = random_bytes(37, 5);
  inserted.insert(inserted.begin() + at(20), junk.begin(), junk.end());
  cases.push_back({"random bytes between records", inserted, {19}, {{slot(19), whole_record_size + 37}}});

  Bytes cut_out = clean;
  cut_out.erase(cut_out.begin() + at(7) + 20, cut_out.begin() + at(7) + 50);
  cases.push_back({"bytes cut out of a record", cut_out, {7}, {{slot(7), whole_record_size - 30}}});

  // The same cut, where the next record's counter of 68 lands at the cut
  // record's end and reads as a length field there: records resume within
  // the next slot, so the cut record is still passed over.
  Bytes counter_68 = clean;
  store_u32(counter_68.data() + at(8) + 30, 68);
  Bytes cut_at_68 = counter_68;
  cut_at_68.erase(cut_at_68.begin() + at(7) + 20, cut_at_68.begin() + at(7) + 50);
  cases.push_back({"bytes cut out of a record, a length field of 68 at its end by chance",
                   cut_at_68,
                   {7},
                   {{slot(7), whole_record_size - 30}},
                   counter_68});

  Bytes zeros = clean;
  zeros.insert(zeros.begin() + at(30), 500, 0);
  cases.push_back({"a run of zeros put in", zeros, {29}, {{slot(29), whole_record_size + 500}}});

  Bytes zeroed = clean;
  std::fill(zeroed.begin() + at(3), zeroed.begin() + at(5), 0);
  cases.push_back({"two records zeroed", zeroed, {2, 3, 4}, {{slot(2), 3 * whole_record_size}}});

  Bytes at_start = clean;
  const Bytes head = random_bytes(1000, 9);
  at_start.insert(at_start.begin(), head.begin(), head.end());
  cases.push_back({"random bytes before the first record", at_start, {}, {{0, 1000}}});

  Bytes trailing = clean;
  const Bytes tail = random_bytes(45, 11);
  trailing.insert(trailing.end(), tail.begin(), tail.end());
  cases.push_back({"random bytes after the last record", trailing, {39}, {{slot(39), whole_record_size + 45}}});

  Bytes two = clean;
  two[25 * whole_record_size + 1] = 3;
  two[9 * whole_record_size] = 0;
  cases.push_back(
      {"two bad length fields", two, {9, 25}, {{slot(9), whole_record_size}, {slot(25), whole_record_size}}});

  // Erased flash over one record: the record before it ends where the
  // burst begins, so it stays; the records after it resume.
  Bytes burst = clean;
  std::fill(burst.begin() + at(10), burst.begin() + at(11), 0xFF);
  cases.push_back({"a burst of 0xFF over a record", burst, {10}, {{slot(10), whole_record_size}}});

  // A burst that begins inside a record: that one and the next are touched.
  Bytes inner_burst = clean;
  std::fill(inner_burst.begin() + at(10) + 30, inner_burst.begin() + at(11) + 30, 0xFF);
  cases.push_back({"a burst of 0xFF across two records", inner_burst, {10, 11}, {{slot(10), 2 * whole_record_size}}});

  // Erased bytes inside one body, its length field and time whole: counters
  // of 0xFFFFFFFF, or one whose high byte alone is erased.
  Bytes erased = clean;
  std::fill(erased.begin() + at(10) + 20, erased.begin() + at(10) + 31, 0xFF);
  cases.push_back({"an erased run inside a record's body", erased, {10}, {{slot(10), whole_record_size}}});
  Bytes four_across = clean;
  std::fill(four_across.begin() + at(16) + 6 + 26, four_across.begin() + at(16) + 6 + 30, 0xFF);
  cases.push_back({"four erased bytes across two counters", four_across, {16}, {{slot(16), whole_record_size}}});
  // One record before with that counter at its top does not make an erased
  // run over it the log's own value.
  const Bytes one_top = with_counters_at_top({Counter::bytes_overwritten}, 5);
  Bytes erased_after_top = one_top;
  const long overwritten = 6 + 4 * static_cast<long>(position(Counter::bytes_overwritten));
  std::fill(erased_after_top.begin() + at(20) + overwritten - 2, erased_after_top.begin() + at(20) + overwritten + 5,
            0xFF);
  cases.push_back({"an erased run over a counter one record before held at its top",
                   erased_after_top,
                   {20},
                   {{slot(20), whole_record_size}},
                   one_top});

  // The first record and the last, with no record given before or none
  // after to show such values.
  Bytes erased_ends = clean;
  std::fill(erased_ends.begin() + at(0) + 6, erased_ends.begin() + at(0) + 14, 0xFF);
  std::fill(erased_ends.begin() + at(39) + 40, erased_ends.begin() + at(39) + 44, 0xFF);
  cases.push_back({"erased runs in the first record and the last",
                   erased_ends,
                   {0, 39},
                   {{slot(0), whole_record_size}, {slot(39), whole_record_size}}});
  // Erased bytes in one body, and a burst that begins inside the next
  // body: that record's erased counters are not the log's own values.
  Bytes erased_then_burst = clean;
  std::fill(erased_then_burst.begin() + at(10) + 50, erased_then_burst.begin() + at(10) + 60, 0xFF);
  std::fill(erased_then_burst.begin() + at(11) + 9, erased_then_burst.begin() + at(14), 0xFF);
  cases.push_back({"erased bytes in a body, then a burst from inside the next",
                   erased_then_burst,
                   {10, 11, 12, 13},
                   {{slot(10), whole_record_size}, {slot(11), 3 * whole_record_size}}});

  // A wild time, just before a bad length field: the records after both
  // still come back, and the wild time's length field confirms the end of
  // the record before it.
  Bytes wild = clean;
  set_time(wild, 14, 4294967295u);
  wild[15 * whole_record_size] = 0;
  cases.push_back({"a wild time before a bad length field", wild, {14, 15}, {{slot(14), 2 * whole_record_size}}});

  // A record's length field left whole and what follows it damaged: the
  // record before it is confirmed by that length field.
  Bytes wild_then_junk = clean;
  set_time(wild_then_junk, 30, 4000000000u);
  const Bytes over = random_bytes(2 * whole_record_size, 13);
  std::copy(over.begin(), over.end(), wild_then_junk.begin() + at(30) + 6);
  cases.push_back(
      {"a wild time, then random bytes", wild_then_junk, {30, 31, 32}, {{slot(30), 3 * whole_record_size}}});
  Bytes zeros_in_time = clean;
  std::fill(zeros_in_time.begin() + at(20) + 3, zeros_in_time.begin() + at(22), 0);
  // The zeroed record, its time near the zeros after it, is passed over
  // alone for its wild time, then the zeros.
  cases.push_back({"zeros from inside a record's time",
                   zeros_in_time,
                   {20, 21},
                   {{slot(20), whole_record_size}, {slot(21), whole_record_size}}});

  Bytes random_time = clean;
  set_time(random_time, 22, 2900000000u);  // 2061
  cases.push_back({"a wild time between records", random_time, {22}, {{slot(22), whole_record_size}}});

  // A bad length field, then the clock set back two hours: every record
  // after the step is whole.
  Bytes back = clean;
  for (std::size_t i = 11; i < 40; ++i) set_time(back, i, load_u32(back.data() + i * whole_record_size + 2) - 7200);
  Bytes back_damaged = back;
  back_damaged[8 * whole_record_size] = 0x45;
  cases.push_back(
      {"a bad length field, then the clock set back", back_damaged, {8}, {{slot(8), whole_record_size}}, back});

  // The clock set back three days right after damage: records resume on a
  // run of four.
  Bytes far_back = clean;
  for (std::size_t i = 9; i < 40; ++i)
    set_time(far_back, i, load_u32(far_back.data() + i * whole_record_size + 2) - 3 * 86400);
  Bytes far_damaged = far_back;
  far_damaged[8 * whole_record_size] = 0x45;
  cases.push_back(
      {"a bad length field, then the clock set back days", far_damaged, {8}, {{slot(8), whole_record_size}}, far_back});

  // Three bytes cut out of a record, a bad length field three records on:
  // the cut record is not given, the two between come back.
  Bytes cut_then_bad = clean;
  cut_then_bad[20 * whole_record_size] = 0x16;
  cut_then_bad.erase(cut_then_bad.begin() + at(17) + 40, cut_then_bad.begin() + at(17) + 43);
  cases.push_back({"three bytes cut, a bad length field three records on",
                   cut_then_bad,
                   {17, 20},
                   {{slot(17), whole_record_size - 3}, {slot(20) - 3, whole_record_size}}});
  return cases;
}

TEST(ResyncWalk, GivesBackEveryWholeRecordAtItsOffset) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    const Walked walked = walk_all<ResyncWalk>(damage.log);
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < 40; ++i)
      if (std::find(damage.lost.begin(), damage.lost.end(), i) == damage.lost.end())
        expected.push_back(record_at(damage.truth, i));
    EXPECT_EQ(walked.records.size(), expected.size());
    for (std::size_t i = 0; i < std::min(expected.size(), walked.records.size()); ++i) {
      const auto& [offset, bytes] = walked.records[i];
      EXPECT_EQ(bytes, expected[i]) << "record " << i;
      // The row is the damaged log's bytes at its offset.
      ASSERT_LE(offset + whole_record_size, damage.log.size());
      EXPECT_EQ(Bytes(damage.log.begin() + static_cast<long>(offset),
                      damage.log.begin() + static_cast<long>(offset + whole_record_size)),
                bytes);
    }
    EXPECT_EQ(walked.skips, damage.skips);
    EXPECT_EQ(walked.covered, damage.log.size());
  }
}

TEST(ResyncWalk, RandomBytesGiveNoRecord) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const Bytes log = random_bytes(200000, seed);
    const Walked walked = walk_all<ResyncWalk>(log);
    EXPECT_TRUE(walked.records.empty()) << "seed " << seed;
    EXPECT_EQ(walked.covered, log.size());
  }
}

TEST(ResyncWalk, ARunAcrossTheStreamsChunksIsFound) {
  // Junk long enough that the records resume in a later chunk of the stream.
  Bytes log = random_bytes(LogStream::chunk_size + 123, 4);
  const Bytes clean = clean_log();
  log.insert(log.end(), clean.begin(), clean.end());
  const Walked walked = walk_all<ResyncWalk>(log);
  ASSERT_EQ(walked.records.size(), 40u);
  EXPECT_EQ(walked.records.front().first, LogStream::chunk_size + 123);
  EXPECT_EQ(walked.records.back().second, record_at(clean, 39));
}

// Each counter at 0xFF000000 is found, by the usual record's quick test
// too; 0xFF in every other byte is not.
TEST(HighCounters, FindEachCounterWithAHighByteOf0xFF) {
  RecordBuffer low{};
  for (std::size_t i = 0; i < counter_block_size; ++i) low[i] = i % 4 == 3 ? 0xFE : 0xFF;
  EXPECT_FALSE(any_high_counter(low.data()));
  EXPECT_EQ(high_counters(low.data()), 0u);
  for (std::size_t c = 0; c < counter_count; ++c) {
    RecordBuffer body = low;
    store_u32(body.data() + 4 * c, 0xFF000000u);
    EXPECT_TRUE(any_high_counter(body.data())) << "counter " << c;
    EXPECT_EQ(high_counters(body.data()), 1u << c) << "counter " << c;
  }
}

TEST(StartsRecordRun, NeedsRecordsWithNearTimes) {
  const Bytes clean = clean_log();
  const LogTime first = 705801600;
  const LogTime days_later = first + 3 * 86400;
  struct Case {
    const char* name;
    std::size_t size;
    bool at_end;
    const LogTime* last_given;
    bool starts;
  } cases[] = {
      {"two records", 2 * whole_record_size, false, nullptr, true},
      {"one record and the next length field, not at the end", whole_record_size + 2, false, nullptr, false},
      {"a record then the end", whole_record_size, true, nullptr, true},
      {"a record then a cut one at the end", whole_record_size + 30, true, nullptr, true},
      {"only a cut record at the end", 30, true, nullptr, false},
      {"near the last record given", 2 * whole_record_size, false, &first, true},
      {"far from the last given: four records", 4 * whole_record_size, false, &days_later, true},
      {"far from the last given: three records only", 3 * whole_record_size, false, &days_later, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(starts_record_run(clean.data(), c.size, c.at_end, c.last_given), c.starts) << c.name;
  Bytes wild = clean;
  store_u32(wild.data() + whole_record_size + 2, first + 2 * 86400);
  EXPECT_FALSE(starts_record_run(wild.data(), 4 * whole_record_size, false, nullptr)) << "the second time far";
}

// Random damage of every kind over logs that know which records were left
// intact (tools/log_gen/damage.h): nearly all come back, and no row is
// given where no intact record lies, but where a cut of a whole number of
// slots left nothing to see. resync_trial runs the long trial.
// Short erased runs inside records' bodies among the damage give no row,
// but where one lay exactly over one counter (a value of 0xFFFFFFFF, as
// logs hold).
TEST(ResyncWalk, RandomDamageGivesBackTheIntactRecordsAndNothingElse) {
  for (const log_gen::DamageMix mix : {log_gen::DamageMix::usual, log_gen::DamageMix::with_erased_runs}) {
    SCOPED_TRACE(mix == log_gen::DamageMix::usual ? "usual damage" : "with erased runs");
    log_gen::Recovery total;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      const log_gen::Recovery r = log_gen::measure_recovery(log_gen::damaged_log(20000, 60, seed, mix));
      total.intact += r.intact;
      total.recovered += r.recovered;
      EXPECT_EQ(r.false_rows, r.seamless_rows + r.counter_erasure_rows) << "seed " << seed;
      EXPECT_EQ(r.erased_rows, r.counter_erasure_rows) << "seed " << seed;
    }
    EXPECT_GE(static_cast<double>(total.recovered), 0.9995 * static_cast<double>(total.intact));
  }
}

// Long trials where damage left a record's bytes whole by chance: the
// record is intact, given back, and no other row. Seed 139: an overwrite's
// last byte is the length field's first byte it replaced. Seed 345: junk
// put in a byte into a record ends in that record's first byte, so the
// record lies whole after it.
TEST(ResyncWalk, DamageThatLeavesARecordsBytesWholeGivesIt) {
  for (std::uint64_t seed : {139u, 345u}) {
    const log_gen::Recovery r = log_gen::measure_recovery(log_gen::damaged_log(100000, 300, seed));
    EXPECT_EQ(r.false_rows, r.seamless_rows) << "seed " << seed;
  }
}

}  // namespace
}  // namespace airtally
