#include "serve/freshness.h"

#include "render/html_page.h"
#include "store/newest_log.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally::serve {
namespace {

// "16:19:39" of `local`, seconds on a zone's clock.
std::string time_of_day(std::int64_t local) {
  return iso_text(local).substr(11, 8);
}

// The last record's time as the line says it: its time of day, the date
// before it when it is of another day of the zone than `now`, and the
// zone's offset after it (" UTC" in UTC).
std::string record_time(std::int64_t last, std::int64_t now, const TimeZone& zone) {
  const std::int64_t local = zone.local_seconds(last);
  std::string text = time_of_day(local);
  if (zone.day_of(last).start != zone.day_of(now).start) text = iso_date(local) + " " + text;
  if (zone.is_utc()) return text + " UTC";
  return text + offset_text(static_cast<std::int32_t>(local - last));
}

}  // namespace

std::string age_text(std::int64_t age) {
  const std::uint64_t s = age < 0 ? static_cast<std::uint64_t>(-age) : static_cast<std::uint64_t>(age);
  // A count and its unit, and the next smaller unit when it is not nought.
  const auto two = [](const std::string& large, std::uint64_t small, const char* unit) {
    return small == 0 ? large : concat({large, " ", std::to_string(small), " ", unit});
  };
  std::string length;
  if (s < 60)
    length = std::to_string(s) + " s";
  else if (s < 3600)
    length = two(std::to_string(s / 60) + " min", s % 60, "s");
  else if (s < 86400)
    length = two(std::to_string(s / 3600) + " h", s % 3600 / 60, "min");
  else
    length = two(grouped_decimal(s / 86400) + (s < 2 * 86400 ? " day" : " days"), s % 86400 / 3600, "h");
  return length + (age < 0 ? " ahead of the server's clock" : " ago");
}

std::string freshness_line(std::span<const store::LogSummary> logs, std::int64_t now, const TimeZone& zone) {
  const NewestRecord newest = store::newest_record(logs);
  if (!newest.known) return "<p class=\"fresh\">No record yet.</p>\n";
  const std::int64_t age = now - newest.time;
  std::string html = concat({"<p class=\"fresh\" data-age=\"", std::to_string(age), "\""});
  const std::uint64_t late_after = std::uint64_t{late_intervals} * newest.usual_interval;
  if (late_after != 0) html += concat({" data-late-after=\"", std::to_string(late_after), "\""});
  html += concat({">Last record ", html_text(record_time(newest.time, now, zone)), ", <span class=\"age\">",
                  html_text(age_text(age)), "</span>"});
  // The mark is on every page whose log has a rhythm, hidden while the
  // record is not late, so that the script can show it without words of
  // its own.
  if (late_after != 0)
    html += concat({"<span class=\"late\"", age > static_cast<std::int64_t>(late_after) ? "" : " hidden",
                    ">: <strong>late</strong>, no record for over ", std::to_string(late_intervals),
                    " of the newest log's usual intervals (", html_text(point_width_text(newest.usual_interval)),
                    ")</span>"});
  return html + ".</p>\n";
}

void put_freshness(Response& page, std::string_view line) {
  constexpr std::string_view nav = "<p class=\"nav\">", end = "</p>\n";
  const std::size_t at = page.body.find(nav);
  if (at == std::string::npos) return;
  const std::size_t after = page.body.find(end, at);
  if (after == std::string::npos) return;
  page.body.insert(after + end.size(), line);
}

}  // namespace airtally::serve
