// kxtool check: an integrity report per log.
#pragma once

#include "kxtool/command.h"

namespace airtally::kxtool {

std::unique_ptr<Command> make_check_command();

}  // namespace airtally::kxtool
