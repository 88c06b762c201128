/*
 * Gathers one summary per log and compares the summaries at the end, without keeping any records.
 * While a log is read, its times feed its span, its rhythm and the interval histogram shared by
 * the whole run; when it ends, it is either kept or its share of that histogram is taken back. The
 * findings are then worked out from the summaries alone, and logs refer to each other by their
 * index in the order given. Each log must be ended before the next starts, since the rollback mark
 * and the previous time are held for one log only.
 */
#include "analysis/archive_findings.h"

#include <algorithm>

namespace airtally {

ArchiveFindings::ArchiveFindings(std::uint32_t gap_seconds) : chosen_gap_(gap_seconds) {}

void ArchiveFindings::start_log(std::string_view name) {
  CheckedLog summary;
  summary.name = std::string(name);
  summary.repeat_of = logs_.size();
  // An existing entry is left alone, so a name keeps the index of its first log: given a, b, a,
  // the third log gets 0 while the first two point at themselves.
  const auto [first, fresh] = by_name_.try_emplace(summary.name, logs_.size());
  if (!fresh) summary.repeat_of = first->second;
  ignoring_ = !fresh;
  logs_.push_back(std::move(summary));
  // Saved before any interval of this log is noted, so that end_log can undo them all. Clearing
  // the previous time and the rhythm keeps the step between two logs from counting as an interval.
  mark_.intervals = intervals_;
  have_previous_ = false;
  rhythm_ = Rhythm{};
}

void ArchiveFindings::in_order(std::uint64_t, LogTime time) {
  if (ignoring_) return;
  CheckedLog& log = logs_.back();
  if (have_previous_ && time > previous_) {
    intervals_.note(previous_, time);
    if (rhythm_.note(time - previous_)) {
      if (log.first_interval == 0) log.first_interval = rhythm_.interval;
      log.last_interval = rhythm_.interval;
    }
  }
  have_previous_ = true;
  previous_ = time;
  log.earliest = log.has_span ? std::min(log.earliest, time) : time;
  log.latest = log.has_span ? std::max(log.latest, time) : time;
  log.has_span = true;
}

// The facts are stored for a repeated name too, but such a log never enters the content index, so
// no other log becomes a copy of it.
void ArchiveFindings::end_log(bool readable, std::uint64_t records, bool damaged, const Fingerprint& content) {
  const std::size_t index = logs_.size() - 1;
  CheckedLog& log = logs_.back();
  log.readable = readable;
  log.records = records;
  log.damaged = damaged;
  log.content = content;
  if (ignoring_) return;
  const auto ahead = std::find_if(copies_ahead_.begin(), copies_ahead_.end(),
                                  [index](const SameContent& c) { return c.copy == index; });
  if (ahead != copies_ahead_.end()) {
    log.copy = true;
    log.copy_of = ahead->original;
  } else if (readable && content.size() > 0) {
    // The hash only picks candidates; the size must match as well. Only a log that is no copy is
    // indexed, so later copies point at the holder and not at one another.
    const auto [from, to] = by_content_.equal_range(content.hash());
    for (auto it = from; it != to && !log.copy; ++it)
      if (logs_[it->second].content.size() == content.size()) {
        log.copy = true;
        log.copy_of = it->second;
      }
    if (!log.copy) by_content_.emplace(content.hash(), index);
  }
  // A log cut short by a read error, or a copy, adds nothing of its own.
  if (!readable || log.copy) {
    // With no span, the log is passed over when gaps and overlaps are sought.
    intervals_ = mark_.intervals;
    log.has_span = false;
  }
}

void ArchiveFindings::add_checked(const CheckedLog& checked, const IntervalHistogram::Figures& intervals) {
  start_log(checked.name);
  if (!ignoring_) {
    CheckedLog& log = logs_.back();
    log.has_span = checked.has_span;
    log.earliest = checked.earliest;
    log.latest = checked.latest;
    log.first_interval = checked.first_interval;
    log.last_interval = checked.last_interval;
    log.set_back = checked.set_back;
    // The figures go in after start_log has set the mark and before end_log, which may have to
    // take them out again.
    for (std::size_t i = 0; i < bucket_ladder.size(); ++i)
      intervals_.add_figures(i, intervals.counts[i], intervals.seconds[i]);
  }
  end_log(checked.readable, checked.records, checked.damaged, checked.content);
}

Findings ArchiveFindings::findings() const {
  Findings f;
  f.gap_seconds = chosen_gap_;
  const std::uint32_t run_interval = intervals_.usual();

  // Between logs: in the order of their earliest records, each one against
  // the latest time reached by those before it.
  std::vector<std::size_t> spans;
  for (std::size_t i = 0; i < logs_.size(); ++i)
    if (logs_[i].repeat_of == i && logs_[i].has_span) spans.push_back(i);
  std::stable_sort(spans.begin(), spans.end(),
                   [this](std::size_t a, std::size_t b) { return logs_[a].earliest < logs_[b].earliest; });
  // Not simply the previous log: with spans 0-100, 10-20 and 150-160, the third is compared with
  // the first, giving a gap from 100 and not from 20.
  std::size_t reaching = 0;  // the log that reaches latest so far
  for (std::size_t n = 0; n < spans.size(); ++n) {
    const CheckedLog& log = logs_[spans[n]];
    if (n > 0) {
      const CheckedLog& before = logs_[reaching];
      const LogTime end = before.latest;
      // Weighed at the rhythm at the two logs' facing ends (the larger), or
      // the run's usual interval where neither has one; the time that the
      // earlier log's clock was set back is not lost, but that step's.
      std::uint32_t interval = std::max(before.last_interval, log.first_interval);
      if (interval == 0) interval = run_interval;
      const std::uint64_t seconds = log.earliest > end ? log.earliest - end : 0;
      // If the earlier log ends at 1000 with 3600 seconds set back and the next starts at 5000,
      // only 400 of the 4000 seconds are weighed.
      const std::uint64_t unstepped = seconds > before.set_back ? seconds - before.set_back : 0;
      // A chosen length overrides the rhythm and must be exceeded: with 600 chosen, 600 seconds is
      // no gap.
      const bool gap = f.gap_seconds != 0 ? unstepped > f.gap_seconds
                       : interval != 0    ? is_hole(unstepped, interval)
                                          : unstepped > least_default_gap;
      if (gap) {
        f.gaps.push_back({end, log.earliest, reaching, spans[n], false, 0, interval, records_due(seconds, interval)});
        ++f.totals.gaps;
      } else if (log.earliest <= end) {
        f.overlaps.push_back({reaching, spans[n], log.earliest, std::min(end, log.latest)});
      }
    }
    if (n == 0 || log.latest > logs_[reaching].latest) reaching = spans[n];
  }
  std::stable_sort(f.gaps.begin(), f.gaps.end(), [](const TimeGap& a, const TimeGap& b) { return a.from < b.from; });
  // The total was counted before this cut: 1200 gaps give a total of 1200, with 1000 listed and
  // 200 not listed.
  if (f.gaps.size() > listed_gaps) {
    f.gaps_not_listed = f.gaps.size() - listed_gaps;
    f.gaps.resize(listed_gaps);
  }

  for (std::size_t i = 0; i < logs_.size(); ++i) {
    const CheckedLog& log = logs_[i];
    if (log.repeat_of != i) continue;
    ++f.totals.logs;
    // An unreadable log counts as a log and as unreadable, and in no other total.
    if (!log.readable) {
      ++f.totals.unreadable;
      continue;
    }
    // A copy's records are its holder's: counted once, under the holder.
    const bool beginning =
        std::any_of(beginnings_.begin(), beginnings_.end(), [i](const SameContent& c) { return c.copy == i; });
    if (log.copy || beginning)
      ++f.totals.copies;
    else
      f.totals.records += log.records;
    if (log.damaged) ++f.totals.damaged;
    if (log.copy) f.copies.push_back({log.copy_of, i});
  }
  f.beginnings = beginnings_;
  // The count starts at 2, for the first log and this repeat. Entries arise in the order of the
  // repeats, so a, b, b, a finds b first, and the sort below puts a ahead.
  for (std::size_t i = 0; i < logs_.size(); ++i) {
    if (logs_[i].repeat_of == i) continue;
    const std::size_t first = logs_[i].repeat_of;
    const auto named =
        std::find_if(f.same_names.begin(), f.same_names.end(), [first](const SameName& s) { return s.first == first; });
    if (named != f.same_names.end())
      ++named->times;
    else
      f.same_names.push_back({first, 2});
  }
  std::sort(f.same_names.begin(), f.same_names.end(),
            [](const SameName& a, const SameName& b) { return a.first < b.first; });
  return f;
}

}  // namespace airtally
