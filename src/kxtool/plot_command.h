// kxtool plot: one counter group of the logs over time, as an SVG chart.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

std::unique_ptr<Command> make_plot_command();

}  // namespace airtally::kxtool
