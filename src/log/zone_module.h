// The entry point of kxtool's zone module, a shared object holding the zone
// library and its C++ runtime, so that kxtool itself links neither. Only C
// types cross it: the module's runtime is not kxtool's.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Receives one span of a zone's offsets, in order: its first second and the
// offset from then on, in seconds east of UTC.
using KxZoneSpanSink = void (*)(void* context, std::int64_t start, std::int32_t offset);

// The name under which kxtool looks the entry point up.
#define KX_ZONE_MODULE_ENTRY "kx_zone_offsets"

// Passes the offsets of the zone `name` (`length` bytes; none for the
// system's own zone) to `sink`; 1 when the rules have that zone, 0 when not.
using KxZoneOffsets = int (*)(const char* name, std::size_t length, void* context, KxZoneSpanSink sink);
}
