// Both readings of a log that can be read again, side by side: the plain
// walk (airtally's) and the resync walk, each over its own opening of the
// log, their complete records matched by offset as they go. What report
// shows of a damaged log that it read with recovery: airtally's totals of
// it, and what each reading gives that the other does not. Memory stays
// flat: nothing is kept of the records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/fingerprint.h"
#include "log/log_reading.h"

namespace airtally {

// What the two readings of a log give apart.
struct ReadingComparison {
  LogFault fault = LogFault::none;  // either opening could not be read to its end
  int error_number = 0;
  std::string reason;
  // The plain reading's bytes are not those read before (the log changed
  // since): what it gives is not that log's.
  bool changed = false;
  std::uint64_t recovered_only = 0;  // complete records of the resync walk that the plain walk does not give
  std::uint64_t plain_only = 0;      // complete records of the plain walk that the resync walk leaves out
  std::optional<LogGeneration> plain_generation;  // the plain walk's, once a time was read in full
};

// The bytes of one opening of a log, read no further than `limit`: the
// first reading's size, so that a log grown since reads as it was.
class LimitedSource final : public ByteSource {
 public:
  LimitedSource(ByteSource& source, std::uint64_t limit) : source_(source), left_(limit) {}
  std::size_t read(std::uint8_t* dest, std::size_t size) override;
  bool failed() const override { return source_.failed(); }

 private:
  ByteSource& source_;
  std::uint64_t left_;
};

// One opening of a log for the comparison, its bytes fingerprinted.
struct OpenedLog {
  LogFile file{};
  std::unique_ptr<FileSource> source;
  std::unique_ptr<LogInput> input;
  std::unique_ptr<LimitedSource> limited;
  std::unique_ptr<FingerprintSource> fingerprinted;
  std::unique_ptr<LogStream> stream;
  OpenedLog() = default;
  OpenedLog(const OpenedLog&) = delete;
  OpenedLog& operator=(const OpenedLog&) = delete;
  ~OpenedLog();
};

// Opens the log `name` (a file: never standard input) for a reading of its
// first `limit` bytes; false, with the fault in `comparison`, when it
// cannot be opened or is no longer a log.
bool open_for_comparison(const std::string& name, std::uint64_t limit, OpenedLog& log, ReadingComparison& comparison);

// Notes in `comparison` how reading `log` ended: failed, or with bytes
// other than `content`'s.
void end_of_comparison(const OpenedLog& log, bool failed, const Fingerprint& content, ReadingComparison& comparison);

// Reads the log `name` again both ways, no further than `content` (its
// first reading's bytes) reaches, and matches their complete records: the
// same offset, time and body are the same record. `plain_step(step, walk)`
// gets every step of the plain walk, as walk_log's step.
template <typename PlainStep>
ReadingComparison compare_readings(const std::string& name, TimeBase& time_base, const Fingerprint& content,
                                   PlainStep&& plain_step) {
  ReadingComparison comparison;
  const auto plain_log = std::make_unique<OpenedLog>();
  const auto resync_log = std::make_unique<OpenedLog>();
  if (!open_for_comparison(name, content.size(), *plain_log, comparison) ||
      !open_for_comparison(name, content.size(), *resync_log, comparison))
    return comparison;
  LogWalk plain(*plain_log->stream, time_base);
  ResyncWalk resync(*resync_log->stream, time_base);
  WalkStep p, r;
  // The next complete record of each walk; every plain step is handed on.
  const auto next_plain = [&] {
    while (plain.next(p)) {
      plain_step(p, static_cast<const LogWalk&>(plain));
      if (p.outcome == ReadOutcome::complete) return true;
    }
    return false;
  };
  const auto next_resync = [&] {
    while (resync.next(r))
      if (r.outcome == ReadOutcome::complete) return true;
    return false;
  };
  bool has_p = next_plain(), has_r = next_resync();
  while (has_p || has_r) {
    if (has_p && (!has_r || p.offset < r.offset)) {
      ++comparison.plain_only;
      has_p = next_plain();
    } else if (!has_p || r.offset < p.offset) {
      ++comparison.recovered_only;
      has_r = next_resync();
    } else {
      if (p.length != record_size || p.time != r.time || plain.body() != resync.body()) {
        ++comparison.plain_only;
        ++comparison.recovered_only;
      }
      has_p = next_plain();
      has_r = next_resync();
    }
  }
  if (plain.first().seen()) comparison.plain_generation = plain.generation();
  end_of_comparison(*resync_log, resync.failed(), content, comparison);
  end_of_comparison(*plain_log, plain.failed(), content, comparison);
  return comparison;
}

}  // namespace airtally
