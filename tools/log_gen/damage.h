// Damaged copies of synthetic logs that know their own truth: which records
// the damage left intact and at which offset each lies in the damaged
// bytes. The resync walk is measured against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "log_gen/log_builder.h"

namespace airtally::log_gen {

// What can happen to a log's bytes. Every kind but a clock step is a change
// of bytes at a random offset (not only at a record's start).
enum class DamageKind {
  junk,        // 1 to 500 random bytes put in
  cut,         // 1 to 300 bytes cut out
  overwrite,   // 70 to 400 bytes replaced in place by random ones
  zeros,       // 70 to 400 bytes replaced in place by zeros, or put in (half of them)
  bad_length,  // a record's length field set to another value
  burst,       // 70 to 1024 bytes replaced in place by 0xFF, as erased flash reads
  wild_time,   // a record's time set to a random one at least a day from it
  clock_back,  // the clock set back from 10 minutes to 3 days from a record on
  // 4 to 64 bytes of one record's body replaced by 0xFF, as a short erased
  // run leaves them, the length field and time whole; drawn only when asked
  // (DamageMix::with_erased_runs).
  erased_run,
};
inline constexpr std::size_t damage_kinds = 8;  // the kinds drawn by default: all but erased_run

// Which kinds a damaged log draws from.
enum class DamageMix {
  usual,             // the first damage_kinds kinds
  with_erased_runs,  // those and erased_run
};

// A record is intact when no damage changed, cut or put bytes inside its
// 70 bytes and its time was not made wild: its bytes lie unchanged at
// `offset` in the damaged log. (Its time is the one the log's clock gave
// it: after a clock step, the stepped time.) Bytes put in or cut out
// between two records, and changes outside it, leave it intact.
struct IntactRecord {
  std::uint64_t offset = 0;
  WholeRecord bytes{};
};

struct DamagedLog {
  Bytes bytes;
  std::vector<IntactRecord> intact;  // in offset order
  // Where a cut of a whole number of slots, begun inside a record, left a
  // record's head joined to a later record's tail: 70 bytes of length 68,
  // between records, that no reading of the bytes can tell from a whole
  // record (the log holds no check of a record's body). In offset order.
  std::vector<std::uint64_t> seamless_cuts;
  // Where an erased run lies exactly over one counter's four bytes: a
  // counter of 0xFFFFFFFF, which logs hold as a value of their own, so that
  // no reading can tell the record from an intact one. In offset order.
  std::vector<std::uint64_t> counter_erasures;
  std::size_t records = 0;  // the records before the damage
};

// A synthetic log of `records` records, one a minute, with `damages`
// damages of kinds drawn evenly from `mix`, at random offsets; each change
// of bytes is kept short of the next damage's offset, so that the truth
// stays known.
DamagedLog damaged_log(std::size_t records, std::size_t damages, std::uint64_t seed, DamageMix mix = DamageMix::usual);

// How the resync walk did on a damaged log.
struct Recovery {
  std::size_t intact = 0;         // intact records
  std::size_t recovered = 0;      // intact records given at their offset (so with their bytes)
  std::size_t false_rows = 0;     // records given at an offset where no intact record lies
  std::size_t seamless_rows = 0;  // of them, rows at a seamless cut
  std::size_t erased_rows = 0;    // rows given with a counter whose high byte is 0xFF (none is in a synthetic log)
  std::size_t counter_erasure_rows = 0;  // of the other rows, rows at an erasure of exactly one counter
};

Recovery measure_recovery(const DamagedLog& log);

}  // namespace airtally::log_gen
