// kxtool plot: one counter group of the logs over time, as an SVG chart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/time_buckets.h"
#include "kxtool/command_result.h"
#include "kxtool/time_option.h"
#include "text/text_buffer.h"

namespace airtally::kxtool {

enum class PlotGroup { commands, bytes, directories };

struct PlotOptions {
  PlotGroup group = PlotGroup::commands;
  TimeRange range;
  std::uint32_t bucket_seconds = 0;  // 0: chosen from the span
  std::string output;                // empty: standard output
  std::vector<std::string> logs;
};

struct PlotResult {
  CommandResult command;
  std::string usage_error;  // the chosen bucket would give an unreadable chart
  std::string note;         // records left out as far outliers
};

// Sums the logs' records in range into buckets and writes the chart to the
// output file (whole or not at all) or to `out`.
PlotResult run_plot(const PlotOptions& options, TextBuffer& out);

}  // namespace airtally::kxtool
