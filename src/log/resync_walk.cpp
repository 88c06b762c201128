#include "log/resync_walk.h"

namespace airtally {
namespace {

// Bytes looked at to judge the record at the position: its own and a run
// that may start anywhere inside them.
constexpr std::size_t judge_window = whole_record_size + resync_run * whole_record_size;

}  // namespace

bool starts_record_run(const std::uint8_t* bytes, std::size_t size, bool at_end, const LogTime* floor) {
  LogTime previous = floor != nullptr ? *floor : 0;
  for (std::size_t k = 0; k < resync_run; ++k) {
    const std::size_t offset = k * whole_record_size;
    if (size - offset < whole_record_size) {
      // Only the log's end may cut the run short, after a whole record.
      if (!at_end || k == 0) return false;
      return size - offset < 2 || is_usual_length(bytes + offset);
    }
    if (!is_usual_length(bytes + offset)) return false;
    const LogTime time = load_u32(bytes + offset + 2);
    if ((k > 0 || floor != nullptr) && time < previous) return false;
    previous = time;
  }
  return true;
}

bool ResyncWalk::next(WalkStep& step) {
  if (log_.at_end() || log_.failed()) return false;
  const std::size_t have = log_.fill(judge_window);
  const std::uint8_t* bytes = log_.peek(have);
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
  // A whole record followed by the next one's length field, or by the end.
  if (have - whole_record_size < 2 || is_usual_length(bytes + whole_record_size)) return read(step);
  // Followed by something else: either bytes were cut out of this record
  // and the records resume inside it, or it is whole and damage follows.
  const LogTime* floor = have_time_ ? &last_time_ : nullptr;
  for (std::size_t start = 1; start < whole_record_size; ++start)
    if (is_usual_length(bytes + start) && starts_record_run(bytes + start, have - start, have < judge_window, floor)) {
      skip(step, start);
      log_.consume(start);
      return true;
    }
  return read(step);
}

bool ResyncWalk::read(WalkStep& step) {
  step.skipped = false;
  const bool made = walk_.next(step);
  if (made && step.outcome == ReadOutcome::complete) {
    have_time_ = true;
    last_time_ = step.time;
  }
  return made;
}

void ResyncWalk::skip(WalkStep& step, std::uint64_t size) {
  step = WalkStep{};
  step.skipped = true;
  step.offset = log_.position();
  step.size = size;
  step.time = last_time_;
}

void ResyncWalk::skip_to_run(WalkStep& step) {
  const std::uint64_t from = log_.position();
  const LogTime* floor = have_time_ ? &last_time_ : nullptr;
  constexpr std::size_t window = resync_run * whole_record_size;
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
    if (is_usual_length(bytes) && starts_record_run(bytes, have, have < window, floor)) break;
    log_.consume(1);
  }
  const std::uint64_t to = log_.position();
  skip(step, to - from);
  step.offset = from;
  step.at_end = to_end;
}

}  // namespace airtally
