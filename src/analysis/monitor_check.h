// A monitor's check of an archive: the figures it looks at, the limits it
// holds them to, and the state each figure and the whole are in, as a
// Nagios-style monitor takes them (ok, warning, critical, unknown).
#pragma once

#include <cstdint>
#include <optional>

namespace airtally {

// The states of a check, from good to bad: the worst of its figures' is
// the check's.
enum class MonitorState { ok, warning, critical, unknown };

// The worse of two states.
constexpr MonitorState worse(MonitorState a, MonitorState b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// A figure's two limits: above `warning` it warns, above `critical` it is
// critical; none set, that state is never reached by it.
template <typename Value>
struct MonitorLimit {
  std::optional<Value> warning;
  std::optional<Value> critical;

  // The state of `value` against the limits.
  MonitorState state_of(Value value) const {
    if (critical && value > *critical) return MonitorState::critical;
    if (warning && value > *warning) return MonitorState::warning;
    return MonitorState::ok;
  }
};

// What the check holds the archive's figures to.
struct MonitorLimits {
  MonitorLimit<std::uint64_t> age;       // seconds since the newest record
  MonitorLimit<double> not_sent;         // per cent of the bytes requested
  MonitorLimit<std::uint64_t> problems;  // problems since the time asked about
};

// The usual limits of the age: 5 and 15 of the newest log's usual
// intervals, or 5 and 15 minutes when its interval is not known.
MonitorLimit<std::uint64_t> usual_age_limit(std::uint32_t usual_interval);

// The figures the check looks at.
struct MonitorFigures {
  bool has_records = false;     // without one, the check cannot say (unknown)
  std::uint64_t age = 0;        // seconds from the newest record to now; 0 for one after now
  std::int64_t since = 0;       // the time the problems and sums count from
  std::int64_t sums_from = 0;   // the start of the hour the sums count from
  std::uint64_t records = 0;    // since `sums_from`
  std::uint64_t requested = 0;  // bytes requested since `sums_from`
  std::uint64_t not_sent = 0;   // of those, bytes not sent
  std::uint64_t problems = 0;   // since `since`
  std::uint64_t logs = 0;

  // The bytes not sent as a share of those requested, in per cent; 0 when
  // none were requested.
  double not_sent_percent() const {
    return requested == 0 ? 0 : 100.0 * static_cast<double>(not_sent) / static_cast<double>(requested);
  }
};

// Each figure's state, and the check's.
struct MonitorJudgement {
  MonitorState age = MonitorState::ok;
  MonitorState not_sent = MonitorState::ok;
  MonitorState problems = MonitorState::ok;
  MonitorState overall = MonitorState::ok;
};

// Holds `figures` to `limits`: unknown without a record, else the worst
// of the figures' states.
MonitorJudgement judge(const MonitorFigures& figures, const MonitorLimits& limits);

}  // namespace airtally
