#include "render/report_calendar.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "log/utc_calendar.h"
#include "render/html_page.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

// The shade of a day: 1 to 4 by where its bytes transmitted lie between
// the quietest and the busiest day's, 0 for none.
int level(std::uint64_t sent, std::uint64_t least, std::uint64_t most) {
  if (sent == 0) return 0;
  // With least 100 and most 500, a day of 300 has share 0.5 and gets shade 3. When all sending
  // days are equal the share is 1, which avoids a division by zero and gives shade 4.
  const double share = most > least ? static_cast<double>(sent - least) / static_cast<double>(most - least) : 1;
  // The busiest day's share of 1 would give 5 without the min.
  return 1 + std::min(3, static_cast<int>(share * 4));
}

}  // namespace

std::string month_page(std::int64_t start, const TimeZone& zone) {
  return "month-" + iso_month(zone.local_seconds(start));
}

std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span, const TimeZone& zone) {
  // The month pages of report's site, and each day's row on its page.
  const CalendarLinks pages{
      [&](std::int64_t month) { return month_page(month, zone) + ".html"; },
      [&](std::int64_t day) {
        return concat({month_page(zone.month_of(day).start, zone), ".html#d-", iso_date(zone.local_seconds(day))});
      }};
  return calendar_html(days, span, zone, pages);
}

std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span, const TimeZone& zone,
                          const CalendarLinks& links) {
  if (!span.any) return "<p class=\"note\">No complete record: no calendar.</p>\n";
  std::map<std::int64_t, const PeriodRow*> by_day;
  std::uint64_t least = UINT64_MAX, most = 0;
  for (const PeriodRow& day : days) {
    by_day.emplace(day.bounds.start, &day);
    const std::uint64_t sent = day.sums[Counter::bytes_transmitted];
    if (sent > 0) least = std::min(least, sent);
    most = std::max(most, sent);
  }
  std::string html = "<div class=\"wide\"><table class=\"calendar\">\n<thead><tr><th>Month</th>";
  for (const char* weekday : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
    html += concat({"<th>", weekday, "</th>"});
  html += "</tr></thead>\n<tbody>\n";
  std::int64_t month = zone.month_of(span.first).start;
  while (month <= span.last) {
    const std::int64_t end = zone.month_of(month).end;
    // A month without records has no page to link to.
    const auto first_day = by_day.lower_bound(month);
    const bool has_page = first_day != by_day.end() && first_day->first < end;
    const std::string name = iso_month(zone.local_seconds(month));
    // The month's weeks, Monday to Sunday, each a row; the weeks that hold
    // no day of the span are left out.
    std::vector<std::string> weeks;
    std::string week;
    bool week_in_span = false;
    int weekday = zone.day_slot(month).weekday;
    for (int blank = 0; blank < weekday; ++blank) week += "<td class=\"out\"></td>";
    for (std::int64_t day = month; day < end; day = zone.day_of(day).end) {
      weekday = zone.day_slot(day).weekday;
      if (weekday == 0 && !week.empty()) {
        if (week_in_span) weeks.push_back(std::move(week));
        week.clear();
        week_in_span = false;
      }
      if (!span.holds(day)) {
        week += "<td class=\"out\"></td>";
        continue;
      }
      week_in_span = true;
      const std::string date = iso_date(zone.local_seconds(day));
      const auto found = by_day.find(day);
      const bool damaged = span.damaged.count(day) != 0;
      const char* mark = found == by_day.end() ? "×" : damaged ? "!" : "";
      std::string classes, title;
      if (found == by_day.end()) {
        classes = "c-missing";
        title = concat({date, ": no record"});
      } else {
        const std::uint64_t sent = found->second->sums[Counter::bytes_transmitted];
        classes = {'l', static_cast<char>('0' + level(sent, least, most))};
        title = concat({date, ": ", grouped_decimal(sent), " bytes transmitted"});
      }
      if (damaged) {
        classes = concat({classes, " c-damaged"});
        title = concat({title, ", a damaged log"});
        mark = "!";
      }
      week +=
          concat({"<td class=\"", classes, "\" title=\"", title, "\">",
                  has_page ? concat({"<a href=\"", html_text(links.day(day)), "\">", mark, "</a>"}) : mark, "</td>"});
    }
    for (; weekday < 6; ++weekday) week += "<td class=\"out\"></td>";
    if (week_in_span) weeks.push_back(std::move(week));
    // The month's name heads its weeks, and a rule above them sets it
    // apart from the month before.
    for (std::size_t w = 0; w < weeks.size(); ++w) {
      if (w == 0)
        html += concat({"<tr class=\"m-start\"><th rowspan=\"", std::to_string(weeks.size()), "\">",
                        has_page ? link(links.month(month), name) : name, "</th>"});
      else
        html += "<tr>";
      html += concat({weeks[w], "</tr>\n"});
    }
    month = end;
  }
  html += "</tbody>\n</table></div>\n";
  // The bars by level(): where a day's bytes transmitted lie between the
  // quietest and the busiest day's, by quarters of the difference.
  html +=
      "<ul class=\"legend\">\n"
      "<li><span class=\"l1\">&#160;</span> a bar a quarter high: bytes transmitted under a quarter of the way from "
      "the quietest day's to the busiest day's</li>\n"
      "<li><span class=\"l2\">&#160;</span> half high: a quarter to half the way</li>\n"
      "<li><span class=\"l3\">&#160;</span> three quarters high: half to three quarters of the way</li>\n"
      "<li><span class=\"l4\">&#160;</span> full height: three quarters of the way or more, the busiest day's</li>\n"
      "<li><span class=\"l0\">&#160;</span> no bar: records, but no byte transmitted</li>\n"
      "<li><span class=\"c-missing\">×</span> hatched and marked ×: no records, a day missing within the span</li>\n"
      "<li><span class=\"l0 c-damaged\">!</span> records of a damaged log</li>\n"
      "</ul>\n";
  return html;
}

}  // namespace airtally
