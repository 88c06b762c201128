// Reading a log by name ("-" is standard input): opening it, walking its
// records once with any check that watches the walk, and what went wrong,
// as values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/fingerprint.h"
#include "log/log_file.h"
#include "log/log_format.h"
#include "log/log_stream.h"
#include "log/log_walk.h"
#include "log/path_kind.h"
#include "log/read_ahead_source.h"
#include "log/resync_walk.h"

namespace airtally {

// How reading one log ended.
enum class LogFault {
  none,
  cannot_open,
  cannot_read,
  not_a_log,  // the file is of another kind (a SQLite database, text): nothing was read as records
};

// What walk_log found of a log: whether it was read to its end, its
// generation, and the fingerprints of its bytes.
struct WalkedLog {
  LogFault fault = LogFault::none;
  int error_number = 0;  // errno of the failure
  // not_a_log: what the file is; cannot_read: why, when the compressed
  // data is at fault and no errno says it.
  std::string reason;
  // The generation, once a time was read in full.
  std::optional<LogGeneration> generation;
  Fingerprint content;  // of every byte of the log read (decoded from gzip), when asked for
  // Of the first `mark` bytes, when asked for and the log held that many.
  std::optional<Fingerprint> content_at_mark;
};

// How walk_log reads a log: the walk, and the fingerprints it takes.
struct WalkOptions {
  bool resync = false;       // recover the whole records after damage
  bool fingerprint = false;  // take the content's fingerprint as the bytes pass
  // With the fingerprint, that of the first `mark` bytes too (how far the
  // log was read last time, to tell a grown log from a changed one).
  std::optional<std::uint64_t> mark = std::nullopt;
  // No byte read past the first `limit` (a followed log whose last record
  // is still being written); `no_limit` reads to the end.
  static constexpr std::uint64_t no_limit = UINT64_MAX;
  std::uint64_t limit = no_limit;
  // Read only when what the name opens is a regular file (a file of a
  // followed folder): anything else is a file of another kind.
  bool regular_only = false;
  // A large regular file is read ahead on a thread of its own (the same
  // bytes, end and failure), so that reading overlaps the walk.
  bool read_ahead = false;
};

// Whether the log `name` can be read again from its start: a regular file,
// not "-" (standard input, whatever a file of that name holds), a pipe or a
// FIFO, whose bytes are gone once read.
inline bool can_read_again(const std::string& name) {
  return !names_standard_input(name) && look_at_path(name, true).kind == PathKind::regular;
}

// Hands every step of `walk` to `check` and then to `step(walk_step, walk)`
// until the log ends or fails, or `step` returns false; then lets `check`
// judge the last record.
template <typename Walk, typename Check, typename Step>
void walk_steps(Walk& walk, Check& check, Step& step) {
  WalkStep walk_step;
  while (walk.next(walk_step)) {
    check.add(walk_step);
    if (!step(walk_step, static_cast<const Walk&>(walk))) break;
  }
  check.finish();
}

// Walks the log open in `source` (a FileSource, or another source of a
// file with its error_number): as airtally reads it, or recovering the
// whole records after damage. A gzip-compressed log is read as the log it
// holds, and a file of another kind not at all (LogFault::not_a_log), both
// told from the first bytes. `check` is given every step, so every command
// counts a log's problems as check does; `step` gets each step with the
// walk (for its body and generation).
template <typename Source, typename Check, typename Step>
WalkedLog walk_source(Source& source, TimeBase& time_base, WalkOptions options, Check& check, Step&& step) {
  WalkedLog walked;
  const auto input = std::make_unique<LogInput>(source);
  if (!input->not_a_log().empty()) {
    walked.fault = LogFault::not_a_log;
    walked.reason = input->not_a_log();
    return walked;
  }
  LimitSource limited(input->bytes(), options.limit);
  ByteSource& log_bytes = options.limit != WalkOptions::no_limit ? static_cast<ByteSource&>(limited) : input->bytes();
  FingerprintSource fingerprinted(log_bytes, options.mark);
  ByteSource& bytes = options.fingerprint ? static_cast<ByteSource&>(fingerprinted) : log_bytes;
  const auto stream = std::make_unique<LogStream>(bytes);
  const auto finish = [&](const auto& walk) {
    if (walk.failed()) {
      walked = {};
      walked.fault = LogFault::cannot_read;
      walked.error_number = source.error_number();
      if (const char* fault = input->data_fault()) walked.reason = fault;
    }
    if (walk.first().seen()) walked.generation = walk.generation();
    walked.content = fingerprinted.fingerprint();
    walked.content_at_mark = fingerprinted.at_mark();
  };
  if (options.resync) {
    ResyncWalk walk(*stream, time_base);
    walk_steps(walk, check, step);
    finish(walk);
  } else {
    LogWalk walk(*stream, time_base);
    walk_steps(walk, check, step);
    finish(walk);
  }
  return walked;
}

// Opens the log `name` and walks it as walk_source does.
template <typename Check, typename Step>
WalkedLog walk_log(const std::string& name, TimeBase& time_base, WalkOptions options, Check& check, Step&& step) {
  LogFile file = names_standard_input(name) ? standard_input_log() : open_log_file(name.c_str(), options.regular_only);
  if (file.file == nullptr) {
    WalkedLog walked;
    walked.fault = file.not_regular != nullptr ? LogFault::not_a_log : LogFault::cannot_open;
    walked.error_number = file.error;
    if (file.not_regular != nullptr) walked.reason = file.not_regular;
    return walked;
  }
  FileSource source(file.file);
  WalkedLog walked;
#ifndef _WIN32
  if (options.read_ahead && worth_reading_ahead(file.file)) {
    ReadAheadSource ahead(source);
    walked = walk_source(ahead, time_base, options, check, std::forward<Step>(step));
  } else
#endif
    walked = walk_source(source, time_base, options, check, std::forward<Step>(step));
  close_log_file(file);
  return walked;
}

// The same without the fingerprint, with `resync` or not.
template <typename Check, typename Step>
WalkedLog walk_log(const std::string& name, TimeBase& time_base, bool resync, Check& check, Step&& step) {
  return walk_log(name, time_base, WalkOptions{.resync = resync}, check, std::forward<Step>(step));
}

}  // namespace airtally
