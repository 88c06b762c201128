// The logs named on kxtool's command line: opening them ("-" is standard
// input), walking their records, and what went wrong, as values.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "log/fingerprint.h"
#include "log/log_file.h"
#include "log/log_stream.h"
#include "log/log_walk.h"

namespace airtally::kxtool {

// How reading one log ended.
enum class LogFault { none, cannot_open, cannot_read };

struct LogOutcome {
  LogFault fault = LogFault::none;
  int error_number = 0;  // errno of the failure
  // The generation, once a time was read in full.
  std::optional<LogGeneration> generation;
  Fingerprint content;  // of every byte read
};

// Opens the log `name` and hands every walk step to `step(walk_step, walk)`
// until the log ends or fails. `step` may return false to stop early.
template <typename Step>
LogOutcome walk_log(const std::string& name, TimeBase& time_base, Step&& step) {
  LogFile file = name == "-" ? standard_input_log() : open_log_file(name.c_str());
  if (file.file == nullptr) return {LogFault::cannot_open, file.error, std::nullopt, {}};
  FileSource source(file.file);
  FingerprintSource fingerprinted(source);
  const auto stream = std::make_unique<LogStream>(fingerprinted);
  LogWalk walk(*stream, time_base);
  WalkStep walk_step;
  while (walk.next(walk_step))
    if (!step(walk_step, walk)) break;
  LogOutcome outcome;
  if (walk.failed()) outcome = {LogFault::cannot_read, source.error_number(), std::nullopt, {}};
  if (walk.first().seen()) outcome.generation = walk.generation();
  outcome.content = fingerprinted.fingerprint();
  close_log_file(file);
  return outcome;
}

}  // namespace airtally::kxtool
