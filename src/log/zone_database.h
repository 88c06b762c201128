// Time zones by name, from the system's zone rules (zoneinfo): an IANA name
// such as Europe/Berlin, "local" for the zone that TZ or the system sets,
// or UTC. A build without a zone library knows UTC alone and says so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "log/time_zone.h"

namespace airtally {

// Why a zone could not be had.
enum class ZoneFault {
  none,
  bad_name,     // not the form of a zone's name (a path, say)
  unknown,      // no zone of that name in the system's rules
  unsupported,  // this build has no zone rules at all
};

struct ZoneLookup {
  TimeZone zone;  // UTC unless `fault` is none
  ZoneFault fault = ZoneFault::none;
};

// True when this build reads the system's zone rules.
bool zone_rules_available();

// The zone named `name`: "UTC", "local", or a name of the system's rules.
// Its offsets are tabulated once, over every time a log can hold and a
// year either side, so that a day, month or year at either end has its
// bounds.
ZoneLookup load_zone(std::string_view name);

// True when `name` has the form of a zone's name: letters, digits and
// "/_+-." in parts that are neither empty, "." nor "..", not starting with
// "/", at most 255 characters; so that a name never reaches a file outside
// the rules' folder.
bool is_zone_name(std::string_view name);

}  // namespace airtally
