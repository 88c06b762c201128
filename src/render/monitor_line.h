// The one line of a monitor's check, as Nagios-style monitors read it:
// "KX OK - last record 40 s ago | age=40s;300;900;0; ...", the state and
// what is wrong before the bar, the figures and their limits after it
// (label=value[unit];warning;critical;min;max).
#pragma once

#include <string>
#include <string_view>

#include "analysis/monitor_check.h"

namespace airtally {

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string_view monitor_state_name(MonitorState state);

// "40 s", "7 min", "3 h", "2 days": an age as the line words it, whole
// units rounded down.
std::string monitor_age_text(std::uint64_t seconds);

// The check's line, ending in "\n": the age of the newest record, then
// each figure past its limits with the limit passed, then the figures.
std::string monitor_line(const MonitorFigures& figures, const MonitorLimits& limits, const MonitorJudgement& judged);

// "KX UNKNOWN - REASON\n": the line of a check that cannot say, its reason
// kept on one line.
std::string monitor_unknown_line(std::string_view reason);

}  // namespace airtally
