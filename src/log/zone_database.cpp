// The zone database through cctz, which reads the system's zoneinfo.
#include "log/zone_database.h"

#include <cctz/time_zone.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace airtally {
namespace {

using Seconds = cctz::time_point<cctz::seconds>;

Seconds at(std::int64_t seconds) {
  return Seconds(cctz::seconds(seconds));
}

std::int32_t offset_of(const cctz::time_zone& zone, std::int64_t seconds) {
  return static_cast<std::int32_t>(zone.lookup(at(seconds)).offset);
}

// The zone's offsets from a year before 1970 to a year after the log's last
// time, one span per change of offset (changes of name or of summer-time
// flag alone make none).
std::vector<OffsetSpan> tabulate(const cctz::time_zone& zone) {
  constexpr std::int64_t first = -366LL * 86400;
  constexpr std::int64_t last = 0xFFFFFFFFLL + 2 * 366LL * 86400;
  std::vector<OffsetSpan> spans{{first, offset_of(zone, first)}};
  cctz::time_zone::civil_transition change;
  Seconds t = at(first);
  while (zone.next_transition(t, &change)) {
    const Seconds next = zone.lookup(change.to).trans;
    if (next <= t) break;
    t = next;
    const std::int64_t seconds = t.time_since_epoch().count();
    if (seconds > last) break;
    const std::int32_t offset = offset_of(zone, seconds);
    if (offset != spans.back().offset) spans.push_back({seconds, offset});
  }
  return spans;
}

}  // namespace

bool zone_rules_available() {
  return true;
}

ZoneLookup load_zone(std::string_view name) {
  if (name == "UTC") return {};
  cctz::time_zone zone;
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
    zone = cctz::local_time_zone();
  } else {
    if (!is_zone_name(name)) return {{}, ZoneFault::bad_name};
    if (!cctz::load_time_zone(std::string(name), &zone)) return {{}, ZoneFault::unknown};
  }
  return {TimeZone(std::string(name), tabulate(zone)), ZoneFault::none};
}

}  // namespace airtally
