#include "log/resync_walk.h"

namespace airtally {
namespace {

// Bytes looked at to judge a record the usual test did not decide: its own
// and the next slot, where a run start may be, and a run of far_run records
// from the last of those offsets.
constexpr std::size_t judge_window = 2 * whole_record_size + far_run * whole_record_size;
static_assert(judge_window <= LogStream::chunk_size);

LogTime time_at(const std::uint8_t* record) {
  return load_u32(record + 2);
}

}  // namespace

bool starts_record_run(const std::uint8_t* bytes, std::size_t size, bool at_end, const LogTime* last_given) {
  if (size < 6) return false;
  const std::size_t run = last_given == nullptr || times_near(*last_given, time_at(bytes)) ? near_run : far_run;
  for (std::size_t k = 0; k < run; ++k) {
    const std::size_t offset = k * whole_record_size;
    if (size - offset < whole_record_size) {
      // Only the log's end may cut the run short, after a whole record.
      if (!at_end || k == 0) return false;
      return size - offset < 2 || is_usual_length(bytes + offset);
    }
    if (!is_usual_length(bytes + offset)) return false;
    if (k > 0 && !times_near(time_at(bytes + offset - whole_record_size), time_at(bytes + offset))) return false;
  }
  return true;
}

bool erased_run_unshown(const std::uint8_t* body, std::uint32_t shown) {
  for (std::size_t start = 0; start < counter_block_size;) {
    if (body[start] != 0xFF) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < counter_block_size && body[end] == 0xFF) ++end;
    const bool one_counter = end - start == 4 && start % 4 == 0;
    if (end - start >= 4 && !one_counter) {
      // The counters it touches, a bit each.
      const std::uint32_t touched = (std::uint32_t{2} << ((end - 1) / 4)) - (std::uint32_t{1} << (start / 4));
      if ((touched & shown) == 0) return true;
    }
    start = end;
  }
  return false;
}

bool ResyncWalk::judge(WalkStep& step) {
  const std::size_t have = log_.fill(judge_window);
  const std::uint8_t* bytes = log_.peek(have);
  const bool at_end = have < judge_window;  // the log ends within the bytes seen
  if (have < whole_record_size) {
    // The log's last bytes: a cut record is reported as the plain walk
    // reads it; bytes that cannot start a record are passed over.
    if (have < 2 || is_usual_length(bytes)) return read(step);
    skip_to_run(step);
    return true;
  }
  if (!is_usual_length(bytes)) {
    skip_to_run(step);
    return true;
  }
  const LogTime time = time_at(bytes);
  const std::size_t rest = have - whole_record_size;
  bool have_next = false;
  LogTime next_time = 0;
  if (rest >= 6 && is_usual_length(bytes + whole_record_size) && times_near(time, time_at(bytes + whole_record_size))) {
    // the usual record, near the log's end
    have_next = true;
    next_time = time_at(bytes + whole_record_size);
  } else if (rest < 2 || (rest < whole_record_size && is_usual_length(bytes + whole_record_size))) {
    // the log ends at the record or in a cut one
  } else {
    const LogTime* given = have_given_ ? &last_given_ : nullptr;
    constexpr std::size_t last = 2 * whole_record_size;
    std::size_t run = 0;
    for (std::size_t start = 1; start <= last && start + whole_record_size <= have; ++start)
      if (is_usual_length(bytes + start) && starts_record_run(bytes + start, have - start, at_end, given)) {
        run = start;
        break;
      }
    if (run == 0 && at_end && have == last) run = have;  // the log's end, one slot on, stands for a run start
    // The next slot wholly of one byte value that the record's last byte
    // is not, or of one byte value after a length field of 68: a burst or
    // zeros that began at the record's end, or after the next length field.
    const std::size_t fill_from =
        is_usual_length(bytes + whole_record_size) ? whole_record_size + 2 : whole_record_size;
    bool filled = rest >= whole_record_size && bytes[whole_record_size - 1] != bytes[whole_record_size];
    for (std::size_t k = fill_from + 1; filled && k < last; ++k) filled = bytes[k] == bytes[fill_from];
    // Records resume one slot on: only that slot's length field or time
    // was damaged.
    const bool slot_damaged = run == last && (is_usual_length(bytes + whole_record_size) ||
                                              times_near(time, time_at(bytes + whole_record_size)));
    // A length field of 68 at the record's end, and no records resuming
    // within the next two slots: the next record's time (wild) and what
    // follows it were damaged, not this record. Bytes cut out of it would
    // leave records resuming within them, and junk reads as 68 there once
    // in 65,536.
    const bool next_length_alone = run == 0 && is_usual_length(bytes + whole_record_size);
    if (run != whole_record_size && !slot_damaged && !filled && !next_length_alone) {
      // Cut, or in doubt: passed over up to the run start.
      if (run == 0) {
        skip_to_run(step);
      } else {
        skip(step, run, run == have && at_end);
        log_.consume(run);
      }
      return true;
    }
    if (run != 0 && run < have) {
      have_next = true;
      next_time = time_at(bytes + run);
    }
  }
  const bool plausible = (!have_given_ && !have_next) || (have_given_ && times_near(last_given_, time)) ||
                         (have_next && times_near(time, next_time));
  if (!plausible || erased(bytes, rest)) {
    // A wild time or an erased run: the record and what follows it up to
    // the next step.
    skip(step, whole_record_size, have == whole_record_size);
    log_.consume(whole_record_size);
    return true;
  }
  const std::uint32_t high = high_counters(bytes + 6);
  shown_twice_ |= shown_once_ & high;
  shown_once_ |= high;
  return read(step);
}

bool ResyncWalk::erased(const std::uint8_t* bytes, std::size_t rest) const {
  if (!erased_run_unshown(bytes + 6, shown_twice_)) return false;
  if (!have_given_ && rest < 2) return false;  // the log's one record: nothing to judge by
  // The next record, of length 68 and near in time, holds such a counter,
  // and a length field of 68 or the log's end follows it.
  const std::uint8_t* next = bytes + whole_record_size;
  const bool next_shows = rest >= whole_record_size && is_usual_length(next) &&
                          times_near(time_at(bytes), time_at(next)) && high_counters(next + 6) != 0 &&
                          (rest < whole_record_size + 2 || is_usual_length(next + whole_record_size));
  return !next_shows;
}

void ResyncWalk::skip(WalkStep& step, std::uint64_t size, bool to_end) {
  step = WalkStep{};
  step.skipped = true;
  step.offset = log_.position();
  step.size = size;
  step.time = last_given_;
  step.at_end = to_end;
}

void ResyncWalk::skip_to_run(WalkStep& step) {
  const std::uint64_t from = log_.position();
  const LogTime* given = have_given_ ? &last_given_ : nullptr;
  constexpr std::size_t window = far_run * whole_record_size;
  bool to_end = false;
  log_.consume(1);
  for (;;) {
    const std::size_t have = log_.fill(window);
    if (have < whole_record_size) {
      log_.consume(have);  // no record fits in what is left
      to_end = true;
      break;
    }
    const std::uint8_t* bytes = log_.peek(have);
    if (is_usual_length(bytes) && starts_record_run(bytes, have, have < window, given)) break;
    log_.consume(1);
  }
  const std::uint64_t to = log_.position();
  skip(step, to - from, to_end);
  step.offset = from;
}

}  // namespace airtally
