// kxtool dump: every complete record of the logs as CSV or NDJSON rows.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

std::unique_ptr<Command> make_dump_command();

}  // namespace airtally::kxtool
