// Reading a log that grows as it is read (a followed log, whose reads fall
// short without ending it) and a log read only to a limit, each held
// against the plain reading of the same bytes from memory.
#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log/log_reading.h"
#include "log_gen/damage.h"
#include "log_gen/log_builder.h"
#include "log_gen/random.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

using log_gen::Bytes;

// A log that arrives a few bytes at a time, as a followed log's do: each
// read gives at most a random handful of bytes, and only the end gives none.
// With `lag`, a look ahead finds at times that no more has arrived yet, as
// between the writes of a followed log's writer.
class DribbleSource final : public ByteSource {
 public:
  DribbleSource(const Bytes& bytes, std::uint64_t seed, bool lag) : bytes_(bytes), random_(seed), lag_(lag) {}
  std::size_t read_now(std::uint8_t* dest, std::size_t size) override {
    if (lag_ && random_.next() % 3 == 0) return 0;
    return read(dest, size);
  }
  std::size_t read(std::uint8_t* dest, std::size_t size) override {
    const std::size_t piece = 1 + random_.next() % 97;
    const std::size_t got = std::min({size, piece, bytes_.size() - given_});
    std::copy_n(bytes_.begin() + static_cast<long>(given_), got, dest);
    given_ += got;
    return got;
  }
  bool failed() const override { return false; }
  bool may_grow() const override { return true; }
  int error_number() const { return 0; }

 private:
  const Bytes& bytes_;
  std::size_t given_ = 0;
  log_gen::Random random_;
  bool lag_;
};

// The same bytes all at once, as a file read to its end gives them.
class WholeSource final : public ByteSource {
 public:
  explicit WholeSource(const Bytes& bytes) : memory_(bytes) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override { return memory_.read(dest, size); }
  bool failed() const override { return false; }
  int error_number() const { return 0; }

 private:
  MemorySource memory_;
};

// Every step of a walk, with the body of each complete record.
struct Step {
  ReadOutcome outcome;
  std::uint64_t offset, size;
  LogTime time;
  bool at_end, skipped;
  Bytes body;
  bool operator==(const Step&) const = default;
};

struct Walked {
  std::vector<Step> steps;
  WalkedLog log;
};

struct NoCheck {
  void add(const WalkStep&) {}
  void finish() {}
};

template <typename Source>
Walked walk_all(Source& source, WalkOptions options) {
  Walked walked;
  TimeBase time_base;
  NoCheck check;
  walked.log = walk_source(source, time_base, options, check, [&](const WalkStep& s, const auto& walk) {
    Bytes body;
    if (s.outcome == ReadOutcome::complete) body.assign(walk.body().begin(), walk.body().end());
    walked.steps.push_back({s.outcome, s.offset, s.size, s.time, s.at_end, s.skipped, body});
    return true;
  });
  return walked;
}

struct GrowingLog {
  std::string name;
  Bytes bytes;
  // Whether its records are whole but for one cut at the end: a look ahead
  // that finds no more yet decides as the whole bytes do. Near damage the
  // resync walk may decide otherwise on the bytes that have arrived.
  bool sound;
};

std::vector<GrowingLog> logs() {
  return {
      {"clean", log_gen::synthetic_log(300), true},
      {"cut in a body", log_gen::LogBuilder{}.record(705801600).record(705801660).cut(30).bytes, true},
      {"cut in a length field", log_gen::LogBuilder{}.record(705801600).cut(69).bytes, true},
      {"damaged", log_gen::damaged_log(400, 12, 7).bytes, false},
      {"one byte", Bytes{0x44}, true},
      {"empty", Bytes{}, true},
  };
}

TEST(GrowingSource, WalksAsTheWholeBytesDo) {
  for (const GrowingLog& log : logs()) {
    for (const bool resync : {false, true}) {
      for (const bool lag : {false, true}) {
        if (lag && !log.sound) continue;
        SCOPED_TRACE(log.name + (resync ? " with resync" : " without resync") + (lag ? ", lagging" : ""));
        WholeSource whole(log.bytes);
        const Walked expected = walk_all(whole, {.resync = resync});
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
          DribbleSource dribble(log.bytes, seed, lag);
          const Walked got = walk_all(dribble, {.resync = resync});
          EXPECT_EQ(got.steps, expected.steps);
          EXPECT_EQ(got.log.fault, LogFault::none);
        }
      }
    }
  }
}

// A log read to a limit reads as the log of its first `limit` bytes, its
// fingerprint that of those bytes.
TEST(LimitSource, ReadsAsTheBytesBeforeTheLimit) {
  const Bytes bytes = log_gen::damaged_log(200, 6, 3).bytes;
  for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{69}, std::uint64_t{70}, std::uint64_t{4321},
                                    std::uint64_t{bytes.size()}, std::uint64_t{bytes.size() + 10}}) {
    SCOPED_TRACE(limit);
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::uint64_t>(limit, bytes.size())));
    WholeSource whole(bytes), short_log(prefix);
    const Walked limited = walk_all(whole, {.resync = true, .fingerprint = true, .limit = limit});
    const Walked expected = walk_all(short_log, {.resync = true, .fingerprint = true});
    EXPECT_EQ(limited.steps, expected.steps);
    EXPECT_EQ(limited.log.content.size(), prefix.size());
    EXPECT_EQ(limited.log.content.hash(), expected.log.content.hash());
  }
}

}  // namespace
}  // namespace airtally
