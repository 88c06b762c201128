// A zone's offsets as the system's rules give them, tabulated: the part of
// the zone database that needs the zone library. kxtool loads it, in a
// module of its own, only when a zone other than UTC is asked for.
#pragma once

#include <string>
#include <vector>

#include "log/time_zone.h"

namespace airtally {

// What came of reading a zone's rules.
enum class ZoneRulesRead {
  read,
  unknown,      // the rules have no zone of that name
  unavailable,  // the rules cannot be had (kxtool's zone module is missing)
};

// The offsets of the zone of the rules named `name`, or of the system's
// own zone when `name` is empty, into `spans`.
ZoneRulesRead read_zone_rules(const std::string& name, std::vector<OffsetSpan>& spans);

}  // namespace airtally
