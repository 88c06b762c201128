// The zone database: names checked, TZ followed for "local", and the
// offsets read from the system's rules.
#include "log/zone_database.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "log/zone_rules.h"

namespace airtally {

bool zone_rules_available() {
  return true;
}

ZoneLookup load_zone(std::string_view name) {
  if (name == "UTC") return {};
  std::string rules_name;
  if (name == "local") {
    // The zone TZ names, held to the same rules as a name given outright,
    // so that a TZ naming no zone is said rather than taken for UTC; with
    // no TZ, the system's own zone.
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && *tz != '\0') {
      const std::string_view named = *tz == ':' ? std::string_view(tz + 1) : std::string_view(tz);
      ZoneLookup found = load_zone(named);
      if (found.fault == ZoneFault::none && !found.zone.is_utc()) found.zone = TimeZone("local", found.zone.spans());
      return found;
    }
  } else {
    if (!is_zone_name(name)) return {{}, ZoneFault::bad_name};
    rules_name = std::string(name);
  }
  std::vector<OffsetSpan> spans;
  switch (read_zone_rules(rules_name, spans)) {
    case ZoneRulesRead::read:
      break;
    case ZoneRulesRead::unknown:
      return {{}, ZoneFault::unknown};
    case ZoneRulesRead::unavailable:
      return {{}, ZoneFault::unsupported};
  }
  return {TimeZone(std::string(name), std::move(spans)), ZoneFault::none};
}

}  // namespace airtally
