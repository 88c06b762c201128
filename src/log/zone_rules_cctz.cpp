// A zone's offsets through cctz, which reads the system's zoneinfo.
#include <cctz/time_zone.h>

#include <chrono>

#include "log/zone_rules.h"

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
void tabulate(const cctz::time_zone& zone, std::vector<OffsetSpan>& spans) {
  constexpr std::int64_t first = -366LL * 86400;
  constexpr std::int64_t last = 0xFFFFFFFFLL + 2 * 366LL * 86400;
  spans.assign({{first, offset_of(zone, first)}});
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
}

}  // namespace

ZoneRulesRead read_zone_rules(const std::string& name, std::vector<OffsetSpan>& spans) {
  cctz::time_zone zone;
  if (name.empty())
    zone = cctz::local_time_zone();
  else if (!cctz::load_time_zone(name, &zone))
    return ZoneRulesRead::unknown;
  tabulate(zone, spans);
  return ZoneRulesRead::read;
}

}  // namespace airtally
