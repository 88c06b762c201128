// The findings across an archive's logs as lines of text or NDJSON
// objects, after the per-log reports.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/archive_findings.h"
#include "log/time_zone.h"

namespace airtally {

// One line per finding (gaps, each with the days it leaves empty; overlaps,
// same content, same name), then, when `with_totals`, the totals line.
// Names have control characters escaped; times and days are `zone`'s.
std::string findings_text(const ArchiveFindings& archive, const Findings& findings, bool with_totals,
                          const TimeZone& zone = TimeZone());

// The same as one JSON object per line, each with its "kind".
std::string findings_ndjson(const ArchiveFindings& archive, const Findings& findings, bool with_totals,
                            const TimeZone& zone = TimeZone());

}  // namespace airtally
