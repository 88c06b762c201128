// report's calendar as its HTML lays it out: each month's weeks a row,
// Monday first, in the zone's days; and what each day's cell says.
#include "render/report_calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/utc_calendar.h"

namespace airtally {
namespace {

// The days from `first` to `last` (first seconds of days of `zone`), each
// with `sent` bytes transmitted, every day of them in the span.
struct Fixture {
  std::vector<PeriodRow> days;
  SpanDays span;
};

Fixture every_day(const TimeZone& zone, std::int64_t first, std::int64_t last, std::uint64_t sent = 1000) {
  Fixture f;
  f.span = {true, first, last, {}};
  for (std::int64_t day = first; day <= last; day = zone.day_of(day).end) {
    PeriodRow row;
    const TimeSpan bounds = zone.day_of(day);
    row.bounds = {bounds.start, bounds.end};
    row.sums.counters[position(Counter::bytes_transmitted)] = sent;
    f.days.push_back(row);
  }
  return f;
}

// The calendar's rows as text: a month's name where its weeks start, then
// each row's cells, a day as its day of the month (read from its title)
// and a blank as "." ("2024-02: . . . 1 2 3 4 | 5 6 ...").
std::string grid(const std::string& html) {
  std::string out;
  const std::size_t body = html.find("<tbody>");
  for (std::size_t row = html.find("<tr", body); row != std::string::npos; row = html.find("<tr", row + 1)) {
    const std::size_t row_end = html.find("</tr>", row);
    const std::size_t th = html.find("<th", row);
    if (th < row_end) {
      // The month's name, linked or not: the heading's text without tags.
      std::string name;
      bool in_tag = false;
      for (std::size_t at = html.find('>', th) + 1; at < html.find("</th>", th); ++at) {
        if (html[at] == '<' || html[at] == '>')
          in_tag = html[at] == '<';
        else if (!in_tag)
          name += html[at];
      }
      out += (out.empty() ? "" : "\n") + name + ":";
    } else {
      out += " |";
    }
    for (std::size_t td = html.find("<td", row); td < row_end; td = html.find("<td", td + 1)) {
      const std::size_t title = html.find(" title=\"", td);
      const bool blank = html.compare(td, 16, "<td class=\"out\">") == 0;
      out += blank ? " ." : " " + std::to_string(std::stoi(html.substr(title + 16, 2)));
    }
  }
  return out;
}

TEST(ReportCalendar, EachMonthsWeeksAreRowsFromMondayInTheZonesDays) {
  const TimeZone utc;
  const TimeZone berlin("Europe/Berlin", {{0, 3600}, {1711846800, 7200}});           // 2024-03-31T01:00Z
  const TimeZone new_york("America/New_York", {{0, -14400}, {1730613600, -18000}});  // 2024-11-03T06:00Z
  const auto midnight = [](const TimeZone& zone, int y, int m, int d) {
    return zone.day_of(utc_seconds(y, m, d, 12, 0, 0)).start;
  };
  const struct {
    const char* what;
    const TimeZone* zone;
    int from[3], to[3];
    const char* rows;
  } cases[] = {
      {"a month that starts on a Sunday",
       &utc,
       {2026, 2, 1},
       {2026, 2, 28},
       "2026-02: . . . . . . 1 | 2 3 4 5 6 7 8 | 9 10 11 12 13 14 15 | 16 17 18 19 20 21 22 | 23 24 25 26 27 28 ."},
      {"a leap February",
       &utc,
       {2024, 2, 1},
       {2024, 2, 29},
       "2024-02: . . . 1 2 3 4 | 5 6 7 8 9 10 11 | 12 13 14 15 16 17 18 | 19 20 21 22 23 24 25 | 26 27 28 29 . . ."},
      {"across a year's end, the weeks outside the span left out",
       &utc,
       {2026, 12, 9},
       {2027, 1, 3},
       "2026-12: . . 9 10 11 12 13 | 14 15 16 17 18 19 20 | 21 22 23 24 25 26 27 | 28 29 30 31 . . .\n"
       "2027-01: . . . . 1 2 3"},
      {"a span inside one week", &utc, {1992, 5, 13}, {1992, 5, 15}, "1992-05: . . 13 14 15 . ."},
      {"the clocks going forward on a Sunday",
       &berlin,
       {2024, 3, 25},
       {2024, 4, 2},
       "2024-03: 25 26 27 28 29 30 31\n2024-04: 1 2 . . . . ."},
      {"the clocks going back on a Sunday",
       &new_york,
       {2024, 10, 30},
       {2024, 11, 5},
       "2024-10: . . 30 31 . . .\n2024-11: . . . . 1 2 3 | 4 5 . . . . ."},
  };
  for (const auto& c : cases) {
    const std::int64_t first = midnight(*c.zone, c.from[0], c.from[1], c.from[2]);
    const std::int64_t last = midnight(*c.zone, c.to[0], c.to[1], c.to[2]);
    const Fixture f = every_day(*c.zone, first, last);
    EXPECT_EQ(grid(calendar_html(f.days, f.span, *c.zone)), c.rows) << c.what;
  }
}

// A cell keeps its meaning: its level by bytes transmitted, its title and
// link, the × of a day without records, the ! of a damaged log's day.
TEST(ReportCalendar, ADaysCellSaysItsLevelMarksAndLink) {
  const TimeZone utc;
  const std::int64_t may_4 = utc_seconds(1992, 5, 4, 0, 0, 0), day = 86400;  // a Monday
  Fixture f = every_day(utc, may_4, may_4 + 6 * day);
  const std::uint64_t sent[] = {100, 0, 900, 350, 650, 0, 0};
  for (std::size_t d = 0; d < 7; ++d) f.days[d].sums.counters[position(Counter::bytes_transmitted)] = sent[d];
  f.days.erase(f.days.begin() + 6);  // Sunday has no record
  f.span.damaged = {may_4 + 5 * day};
  const std::string html = calendar_html(f.days, f.span, utc);
  const char* expected[] = {
      "<td class=\"l1\" title=\"1992-05-04: 100 bytes transmitted\"><a href=\"month-1992-05.html#d-1992-05-04\"></a>",
      "<td class=\"l0\" title=\"1992-05-05: 0 bytes transmitted\">",
      "<td class=\"l4\" title=\"1992-05-06: 900 bytes transmitted\">",
      "<td class=\"l2\" title=\"1992-05-07: 350 bytes transmitted\">",
      "<td class=\"l3\" title=\"1992-05-08: 650 bytes transmitted\">",
      ("<td class=\"l0 c-damaged\" title=\"1992-05-09: 0 bytes transmitted, a damaged log\">"
       "<a href=\"month-1992-05.html#d-1992-05-09\">!</a></td>"),
      "<td class=\"c-missing\" title=\"1992-05-10: no record\"><a href=\"month-1992-05.html#d-1992-05-10\">×</a></td>",
      "<tr class=\"m-start\"><th rowspan=\"1\"><a href=\"month-1992-05.html\">1992-05</a></th>",
  };
  for (const char* cell : expected) EXPECT_NE(html.find(cell), std::string::npos) << cell << "\n" << html;

  // A month without records is named but has no page to link to.
  f.span.last = may_4 + 30 * day;  // to 3 June, none of it recorded
  const std::string longer = calendar_html(f.days, f.span, utc);
  EXPECT_NE(longer.find("<th rowspan=\"1\">1992-06</th><td class=\"c-missing\" title=\"1992-06-01: no record\">×</td>"),
            std::string::npos)
      << longer;
}

}  // namespace
}  // namespace airtally
