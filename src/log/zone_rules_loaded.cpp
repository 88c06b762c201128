// A zone's offsets from kxtool's zone module, loaded the first time a zone
// other than UTC is asked for: the zone library is a shared C++ library,
// and with it the shared C++ runtime, whose loading would cost every run
// more than all else a short command does.
#include <dlfcn.h>

#include <new>

#include "log/zone_module.h"
#include "log/zone_rules.h"

namespace airtally {
namespace {

// Where the module is looked for: beside kxtool (a build folder), then
// where the package installs it, both from kxtool's own folder.
#ifndef KX_ZONE_MODULE_NAME
#define KX_ZONE_MODULE_NAME "kxtool-zones.so"
#endif
#ifndef KX_ZONE_MODULE_DIR
#define KX_ZONE_MODULE_DIR "../lib/kxtool"
#endif
constexpr const char* module_paths[] = {"$ORIGIN/" KX_ZONE_MODULE_NAME,
                                        "$ORIGIN/" KX_ZONE_MODULE_DIR "/" KX_ZONE_MODULE_NAME};

// The module's entry point, loaded once; null when no module can be had.
KxZoneOffsets entry() {
  static const KxZoneOffsets loaded = [] {
    for (const char* path : module_paths) {
      void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) continue;
      void* symbol = ::dlsym(module, KX_ZONE_MODULE_ENTRY);
      if (symbol != nullptr) return reinterpret_cast<KxZoneOffsets>(symbol);  // NOLINT: dlsym gives functions as void*
      ::dlclose(module);
    }
    return KxZoneOffsets{nullptr};
  }();
  return loaded;
}

// The spans as the module passes them; no exception may cross the module.
struct Received {
  std::vector<OffsetSpan>& spans;
  bool out_of_memory = false;
};

void add_span(void* context, std::int64_t start, std::int32_t offset) {
  auto& received = *static_cast<Received*>(context);
  try {
    received.spans.push_back({start, offset});
  } catch (const std::bad_alloc&) {
    received.out_of_memory = true;
  }
}

}  // namespace

ZoneRulesRead read_zone_rules(const std::string& name, std::vector<OffsetSpan>& spans) {
  const KxZoneOffsets offsets = entry();
  if (offsets == nullptr) return ZoneRulesRead::unavailable;
  spans.clear();
  Received received{spans};
  if (offsets(name.c_str(), name.size(), &received, &add_span) != 1) return ZoneRulesRead::unknown;
  if (received.out_of_memory) throw std::bad_alloc();
  return ZoneRulesRead::read;
}

}  // namespace airtally
