// What check finds across the logs of an archive: gaps in time, logs whose
// spans overlap, the same content under two names, a name given twice, and
// the totals. Memory grows with the logs (a small summary each) and the gaps
// found, never with the records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/log_check.h"
#include "analysis/record_interval.h"
#include "log/fingerprint.h"

namespace airtally {

// What check learned of one log given, for the findings across logs.
struct CheckedLog {
  std::string name;
  std::size_t repeat_of = 0;  // the index of the first log of the same name, or its own
  bool readable = false;
  std::uint64_t records = 0;  // complete records
  bool damaged = false;       // problems were found in it
  bool has_span = false;      // it holds complete records in order, within [earliest, latest]
  LogTime earliest = 0;
  LogTime latest = 0;
  Fingerprint content;
  bool copy = false;        // the same content as another log, which holds its records
  std::size_t copy_of = 0;  // and that log's index
  // The log's rhythm (record_interval.h's Rhythm) at its first and last
  // records in order, 0 where none was set, and the seconds its clock was
  // set back in all: what a stretch to the next log is weighed against.
  std::uint32_t first_interval = 0;
  std::uint32_t last_interval = 0;
  std::uint64_t set_back = 0;
};

// A gap between two logs: a time with no record for longer than the gap
// length, or by default a hole (is_hole) at the rhythm of the logs' facing
// ends. A hole within a log is that log's problem, told once, there;
// `within` and `offset` stay false and 0.
struct TimeGap {
  LogTime from = 0;
  LogTime to = 0;
  std::size_t before_log = 0;
  std::size_t after_log = 0;
  bool within = false;
  std::uint64_t offset = 0;
  std::uint32_t interval = 0;  // the interval it is weighed at, 0 when not known
  std::uint64_t records = 0;   // the records due in it at that interval
};

// A later-starting log whose span begins before the earlier one's ends.
struct SpanOverlap {
  std::size_t earlier_log = 0;
  std::size_t later_log = 0;
  LogTime from = 0;
  LogTime to = 0;
};

// A log with the same bytes as another, `original`, which holds its records.
struct SameContent {
  std::size_t original = 0;
  std::size_t copy = 0;
};

// A name given more than once.
struct SameName {
  std::size_t first = 0;
  std::size_t times = 0;
};

// The counts over the logs given, each name counted once.
struct ArchiveTotals {
  std::uint64_t logs = 0;
  std::uint64_t records = 0;
  std::uint64_t damaged = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t gaps = 0;
  std::uint64_t copies = 0;  // logs left out as copies or early copies: their records are their holders'
};

// The findings, in the order they are reported.
struct Findings {
  std::uint32_t gap_seconds = 0;  // a gap is longer than this; 0: than hole_intervals of its rhythm
  std::vector<TimeGap> gaps;      // in time order
  std::uint64_t gaps_not_listed = 0;
  std::vector<SpanOverlap> overlaps;  // in time order
  std::vector<SameContent> copies;
  std::vector<SameContent> beginnings;  // `copy` holds the first bytes of `original`, up to a record's end
  std::vector<SameName> same_names;
  ArchiveTotals totals;

  // Anything found that makes check's status 1.
  bool any() const {
    return !gaps.empty() || !overlaps.empty() || !copies.empty() || !beginnings.empty() || !same_names.empty();
  }
};

// Collects the findings while the logs are checked one after another:
// start_log, the log's records in order (as its LogCheck's watcher), then
// end_log; findings() at the end.
class ArchiveFindings final : public InOrderWatcher {
 public:
  // The gaps between logs listed at most.
  static constexpr std::size_t listed_gaps = 1000;
  // The gap between two logs when neither log nor the run has an interval
  // to weigh it by (logs of one record each).
  static constexpr std::uint32_t least_default_gap = hole_without_rhythm;

  // `gap_seconds` 0: a hole by the rhythm around it (is_hole). The holes
  // within a log are its LogCheck's problems, not findings here.
  explicit ArchiveFindings(std::uint32_t gap_seconds);

  // Starts the next log; a name given before is read but adds nothing.
  void start_log(std::string_view name);
  // A record of the current log in order: its span and rhythm.
  void in_order(std::uint64_t offset, LogTime time) override;
  // The current log's clock set back.
  void set_back(std::uint64_t seconds) override { logs_.back().set_back += seconds; }
  // The log's end: `readable` when read to its end.
  void end_log(bool readable, std::uint64_t records, bool damaged, const Fingerprint& content);
  // A log checked before, as an archive keeps it, in the place of
  // start_log, its records and end_log: `log`'s name, readable, records,
  // damaged, span in order, rhythm, set back and content, and the
  // intervals between its records, which count towards the run's.
  void add_checked(const CheckedLog& log, const IntervalHistogram::Figures& intervals);

  // The log at `copy` holds the first bytes of the longer log at `holder`,
  // as found ahead (log_copies.h).
  void note_beginning(std::size_t copy, std::size_t holder) { beginnings_.push_back({holder, copy}); }
  // The log at `copy` holds the same bytes as the one at `holder`, which is
  // its original as found ahead (log_copies.h), whichever comes first;
  // noted before the copy's end_log. A log not noted so is a copy of an
  // earlier log of the same bytes (a pipe's bytes are known only then).
  void note_copy(std::size_t copy, std::size_t holder) { copies_ahead_.push_back({holder, copy}); }

  // Everything found, with the gap length decided.
  Findings findings() const;
  // The logs given, in order.
  const std::vector<CheckedLog>& logs() const { return logs_; }
  // The gap length that findings() uses, 0 for the rhythm's.
  std::uint32_t gap_seconds() const { return chosen_gap_; }

 private:
  // The state that a log left out of the findings rolls back to.
  struct Mark {
    IntervalHistogram intervals;
  };

  std::uint32_t chosen_gap_;
  Rhythm rhythm_;                // the current log's
  IntervalHistogram intervals_;  // between the records in order of the logs that count
  std::vector<CheckedLog> logs_;
  std::unordered_map<std::string, std::size_t> by_name_;
  std::unordered_multimap<std::uint64_t, std::size_t> by_content_;
  std::vector<SameContent> beginnings_;
  std::vector<SameContent> copies_ahead_;
  Mark mark_;
  bool ignoring_ = false;  // the current log is a repeated name
  bool have_previous_ = false;
  LogTime previous_ = 0;
};

}  // namespace airtally
