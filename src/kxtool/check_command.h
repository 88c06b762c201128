// kxtool check: an integrity report per log.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

extern const CommandEntry check_command;

}  // namespace airtally::kxtool
