// kxtool's exit statuses, which scripts branch on.
#pragma once

namespace airtally::kxtool {

inline constexpr int exit_ok = 0;          // done; check: every log clean
inline constexpr int exit_problems = 1;    // check: a problem found; plot: no record in range
inline constexpr int exit_usage = 2;       // a command-line error
inline constexpr int exit_log_fault = 3;   // a log could not be opened or read
inline constexpr int exit_output = 4;      // the output could not be written

}  // namespace airtally::kxtool
