/*
 * Builds a synthetic log, damages its bytes from a seed and keeps account of which records survive
 * and where, then scores the resync walk against that account. damaged_log draws the events first
 * and sorts them by offset, encodes the records with the clock steps already in their times, and
 * applies the byte changes from the last event to the first. Each change marks the records it
 * touches and notes how far it shifts what follows; a final pass turns those notes into offsets in
 * the damaged bytes. measure_recovery relies on the ascending order of these lists for its binary
 * searches.
 */
#include "log_gen/damage.h"

#include <algorithm>
#include <memory>

#include "log/log_stream.h"
#include "log/resync_walk.h"
#include "log/time_base.h"
#include "log_gen/random.h"
#include "log_gen/synthetic_log.h"

namespace airtally::log_gen {
namespace {

struct Event {
  std::uint64_t at = 0;  // byte offset in the undamaged log (a record's, for a field or the clock)
  DamageKind kind = DamageKind::junk;
};

// Both ends are included: between(random, 70, 400) adds 0 to 330 to 70. A range over all 32-bit
// values would wrap the count to 0 and give `low`.
std::uint32_t between(Random& random, std::uint32_t low, std::uint32_t high) {
  return low + random.below(high - low + 1);
}

}  // namespace

DamagedLog damaged_log(std::size_t records, std::size_t damages, std::uint64_t seed, DamageMix mix) {
  // An odd seed is never 0, so the damages never start from Random's fixed state. The log draws
  // from its own generator, so the number of damages does not alter its counters.
  Random random(seed * 2 + 1);
  const std::uint64_t size = records * whole_record_size;
  std::vector<Event> events;
  for (std::size_t d = 0; d < damages; ++d) {
    const auto kind = static_cast<DamageKind>(random.below(mix == DamageMix::usual ? damage_kinds : damage_kinds + 1));
    // The offset is taken modulo the log's size, so there must be a record as soon as there is a
    // damage.
    const std::uint64_t at = (std::uint64_t{random.next()} << 32 | random.next()) % size;
    const bool at_record = kind == DamageKind::bad_length || kind == DamageKind::wild_time ||
                           kind == DamageKind::clock_back || kind == DamageKind::erased_run;
    // Kinds that act on a record's fields are moved back to its start: offset 150 becomes 140, the
    // start of record 2.
    events.push_back({at_record ? at - at % whole_record_size : at, kind});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  // Of damages at the same offset one stays, so a log may get fewer than asked for. Offsets then
  // strictly ascend, which leaves each event at least one byte of room.
  events.erase(std::unique(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at == b.at; }),
               events.end());

  // The records, the clock set back where a step is.
  DamagedLog log;
  log.records = records;
  SyntheticLog synthetic(SyntheticLogOptions{.seed = seed});
  // No kind adds more than 500 bytes, so the later insertions never outgrow this.
  log.bytes.reserve(size + damages * 500);
  LogTime back = 0;
  std::size_t next_event = 0;
  for (std::size_t i = 0; i < records; ++i) {
    // Steps add up and last: 600 seconds at record 3 and 1000 at record 5 set the clock back 1600
    // from record 5 on.
    for (; next_event < events.size() && events[next_event].at <= i * whole_record_size; ++next_event)
      if (events[next_event].kind == DamageKind::clock_back && events[next_event].at == i * whole_record_size)
        back += between(random, 600, 3 * 86400);
    const SyntheticRecord record = synthetic.next();
    const WholeRecord bytes = encode_record(record.time - back, record.counters);
    log.bytes.insert(log.bytes.end(), bytes.begin(), bytes.end());
  }

  // The changes of bytes, from the last back, each short of the next.
  std::vector<bool> touched(records, false);
  std::vector<std::uint64_t> seamless;                            // the records a seamless cut begins in
  std::vector<std::uint64_t> counter_erasures;                    // the records erased over exactly one counter
  std::vector<std::pair<std::uint64_t, std::int64_t>> moves;      // offset, bytes put in (or cut out, < 0)
  const auto touch = [&](std::uint64_t from, std::uint64_t to) {  // bytes [from, to) changed
    // Marks every record that shares a byte with the range: bytes 69 to 70, touch(69, 71), mark
    // records 0 and 1.
    for (std::uint64_t i = from / whole_record_size; i < records && i * whole_record_size < to; ++i) touched[i] = true;
  };
  const auto random_bytes = [&](std::size_t count) {
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random.next());
    return bytes;
  };
  // Going backwards, a change shifts only bytes behind it, so the offsets of the events still to
  // come hold in log.bytes as they did in the undamaged log.
  for (std::size_t e = events.size(); e-- > 0;) {
    const std::uint64_t at = events[e].at;
    const std::uint64_t room = (e + 1 < events.size() ? events[e + 1].at : size) - at;
    const auto in_place = [&](std::uint32_t low, std::uint32_t high, std::uint8_t fill, bool random_fill) {
      if (room < low) return;  // too close to the next damage to be one that shows
      const std::uint64_t count = std::min<std::uint64_t>(between(random, low, high), room);
      const Bytes junk = random_bytes(count);
      for (std::uint64_t k = 0; k < count; ++k) {
        // A byte written over with the value it held is not changed: the
        // record it lies in may still be intact.
        const std::uint8_t value = random_fill ? junk[k] : fill;
        if (log.bytes[at + k] == value) continue;
        log.bytes[at + k] = value;
        touch(at + k, at + k + 1);
      }
    };
    const auto put_in = [&](const Bytes& bytes) {
      // Bytes put in whose last byte is the one before them read as the
      // same bytes put in a byte earlier: where that reaches a record's
      // start, the record lies whole after them.
      std::uint64_t from = at;
      // With junk ending in 0x44 0x00 put in at 72, the two bytes before it, record 1's length
      // field, match its end. `from` goes back to 70 and record 1 counts as intact, moved by the
      // junk's size. The modulo goes round the inserted bytes again when the match is longer than
      // they are.
      for (std::size_t shifted = 0; from % whole_record_size != 0; ++shifted, --from)
        if (log.bytes[from - 1] != bytes[bytes.size() - 1 - shifted % bytes.size()]) break;
      log.bytes.insert(log.bytes.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
      if (from % whole_record_size != 0) touch(from, from + 1);
      moves.emplace_back(from, static_cast<std::int64_t>(bytes.size()));
    };
    switch (events[e].kind) {
      case DamageKind::junk:
        put_in(random_bytes(between(random, 1, 500)));
        break;
      case DamageKind::cut: {
        const std::uint64_t count = std::min<std::uint64_t>(between(random, 1, 300), room);
        log.bytes.erase(log.bytes.begin() + static_cast<long>(at), log.bytes.begin() + static_cast<long>(at + count));
        touch(at, at + count);
        moves.emplace_back(at, -static_cast<std::int64_t>(count));
        // A cut of 140 bytes at 75 joins the first 5 bytes of record 1 to the last 65 of record 3.
        // The same cut at 70 just drops two records and leaves no seam.
        if (count % whole_record_size == 0 && at % whole_record_size != 0) seamless.push_back(at / whole_record_size);
        break;
      }
      case DamageKind::overwrite:
        in_place(70, 400, 0, true);
        break;
      case DamageKind::zeros:
        if (random.below(2) == 0)
          in_place(70, 400, 0, false);
        else
          put_in(Bytes(between(random, 1, 400), 0));
        break;
      case DamageKind::bad_length: {
        // The length field must end before the next damage begins, or the two would overlap.
        if (room < 2) break;
        std::uint16_t length = record_size;
        while (length == record_size) length = static_cast<std::uint16_t>(random.next());
        store_u16(log.bytes.data() + at, length);
        touch(at, at + 1);
        break;
      }
      case DamageKind::burst:
        in_place(70, 1024, 0xFF, false);
        break;
      case DamageKind::wild_time: {
        if (room < 6) break;
        const LogTime old = load_u32(log.bytes.data() + at + 2);
        LogTime wild = old;
        while (times_near(wild, old)) wild = random.next();
        store_u32(log.bytes.data() + at + 2, wild);
        touch(at, at + 1);
        break;
      }
      case DamageKind::erased_run: {
        if (room < whole_record_size) break;
        const std::uint32_t count = between(random, 4, counter_block_size);
        // The body starts 6 bytes in, after length and time. The longer the run, the fewer places
        // it can start; one of 64 bytes can only start at the body's first.
        const std::uint64_t from = at + 6 + random.below(counter_block_size - count + 1);
        if (count == 4 && (from - at - 6) % 4 == 0) counter_erasures.push_back(at / whole_record_size);
        for (std::uint64_t k = from; k < from + count; ++k) {
          if (log.bytes[k] == 0xFF) continue;
          log.bytes[k] = 0xFF;
          touch(k, k + 1);
        }
        break;
      }
      case DamageKind::clock_back:
        break;
    }
  }

  // Where each intact record lies: moved by the bytes put in or cut out
  // before it.
  std::sort(moves.begin(), moves.end());
  // Signed, as cuts can outweigh insertions. With 30 bytes put in at 75, record 2 moves from 140
  // to 170 while record 0 stays. A change exactly at a record's start moves that record too.
  std::int64_t moved = 0;
  std::size_t next_move = 0;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint64_t offset = i * whole_record_size;
    for (; next_move < moves.size() && moves[next_move].first <= offset; ++next_move) moved += moves[next_move].second;
    if (std::find(seamless.begin(), seamless.end(), i) != seamless.end())
      log.seamless_cuts.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + moved));
    if (std::find(counter_erasures.begin(), counter_erasures.end(), i) != counter_erasures.end())
      log.counter_erasures.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + moved));
    if (touched[i]) continue;
    IntactRecord record;
    record.offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + moved);
    // Copied from the damaged bytes, so the time kept is the stepped one.
    std::copy_n(log.bytes.begin() + static_cast<long>(record.offset), whole_record_size, record.bytes.begin());
    log.intact.push_back(record);
  }
  return log;
}

Recovery measure_recovery(const DamagedLog& log) {
  Recovery recovery;
  recovery.intact = log.intact.size();
  MemorySource source(log.bytes);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  ResyncWalk walk(*stream, time_base);
  WalkStep step;
  while (walk.next(step)) {
    if (step.outcome != ReadOutcome::complete) continue;
    const auto found = std::lower_bound(log.intact.begin(), log.intact.end(), step.offset,
                                        [](const IntactRecord& r, std::uint64_t offset) { return r.offset < offset; });
    // The walk hands over time and body apart, so the 70 bytes are put together again to compare
    // them whole with the intact record at that offset.
    WholeRecord given{};
    store_u16(given.data(), record_size);
    store_u32(given.data() + 2, step.time);
    std::copy(walk.body().begin(), walk.body().end(), given.begin() + 6);
    for (std::size_t c = 0; c < counter_count; ++c)
      if (walk.body()[4 * c + 3] == 0xFF) {
        // Counted once per row, before the row is judged, so it may also be among the recovered or
        // false rows.
        ++recovery.erased_rows;
        break;
      }
    if (found != log.intact.end() && found->offset == step.offset && found->bytes == given)
      ++recovery.recovered;
    else if (++recovery.false_rows; std::binary_search(log.seamless_cuts.begin(), log.seamless_cuts.end(), step.offset))
      ++recovery.seamless_rows;
    else if (std::binary_search(log.counter_erasures.begin(), log.counter_erasures.end(), step.offset))
      ++recovery.counter_erasure_rows;
  }
  return recovery;
}

}  // namespace airtally::log_gen
