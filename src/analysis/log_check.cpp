#include "analysis/log_check.h"

namespace airtally {

void LogCheck::note(const Problem& problem) {
  ++problem_count;
  if (listed == problems.size()) return;
  // A verdict on a held record can come after the next record's own
  // problems: it goes in before them, so that the list stays in offset order.
  std::size_t at = listed++;
  for (; at > 0 && problems[at - 1].offset > problem.offset; --at) problems[at] = problems[at - 1];
  problems[at] = problem;
  // The listed problems still being filled in move with the ones after them.
  for (std::size_t* index : {&awaiting_after_, &counting_step_})
    if (*index != no_skip && *index >= at) ++*index;
}

void LogCheck::accept(const Timed& record) {
  if (counts_intervals && have_order_ && !after_skip_)  // not across the time a skip lost
    note_interval(order_time_, record.time, record.offset, record.complete);
  after_skip_ = false;
  have_order_ = true;
  order_time_ = record.time;
  if (counts_intervals && record.complete) {
    have_whole_ = true;
    whole_time_ = record.time;
  }
  if (!record.complete) return;
  if (!has_span) first_time = record.time;
  has_span = true;
  last_time = record.time;
  if (watcher != nullptr) watcher->in_order(record.offset, record.time);
}

void LogCheck::out_of_order(const Timed& record, bool has_previous, LogTime previous, LogTime next) {
  note({.kind = ProblemKind::time_out_of_order,
        .offset = record.offset,
        .time = record.time,
        .previous = previous,
        .next = next,
        .has_previous = has_previous});
}

void LogCheck::step_back(const Timed& record, LogTime previous) {
  const std::size_t listed_before = listed;
  const Problem step{.kind = ProblemKind::time_backwards,
                     .offset = record.offset,
                     .time = record.time,
                     .previous = previous,
                     .interval = rhythm_.interval};
  note(step);
  if (!counts_intervals) return;
  // The records from this one on up to `previous` are counted as accepted.
  counting_step_ = listed > listed_before ? listed - 1 : no_skip;
  step_until_ = previous;
  if (watcher != nullptr) watcher->set_back(set_back_seconds(step));
}

void LogCheck::note_interval(LogTime previous, LogTime time, std::uint64_t offset, bool whole) {
  intervals_.note(previous, time);
  if (counting_step_ != no_skip) {
    if (time <= step_until_)
      ++problems[counting_step_].shared;
    else
      counting_step_ = no_skip;
  }
  // The rhythm and holes are measured between complete records alone: a
  // cut record's time may be anything.
  if (!whole || !have_whole_ || time <= whole_time_) return;
  previous = whole_time_;
  const std::uint32_t seconds = time - previous;
  const std::uint32_t before = rhythm_.interval;
  const bool in_rhythm = rhythm_.note(seconds);
  if (in_rhythm && pending_count_ > 0) resolve_pending(rhythm_.interval);
  if (hole_seconds != 0) {
    if (seconds > hole_seconds) note_hole(previous, time, offset, before);
    return;
  }
  if (in_rhythm) return;  // close to the interval before it: the rhythm itself
  // Longer than a few of the rhythm before it (or with none known yet): it
  // waits for the rhythm after it.
  if (before != 0 && !is_hole(seconds, before)) return;
  if (pending_count_ == pending_.size()) {
    // Far too many stretches with no rhythm between: the oldest is judged
    // by the rhythm before it alone.
    judge_alone(pending_[0]);
    for (std::size_t i = 1; i < pending_count_; ++i) pending_[i - 1] = pending_[i];
    --pending_count_;
  }
  pending_[pending_count_++] = {previous, time, offset, before};
}

void LogCheck::resolve_pending(std::uint32_t after) {
  // The rhythm after is the last stretch's alone: the ones before it have
  // another long stretch between them and it.
  for (std::size_t i = 0; i + 1 < pending_count_; ++i) judge_alone(pending_[i]);
  const Stretch& s = pending_[pending_count_ - 1];
  const std::uint32_t interval = std::max(s.before, after);
  if (is_hole(s.to - s.from, interval)) note_hole(s.from, s.to, s.offset, interval);
  pending_count_ = 0;
}

void LogCheck::judge_alone(const Stretch& s) {
  const std::uint64_t seconds = s.to - s.from;
  if (s.before != 0 ? is_hole(seconds, s.before) : seconds > hole_without_rhythm)
    note_hole(s.from, s.to, s.offset, s.before);
}

void LogCheck::note_hole(LogTime from, LogTime to, std::uint64_t offset, std::uint32_t interval) {
  const Problem hole{.kind = ProblemKind::hole,
                     .offset = offset,
                     .has_before = true,
                     .before = from,
                     .has_after = true,
                     .after = to,
                     .interval = interval != 0 ? interval : intervals_.usual()};
  note(hole);
}

// Gives the verdict on the held records now that `next`'s time is known;
// keeps them held while the log's first record is still in doubt.
void LogCheck::judge(const Timed& next) {
  if (held_count_ == 0) return;
  const LogTime n = next.time;
  if (held_count_ == 2) {  // the first record, and a second one earlier than it
    const Timed& a = held_[0];
    const Timed& b = held_[1];
    if (n >= b.time && n < a.time) {
      out_of_order(a, false, 0, b.time);
      accept(b);
    } else if (n >= a.time) {
      accept(a);
      out_of_order(b, true, a.time, n);
    } else {
      accept(a);
      step_back(b, a.time);
      accept(b);
    }
    held_count_ = 0;
    return;
  }
  const Timed& h = held_[0];
  if (!have_order_) {
    if (n < h.time) return;  // which of the two is out of order is not known yet
    accept(h);
  } else if (h.time >= order_time_) {
    if (n < h.time && n >= order_time_)
      out_of_order(h, true, order_time_, n);
    else
      accept(h);
  } else if (n >= order_time_) {
    out_of_order(h, true, order_time_, n);
  } else {
    step_back(h, order_time_);
    accept(h);
  }
  held_count_ = 0;
}

void LogCheck::finish() {
  judge_held();
  awaiting_after_ = no_skip;
  counting_step_ = no_skip;
  const std::uint32_t interval = intervals_.usual();
  // The stretches still waiting have no rhythm after them.
  for (std::size_t i = 0; i < pending_count_; ++i) judge_alone(pending_[i]);
  pending_count_ = 0;
  for (std::size_t i = 0; i < listed; ++i)
    if (problems[i].interval == 0 &&
        (problems[i].kind == ProblemKind::skipped || problems[i].kind == ProblemKind::hole))
      problems[i].interval = interval;
  // A log with complete records but none in order has the span of them all.
  if (has_span || complete == 0) return;
  has_span = true;
  first_time = any_first_time_;
  last_time = any_last_time_;
}

void LogCheck::judge_held() {
  if (held_count_ == 2) {
    accept(held_[0]);
    step_back(held_[1], held_[0].time);
    accept(held_[1]);
  } else if (held_count_ == 1) {
    if (have_order_ && held_[0].time < order_time_) step_back(held_[0], order_time_);
    accept(held_[0]);
  }
  held_count_ = 0;
}

void LogCheck::skip(const WalkStep& step) {
  judge_held();  // the records after the bytes passed over start afresh
  const std::size_t listed_before = listed;
  note({.kind = ProblemKind::skipped,
        .offset = step.offset,
        .left_over = step.size,
        .to_end = step.at_end,
        .has_before = have_order_,
        .before = order_time_,
        .interval = rhythm_.interval});
  after_skip_ = true;
  have_whole_ = false;  // no hole is measured across the bytes: the skip tells what they lost
  rhythm_.last = 0;     // no interval is counted across the bytes
  // Listed, it is the last so far: the records before it are judged.
  awaiting_after_ = listed > listed_before && !step.at_end ? listed - 1 : no_skip;
}

void LogCheck::add_unusual(const WalkStep& step) {
  if (step.skipped) {
    skip(step);
    return;
  }
  if (awaiting_after_ != no_skip && step.outcome != ReadOutcome::no_record) {
    problems[awaiting_after_].has_after = true;
    problems[awaiting_after_].after = step.time;
    awaiting_after_ = no_skip;
  }
  if (step.outcome == ReadOutcome::no_record) {
    judge_held();  // no time follows a cut length or time field
  } else {
    const Timed timed{step.offset, step.time, step.outcome == ReadOutcome::complete};
    judge(timed);
    held_[held_count_++] = timed;
    if (step.outcome == ReadOutcome::complete) {
      // Until a record in order gives the span, every complete record takes
      // this path (the usual one needs a span).
      if (complete == 0) any_first_time_ = step.time;
      any_last_time_ = step.time;
      ++complete;
    }
  }
  const std::uint32_t body_size = static_cast<std::uint16_t>(step.length - 4);
  if (step.size >= 2 && step.length != record_size)
    note({.kind = ProblemKind::odd_length, .offset = step.offset, .length = step.length, .body_size = body_size});
  if (step.at_end && step.size > 0) {
    const ProblemKind kind = step.size < 2   ? ProblemKind::cut_length
                             : step.size < 6 ? ProblemKind::cut_time
                                             : ProblemKind::cut_body;
    note({.kind = kind, .offset = step.offset, .length = step.length, .body_size = body_size, .left_over = step.size});
  }
}

}  // namespace airtally
