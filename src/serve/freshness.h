// How fresh the archive is, as every page of serve's says it under its
// line of links: when the archive's last record is from, on the page's
// clock, how long ago that was, and whether it is late. The page carries
// the age it was made with, so that the live script can grow it while the
// page stays open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/record_interval.h"
#include "log/time_zone.h"
#include "serve/http_message.h"
#include "store/archive_rows.h"

namespace airtally::serve {

// The last record is late once no record has come for more than this many
// of the newest log's usual intervals: the stretch that makes a hole in a
// log.
inline constexpr std::uint32_t late_intervals = hole_intervals;

// "40 s", "12 min 5 s", "3 h 12 min", "2 days 1 h", "1,035 days": a
// record's age, its largest unit and the next when it is not nought,
// then " ago", or " ahead of the server's clock" for a record from later
// than `now`. The live script words it the same way.
std::string age_text(std::int64_t age);

// The paragraph that says how fresh the archive of `logs` is at `now`, on
// `zone`'s clock: "Last record 16:19:39+01:00, 40 s ago." (the date too
// when it is not of the zone's day of `now`), late when more than
// late_intervals of the newest log's usual interval have passed since, or
// that there is no record yet. Its data-age and data-late-after
// attributes are what the live script counts from.
std::string freshness_line(std::span<const store::LogSummary> logs, std::int64_t now, const TimeZone& zone);

// `page` with `line` put after its line of links, where every page's frame
// has one; an answer that is not such a page is left as it is.
void put_freshness(Response& page, std::string_view line);

}  // namespace airtally::serve
