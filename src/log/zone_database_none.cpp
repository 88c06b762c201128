// The zone database of a build without a zone library: UTC alone.
#include "log/zone_database.h"

namespace airtally {

bool zone_rules_available() {
  return false;
}

ZoneLookup load_zone(std::string_view name) {
  if (name == "UTC") return {};
  if (!is_zone_name(name) && name != "local") return {{}, ZoneFault::bad_name};
  return {{}, ZoneFault::unsupported};
}

}  // namespace airtally
