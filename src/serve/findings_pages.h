// What a log's view shows of what check finds (findings_pages.cpp, beside
// `/findings` and `/logs`, declared in dashboard.h).
#pragma once

#include <string>

#include "log/time_zone.h"
#include "serve/dashboard.h"

namespace airtally::serve {

// What a log's view shows of what check finds: its problems worded in
// `zone` (check's lines) and the findings across the logs that name it;
// `tz` the zone as the view's links keep it (empty for UTC). The reason
// the archive could not be read, in the place of either, as text.
std::string log_findings_html(ArchiveSource& archive, const std::string& name, const TimeZone& zone,
                              const std::string& tz);

}  // namespace airtally::serve
