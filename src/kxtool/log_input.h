// The logs named on kxtool's command line: opening them ("-" is standard
// input), walking their records, and what went wrong, as values.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "log/log_stream.h"
#include "log/log_walk.h"
#include "log/time_base.h"

namespace airtally::kxtool {

// How reading one log ended.
enum class LogFault { none, cannot_open, cannot_read };

struct LogOutcome {
  LogFault fault = LogFault::none;
  int error_number = 0;     // errno of the failure
  bool time_seen = false;   // a time was read in full,
  LogTime first_time = 0;   // and the first such time, which decides the generation
};

// A log opened for binary reading; `file` is null when it could not be.
struct OpenedLog {
  std::FILE* file = nullptr;
  int error_number = 0;
  bool is_standard_input = false;
};

OpenedLog open_log(const std::string& name);
void close_log(OpenedLog& log);

// The log's generation by its first time read in full (current when none).
LogGeneration generation_of(bool time_seen, LogTime first_time, TimeBase& time_base);

// Opens the log `name` and hands every walk step to `step(walk_step, walk)`
// until the log ends or fails. `step` may return false to stop early.
template <typename Step>
LogOutcome walk_log(const std::string& name, Step&& step) {
  OpenedLog opened = open_log(name);
  if (opened.file == nullptr) return {LogFault::cannot_open, opened.error_number};
  FileSource source(opened.file);
  const auto stream = std::make_unique<LogStream>(source);
  LogWalk walk(*stream);
  WalkStep walk_step;
  while (walk.next(walk_step))
    if (!step(walk_step, walk)) break;
  LogOutcome outcome;
  if (walk.failed()) outcome = {LogFault::cannot_read, source.error_number()};
  outcome.time_seen = walk.time_seen();
  outcome.first_time = walk.first_time();
  close_log(opened);
  return outcome;
}

}  // namespace airtally::kxtool
