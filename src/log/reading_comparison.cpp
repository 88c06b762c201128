/*
 * Opens a log for one reading of a comparison and, once that reading is over, notes whether it
 * failed or met other bytes than the first reading did. Bytes pass from the file through LogInput,
 * the limit and the fingerprint into the stream, so the fingerprint covers nothing past the limit.
 */
#include "log/reading_comparison.h"

#include <algorithm>

namespace airtally {

std::size_t LimitedSource::read(std::uint8_t* dest, std::size_t size) {
  const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
  // At the limit the source is not read again.
  if (asked == 0) return 0;
  const std::size_t got = source_.read(dest, asked);
  left_ -= got;
  return got;
}

OpenedLog::~OpenedLog() {
  stream.reset();
  if (file.file != nullptr) close_log_file(file);
}

bool open_for_comparison(const std::string& name, std::uint64_t limit, OpenedLog& log, ReadingComparison& comparison) {
  log.file = open_log_file(name.c_str());
  if (log.file.file == nullptr) {
    comparison.fault = LogFault::cannot_open;
    comparison.error_number = log.file.error;
    return false;
  }
  log.source = std::make_unique<FileSource>(log.file.file);
  log.input = std::make_unique<LogInput>(*log.source);
  if (!log.input->not_a_log().empty()) {
    // No longer the log it was.
    comparison.changed = true;
    return false;
  }
  // Each layer keeps a reference to the one below, so they are built from the file upwards.
  log.limited = std::make_unique<LimitedSource>(log.input->bytes(), limit);
  log.fingerprinted = std::make_unique<FingerprintSource>(*log.limited);
  log.stream = std::make_unique<LogStream>(*log.fingerprinted);
  return true;
}

void end_of_comparison(const OpenedLog& log, bool failed, const Fingerprint& content, ReadingComparison& comparison) {
  if (failed) {
    comparison.fault = LogFault::cannot_read;
    comparison.error_number = log.source->error_number();
    if (const char* fault = log.input->data_fault()) comparison.reason = fault;
    return;
  }
  // A walk reads to the log's end, or the limit: all the bytes it holds.
  const Fingerprint& read = log.fingerprinted->fingerprint();
  // With a limit of 4321, a log grown to 5000 bytes still gives 4321, while one cut to 4000
  // differs in size.
  if (read.size() != content.size() || read.hash() != content.hash()) comparison.changed = true;
}

}  // namespace airtally
