// The findings across an archive's logs as lines of text or NDJSON
// objects, after the per-log reports.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/archive_findings.h"
#include "log/time_zone.h"

namespace airtally {

// The whole days of `zone` (UTC's by default) that a gap from a record at
// `from` to one at `to` leaves with no record: "no record on 2024-01-03",
// "no record on 2024-07-04 to 2024-07-06, 3 days"; empty when it leaves
// none (the days of its two records, cut short by it, are not named). A
// local day is from one midnight of the zone's to the next, 23 or 25 hours
// across a change of offset.
std::string empty_days_text(LogTime from, LogTime to, const TimeZone& zone = TimeZone());

// One line per finding (gaps, each with the days it leaves empty; overlaps,
// same content, same name), then, when `with_totals`, the totals line.
// Names have control characters escaped; times and days are `zone`'s.
std::string findings_text(const ArchiveFindings& archive, const Findings& findings, bool with_totals,
                          const TimeZone& zone = TimeZone());

// The same as one JSON object per line, each with its "kind".
std::string findings_ndjson(const ArchiveFindings& archive, const Findings& findings, bool with_totals,
                            const TimeZone& zone = TimeZone());

}  // namespace airtally
