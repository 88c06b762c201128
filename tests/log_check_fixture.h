// The check of a log built in memory, for the tests of the check and of
// its report.
#pragma once

#include <memory>

#include "analysis/log_check.h"
#include "log/log_walk.h"
#include "log_builder.h"

namespace airtally::testing {

// What check finds in `log`, read as airtally reads it.
inline std::unique_ptr<LogCheck> check_of(const Bytes& log) {
  MemorySource source(log);
  const auto stream = std::make_unique<LogStream>(source);
  TimeBase time_base;
  LogWalk walk(*stream, time_base);
  auto check = std::make_unique<LogCheck>();
  WalkStep step;
  while (walk.next(step)) check->add(step);
  check->finish();
  return check;
}

}  // namespace airtally::testing
