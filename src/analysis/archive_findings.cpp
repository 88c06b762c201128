#include "analysis/archive_findings.h"

#include <algorithm>

namespace airtally {

ArchiveFindings::ArchiveFindings(std::uint32_t gap_seconds) : chosen_gap_(gap_seconds) {
  // The default length is known only once every log is read: gaps are kept
  // for each length it can take.
  if (gap_seconds != 0) {
    levels_.push_back(gap_seconds);
  } else {
    levels_.push_back(least_default_gap);
    for (std::uint32_t width : bucket_ladder) levels_.push_back(std::max(least_default_gap, 2 * width));
    std::sort(levels_.begin(), levels_.end());
    levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
  }
  counts_.assign(levels_.size(), 0);
  listed_.assign(levels_.size(), 0);
  stored_.reserve(levels_.size() * listed_gaps);
}

void ArchiveFindings::start_log(std::string_view name) {
  CheckedLog summary;
  summary.name = std::string(name);
  summary.repeat_of = logs_.size();
  const auto [first, fresh] = by_name_.try_emplace(summary.name, logs_.size());
  if (!fresh) summary.repeat_of = first->second;
  ignoring_ = !fresh;
  logs_.push_back(std::move(summary));
  mark_.stored = stored_.size();
  mark_.counts = counts_;
  mark_.listed = listed_;
  mark_.intervals = intervals_;
  have_previous_ = false;
}

void ArchiveFindings::note_gap(LogTime from, LogTime to, std::uint64_t offset) {
  const std::uint32_t length = to - from;
  bool keep = false;
  for (std::size_t k = 0; k < levels_.size() && length > levels_[k]; ++k) {
    ++counts_[k];
    if (listed_[k] < listed_gaps) {
      ++listed_[k];
      keep = true;
    }
  }
  const std::size_t log = logs_.size() - 1;
  if (keep) stored_.push_back({from, to, log, log, true, offset});
}

void ArchiveFindings::in_order(std::uint64_t offset, LogTime time) {
  if (ignoring_) return;
  CheckedLog& log = logs_.back();
  if (have_previous_ && time > previous_) {
    intervals_.note(previous_, time);
    if (time - previous_ > levels_.front()) note_gap(previous_, time, offset);
  }
  have_previous_ = true;
  previous_ = time;
  log.earliest = log.has_span ? std::min(log.earliest, time) : time;
  log.latest = log.has_span ? std::max(log.latest, time) : time;
  log.has_span = true;
}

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
    stored_.resize(mark_.stored);
    counts_ = mark_.counts;
    listed_ = mark_.listed;
    intervals_ = mark_.intervals;
    log.has_span = false;
  }
}

std::uint32_t ArchiveFindings::gap_seconds() const {
  if (chosen_gap_ != 0) return chosen_gap_;
  return std::max(least_default_gap, 2 * intervals_.most_common());
}

Findings ArchiveFindings::findings() const {
  Findings f;
  f.gap_seconds = gap_seconds();
  const std::size_t level =
      static_cast<std::size_t>(std::find(levels_.begin(), levels_.end(), f.gap_seconds) - levels_.begin());
  for (const TimeGap& gap : stored_)
    if (gap.to - gap.from > f.gap_seconds && f.gaps.size() < listed_gaps) f.gaps.push_back(gap);
  f.gaps_not_listed = counts_[level] - f.gaps.size();
  f.totals.gaps = counts_[level];

  // Between logs: in the order of their earliest records, each one against
  // the latest time reached by those before it.
  std::vector<std::size_t> spans;
  for (std::size_t i = 0; i < logs_.size(); ++i)
    if (logs_[i].repeat_of == i && logs_[i].has_span) spans.push_back(i);
  std::stable_sort(spans.begin(), spans.end(),
                   [this](std::size_t a, std::size_t b) { return logs_[a].earliest < logs_[b].earliest; });
  std::size_t reaching = 0;  // the log that reaches latest so far
  for (std::size_t n = 0; n < spans.size(); ++n) {
    const CheckedLog& log = logs_[spans[n]];
    if (n > 0) {
      const LogTime end = logs_[reaching].latest;
      if (log.earliest > end && log.earliest - end > f.gap_seconds) {
        f.gaps.push_back({end, log.earliest, reaching, spans[n], false, 0});
        ++f.totals.gaps;
      } else if (log.earliest <= end) {
        f.overlaps.push_back({reaching, spans[n], log.earliest, std::min(end, log.latest)});
      }
    }
    if (n == 0 || log.latest > logs_[reaching].latest) reaching = spans[n];
  }
  std::stable_sort(f.gaps.begin(), f.gaps.end(), [](const TimeGap& a, const TimeGap& b) { return a.from < b.from; });

  for (std::size_t i = 0; i < logs_.size(); ++i) {
    const CheckedLog& log = logs_[i];
    if (log.repeat_of != i) continue;
    ++f.totals.logs;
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
