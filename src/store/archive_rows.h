// The rows of the archive's logs and problems tables as its readers take
// them: what serve's pages show of each log and of each problem found.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/problem.h"

namespace airtally::store {

// A log as the archive's logs table holds it.
struct LogSummary {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t records = 0;
  bool has_span = false;  // first_time and last_time are known
  std::int64_t first_time = 0;
  std::int64_t last_time = 0;
  std::string generation;  // "current" or "early"
  std::uint64_t problems = 0;
  std::uint32_t usual_interval = 0;  // seconds between its records, as import learnt it; 0 when unknown
  bool held = false;                 // an early copy whose records another log holds
};

// A problem as the archive's problems table holds it: check's words.
struct ProblemSummary {
  std::string log;  // the log's name
  std::uint64_t offset = 0;
  std::string kind;
  std::string message;  // worded in UTC at import
  // The problem's fields, when the archive keeps them (`detailed`): what
  // describe() words again in any zone.
  bool detailed = false;
  Problem problem{};
};

}  // namespace airtally::store
