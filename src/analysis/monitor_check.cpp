/*
 * Turns an archive's figures into states; with no records it returns early, so the single figures
 * keep their default ok under an overall unknown.
 */
#include "analysis/monitor_check.h"

namespace airtally {

MonitorLimit<std::uint64_t> usual_age_limit(std::uint32_t usual_interval) {
  // Held in 64 bits, so that 15 times even the largest 32-bit interval cannot overflow.
  const std::uint64_t interval = usual_interval != 0 ? usual_interval : 60;
  return {5 * interval, 15 * interval};
}

MonitorJudgement judge(const MonitorFigures& figures, const MonitorLimits& limits) {
  MonitorJudgement j;
  if (!figures.has_records) {
    j.overall = MonitorState::unknown;
    return j;
  }
  j.age = limits.age.state_of(figures.age);
  j.not_sent = limits.not_sent.state_of(figures.not_sent_percent());
  j.problems = limits.problems.state_of(figures.problems);
  j.overall = worse(j.age, worse(j.not_sent, j.problems));
  return j;
}

}  // namespace airtally
