// kxtool's zone module: the zone library's offsets handed over as C values.
#include "log/zone_module.h"

#include <new>
#include <string>
#include <vector>

#include "log/zone_rules.h"

extern "C" [[gnu::visibility("default")]] int kx_zone_offsets(const char* name, std::size_t length, void* context,
                                                              KxZoneSpanSink sink) {
  try {
    std::vector<airtally::OffsetSpan> spans;
    if (airtally::read_zone_rules(std::string(name, length), spans) != airtally::ZoneRulesRead::read) return 0;
    for (const airtally::OffsetSpan& span : spans) sink(context, span.start, span.offset);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The entry point as kxtool declares it, so that the two cannot drift apart.
[[maybe_unused]] static const KxZoneOffsets entry_is_declared = &kx_zone_offsets;
