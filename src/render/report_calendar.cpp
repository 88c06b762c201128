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

constexpr std::int64_t day_seconds = 86400;

// The shade of a day: 1 to 4 by where its bytes transmitted lie between
// the quietest and the busiest day's, 0 for none.
int level(std::uint64_t sent, std::uint64_t least, std::uint64_t most) {
  if (sent == 0) return 0;
  const double share = most > least ? static_cast<double>(sent - least) / static_cast<double>(most - least) : 1;
  return 1 + std::min(3, static_cast<int>(share * 4));
}

}  // namespace

std::string month_page(std::int64_t start) {
  return "month-" + iso_month(start);
}

std::string calendar_html(const std::vector<PeriodRow>& days, const SpanDays& span) {
  if (!span.any) return "<p class=\"note\">No complete record: no calendar.</p>\n";
  std::map<std::int64_t, const PeriodRow*> by_day;
  std::uint64_t least = UINT64_MAX, most = 0;
  for (const PeriodRow& day : days) {
    by_day.emplace(day.bounds.start, &day);
    const std::uint64_t sent = day.sums[Counter::bytes_transmitted];
    if (sent > 0) least = std::min(least, sent);
    most = std::max(most, sent);
  }
  std::string html = "<table class=\"calendar\">\n<thead><tr><th>Month</th>";
  for (int d = 1; d <= 31; ++d) html += concat({"<th>", std::to_string(d), "</th>"});
  html += "</tr></thead>\n<tbody>\n";
  std::int64_t month = period_bounds(Period::month, static_cast<LogTime>(span.first)).start;
  while (month <= span.last) {
    const std::int64_t end = period_bounds(Period::month, static_cast<LogTime>(month)).end;
    // A month without records has no page to link to.
    const auto first_day = by_day.lower_bound(month);
    const bool has_page = first_day != by_day.end() && first_day->first < end;
    const std::string page = month_page(month) + ".html";
    const std::string name = iso_month(month);
    html += concat({"<tr><th>", has_page ? link(page, name) : name, "</th>"});
    int cells = 0;
    for (std::int64_t day = month; day < end; day += day_seconds, ++cells) {
      if (!span.holds(day)) {
        html += "<td class=\"out\"></td>";
        continue;
      }
      const std::string date = iso_date(day);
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
      html += concat({"<td class=\"", classes, "\" title=\"", title, "\">",
                      has_page ? concat({"<a href=\"", page, "#d-", date, "\">", mark, "</a>"}) : mark, "</td>"});
    }
    for (; cells < 31; ++cells) html += "<td class=\"out\"></td>";
    html += "</tr>\n";
    month = end;
  }
  html += "</tbody>\n</table>\n";
  html +=
      "<p class=\"legend\">Bytes transmitted, least to most: <span class=\"l1\">&#160;</span><span "
      "class=\"l2\">&#160;</span><span class=\"l3\">&#160;</span><span class=\"l4\">&#160;</span> none: "
      "<span class=\"l0\">&#160;</span> no record: <span class=\"c-missing\">×</span> a damaged log: <span "
      "class=\"c-damaged\">!</span></p>\n";
  return html;
}

}  // namespace airtally
