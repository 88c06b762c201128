// The resync walk over damaged copies of a synthetic log made here: every
// record left whole comes back at its offset in the damaged log, no other
// bytes become a row, and each stretch passed over is one skipped step.
#include "log/resync_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

TEST(ResyncWalk, UndamagedLogWalksAsThePlainWalk) {
  for (const Bytes& log : {clean_log(), log_gen::LogBuilder{}.record(705801600).cut(30).bytes, Bytes{}}) {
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
};

std::vector<Damage> damages() {
  const Bytes clean = clean_log();
  const auto at = [](std::size_t index) { return static_cast<long>(index * whole_record_size); };
  std::vector<Damage> cases;

  Bytes bad_length = clean;
  bad_length[12 * whole_record_size] = 16;
  cases.push_back({"one length field of 16", bad_length, {12}, {{12 * whole_record_size, whole_record_size}}});

  Bytes inserted = clean;
  const Bytes junk = random_bytes(37, 5);
  inserted.insert(inserted.begin() + at(20), junk.begin(), junk.end());
  cases.push_back({"random bytes between records", inserted, {}, {{20 * whole_record_size, 37}}});

  Bytes cut_out = clean;
  cut_out.erase(cut_out.begin() + at(7) + 20, cut_out.begin() + at(7) + 50);
  cases.push_back({"bytes cut out of a record", cut_out, {7}, {{7 * whole_record_size, whole_record_size - 30}}});

  Bytes zeros = clean;
  zeros.insert(zeros.begin() + at(30), 500, 0);
  cases.push_back({"a run of zeros", zeros, {}, {{30 * whole_record_size, 500}}});

  Bytes zeroed = clean;
  std::fill(zeroed.begin() + at(3), zeroed.begin() + at(5), 0);
  cases.push_back({"two records zeroed", zeroed, {3, 4}, {{3 * whole_record_size, 2 * whole_record_size}}});

  Bytes at_start = clean;
  const Bytes head = random_bytes(1000, 9);
  at_start.insert(at_start.begin(), head.begin(), head.end());
  cases.push_back({"random bytes before the first record", at_start, {}, {{0, 1000}}});

  Bytes trailing = clean;
  const Bytes tail = random_bytes(45, 11);
  trailing.insert(trailing.end(), tail.begin(), tail.end());
  cases.push_back({"random bytes after the last record", trailing, {}, {{40 * whole_record_size, 45}}});

  Bytes two = clean;
  two[25 * whole_record_size + 1] = 3;
  two[9 * whole_record_size] = 0;
  cases.push_back({"two bad length fields",
                   two,
                   {9, 25},
                   {{9 * whole_record_size, whole_record_size}, {25 * whole_record_size, whole_record_size}}});
  return cases;
}

TEST(ResyncWalk, GivesBackEveryWholeRecordAtItsOffset) {
  const Bytes clean = clean_log();
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    const Walked walked = walk_all<ResyncWalk>(damage.log);
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < 40; ++i)
      if (std::find(damage.lost.begin(), damage.lost.end(), i) == damage.lost.end())
        expected.push_back(record_at(clean, i));
    ASSERT_EQ(walked.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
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

TEST(StartsRecordRun, NeedsWholeRecordsInOrder) {
  const Bytes clean = clean_log();
  const LogTime first = 705801600;
  const LogTime later = first + 3600;
  struct Case {
    const char* name;
    std::size_t size;
    bool at_end;
    const LogTime* floor;
    bool starts;
  } cases[] = {
      {"four records", 4 * whole_record_size, false, nullptr, true},
      {"fewer bytes than a run, not at the end", 3 * whole_record_size, false, nullptr, false},
      {"two records then the end", 2 * whole_record_size, true, nullptr, true},
      {"a record then a cut one at the end", whole_record_size + 30, true, nullptr, true},
      {"only a cut record at the end", 30, true, nullptr, false},
      {"times at the floor", 4 * whole_record_size, false, &first, true},
      {"times before the floor", 4 * whole_record_size, false, &later, false},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_record_run(clean.data(), c.size, c.at_end, c.floor), c.starts) << c.name;
  Bytes backwards = clean;
  log_gen::Bytes earlier;
  log_gen::append_u32(earlier, first - 60);
  std::copy(earlier.begin(), earlier.end(), backwards.begin() + 2 * whole_record_size + 2);
  EXPECT_FALSE(starts_record_run(backwards.data(), 4 * whole_record_size, false, nullptr)) << "a time steps back";
}

}  // namespace
}  // namespace airtally
