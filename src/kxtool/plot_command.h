// kxtool plot: one counter group of the logs over time, as an SVG chart.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

extern const CommandEntry plot_command;

}  // namespace airtally::kxtool
