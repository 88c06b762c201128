// kxtool dump: every complete record of the logs as CSV or NDJSON rows.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

extern const CommandEntry dump_command;

}  // namespace airtally::kxtool
