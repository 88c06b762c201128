// The activity table's state for one run, shared by the table and its row
// writers.
#pragma once

#include <optional>

#include "log/counter_groups.h"
#include "log/generation.h"
#include "log/time_base.h"
#include "text/text_buffer.h"

namespace airtally {

// The table's state for one run: where it goes, the group it shows (none:
// the times of day alone), and whether the title line and column header
// are still to come.
struct ActivityTable {
  TextBuffer* out = nullptr;
  TimeBase* time_base = nullptr;
  std::optional<CounterGroup> group;
  LogGeneration generation = LogGeneration::current;
  bool title_pending = true;
};

}  // namespace airtally
