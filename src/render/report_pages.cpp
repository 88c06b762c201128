#include "render/report_pages.h"

#include <cstdio>

#include "render/html_page.h"
#include "text/text_escape.h"
#include "text/iso_time.h"
#include "log/utc_calendar.h"

namespace airtally {
namespace {

using enum Counter;

std::uint64_t sum_of(const CounterSums& sums, Counter counter) { return sums.counters[position(counter)]; }

std::string two_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// "1992-05-14T10:05:00Z".
// "1992-05-14 10:00 to 11:00 UTC", "1992-05-14", "1992-05": a period as a
// reader names it.
std::string hour_text(const PeriodRow& row) {
  const CalendarTime start = utc_breakdown(row.bounds.start), end = utc_breakdown(row.bounds.end);
  return iso_date(row.bounds.start) + " " + two_digits(start.hours) + ":00 to " + two_digits(end.hours) + ":00 UTC";
}
std::string month_text(std::int64_t start) { return iso_date(start).substr(0, 7); }

std::string page_link(const std::string& page, std::string_view html) { return link(page + ".html", html); }

std::string log_link(const SiteLog& log) { return page_link(log.page, html_name(log.name)); }

// The charts of a page, as images of the site's own files.
std::string charts_html(const std::vector<std::string>& charts, std::string_view what) {
  if (charts.empty()) return "<p class=\"note\">No complete record: no chart.</p>\n";
  std::string html;
  for (const std::string& file : charts)
    html += concat({"<img class=\"chart\" src=\"", html_text(file), "\" alt=\"", html_text(what), " chart (",
                    html_text(file), ")\"/>\n"});
  return html;
}

// The totals of every counter, as sum writes them, by dump's names.
std::string totals_table(const CounterSums& sums) {
  HtmlTable table;
  table.header = {{"Counter"}, {"Total", true}};
  table.rows.push_back({{"records"}, number_cell(sums.records)});
  for (std::size_t i = 0; i < counter_count; ++i)
    table.rows.push_back({{std::string(counter_names[i])}, number_cell(sums.counters[i])});
  return html_table(table);
}

// The columns of a row of totals in the month and day tables.
std::vector<HtmlCell> sums_cells(const CounterSums& sums) {
  return {number_cell(sums.records),
          number_cell(sum_of(sums, start_cmds)),
          number_cell(sum_of(sums, fill_cmds)),
          number_cell(sum_of(sums, end_cmds)),
          number_cell(sum_of(sums, bytes_requested)),
          number_cell(sum_of(sums, bytes_transmitted)),
          number_cell(bytes_not_sent(sums)),
          {percent(bytes_not_sent(sums), sum_of(sums, bytes_requested)), true},
          number_cell(sum_of(sums, dir_requests)),
          number_cell(sum_of(sums, dir_bytes_transmitted))};
}
// The heading of a counter's column: its name in report's tables.
HtmlCell counter_heading(Counter counter) { return {html_text(counter_info(counter).report)}; }

const std::vector<HtmlCell> sums_header = {{"Records"},
                                           counter_heading(start_cmds),
                                           counter_heading(fill_cmds),
                                           counter_heading(end_cmds),
                                           counter_heading(bytes_requested),
                                           counter_heading(bytes_transmitted),
                                           {"Bytes not sent"},
                                           {"Not sent"},
                                           counter_heading(dir_requests),
                                           counter_heading(dir_bytes_transmitted)};

std::string state_text(const SiteLog& log) {
  if (!log.readable) return "could not be read in full";
  if (log.problems == 0) return "clean";
  return grouped(log.problems) + (log.problems == 1 ? " problem" : " problems");
}

}  // namespace

std::string iso_date(std::int64_t seconds) {
  const CalendarTime t = utc_breakdown(seconds);
  return std::to_string(t.years_since_1900 + 1900) + "-" + two_digits(t.month + 1) + "-" + two_digits(t.day_of_month);
}

std::string month_page(std::int64_t start) { return "month-" + month_text(start); }

std::uint64_t bytes_not_sent(const CounterSums& sums) {
  const std::uint64_t requested = sum_of(sums, bytes_requested), sent = sum_of(sums, bytes_transmitted);
  return requested > sent ? requested - sent : 0;
}

std::string log_page_html(const LogPageData& data) {
  const SiteLog& log = *data.log;
  std::string nav = link("index.html", "Archive");
  for (std::int64_t month : data.months) nav += concat({" · ", page_link(month_page(month), month_text(month))});
  std::string html = page_start("KX log " + visible_text(log.name), nav);
  html += concat({"<h1>", html_name(log.name), "</h1>\n<p>", grouped(log.sums.records), " complete records"});
  if (log.sums.records > 0) html += concat({", ", iso_text(log.sums.first), " to ", iso_text(log.sums.last)});
  html += concat({"; ", state_text(log), ".</p>\n"});
  html += concat({"<h2>What check finds</h2>\n<pre>", html_text(data.check), "</pre>\n"});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, visible_text(log.name))});
  html += concat({"<h2>Totals</h2>\n", totals_table(log.sums)});
  html += concat({"<h2>As airtally's summary line states them</h2>\n<pre>", html_text(data.summary_line), "</pre>\n"});
  return html + page_end();
}

std::string month_page_html(const MonthPageData& data) {
  const std::string name = month_text(data.month.bounds.start);
  std::string html = page_start("KX activity " + name, link("index.html", "Archive"));
  html += concat({"<h1>", name, "</h1>\n<p>", grouped(data.month.sums.records), " complete records from ",
                  grouped(data.logs.size()), data.logs.size() == 1 ? " log" : " logs", ".</p>\n"});
  HtmlTable table;
  table.header = {{"Day"}};
  table.header.insert(table.header.end(), sums_header.begin(), sums_header.end());
  table.header.push_back({"Logs"});
  std::size_t row = 0;
  for (std::int64_t day = data.month.bounds.start; day < data.month.bounds.end; day += 86400) {
    const bool has = row < data.days.size() && data.days[row].bounds.start == day;
    if (!has && !data.span->holds(day)) continue;
    const std::string date = iso_date(day);
    table.row_ids.push_back("d-" + date);
    if (!has) {
      std::vector<HtmlCell> cells = {{date}, {"missing: no record", false, static_cast<int>(sums_header.size()) + 1}};
      table.rows.push_back(cells);
      table.row_classes.push_back("missing");
      continue;
    }
    std::vector<HtmlCell> cells = {{date}};
    const std::vector<HtmlCell> sums = sums_cells(data.days[row].sums);
    cells.insert(cells.end(), sums.begin(), sums.end());
    std::string logs;
    for (const SiteLog* log : data.day_logs[row]) logs += (logs.empty() ? "" : "<br/>") + log_link(*log);
    cells.push_back({logs});
    table.rows.push_back(cells);
    table.row_classes.push_back(data.span->damaged.count(day) != 0 ? "damaged" : "");
    ++row;
  }
  html += concat({"<h2>Days</h2>\n", html_table(table)});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, name)});
  html += "<h2>Logs</h2>\n<ul>\n";
  for (const SiteLog* log : data.logs) html += concat({"<li>", log_link(*log), ": ", state_text(*log), "</li>\n"});
  html += "</ul>\n";
  return html + page_end();
}

std::string index_html(const IndexData& data) {
  std::string html = page_start("KX activity report", "Archive");
  const std::vector<SiteLog>& logs = *data.logs;
  std::uint64_t damaged = 0, unreadable = 0;
  for (const SiteLog& log : logs) {
    damaged += log.readable && log.problems > 0;
    unreadable += !log.readable;
  }
  html += "<h1>KX activity report</h1>\n<p>";
  if (data.span->any)
    html += concat({iso_date(data.span->first), " to ", iso_date(data.span->last), ": "});
  html += concat({grouped(logs.size()), logs.size() == 1 ? " log, " : " logs, ", grouped(data.totals.records),
                  " complete records; ", grouped(damaged), " damaged, ", grouped(unreadable),
                  " could not be read in full.</p>\n"});
  HtmlTable totals;
  totals.header = sums_header;
  totals.rows.push_back(sums_cells(data.totals));
  html += concat({"<h2>Totals</h2>\n", html_table(totals)});

  html += concat({"<h2>Calendar</h2>\n", calendar_html(data.days, *data.span)});

  html += "<h2>Peaks</h2>\n";
  if (!data.busiest_hour) {
    html += "<p class=\"note\">No complete record.</p>\n";
  } else {
    const auto day_link = [](const PeriodRow& day, std::string_view text) {
      return link(month_page(day.bounds.start) + ".html#d-" + iso_date(day.bounds.start), text);
    };
    HtmlTable peaks;
    peaks.header = {{"Peak"}, {"When"}, counter_heading(bytes_requested), counter_heading(bytes_transmitted), {"Not sent"}};
    const auto peak = [&](std::string what, std::string when, const CounterSums& sums) {
      peaks.rows.push_back({{std::move(what)},
                            {std::move(when)},
                            number_cell(sum_of(sums, bytes_requested)),
                            number_cell(sum_of(sums, bytes_transmitted)),
                            {percent(bytes_not_sent(sums), sum_of(sums, bytes_requested)), true}});
    };
    peak("Busiest hour", day_link(*data.busiest_hour, hour_text(*data.busiest_hour)), data.busiest_hour->sums);
    peak("Busiest day", day_link(*data.busiest_day, iso_date(data.busiest_day->bounds.start)), data.busiest_day->sums);
    peak("Busiest month",
         page_link(month_page(data.busiest_month->bounds.start), month_text(data.busiest_month->bounds.start)),
         data.busiest_month->sums);
    if (data.least_sent_day)
      peak("Largest share not sent", day_link(*data.least_sent_day, iso_date(data.least_sent_day->bounds.start)),
           data.least_sent_day->sums);
    html += html_table(peaks);
    html += "<p class=\"note\">Busiest by bytes requested, as kxtool sum --top 1 ranks them.</p>\n";
  }

  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, "Archive")});
  if (data.left_out_records > 0)
    html += concat({"<p class=\"note\">", grouped(data.left_out_records),
                    " records far outside the others' span are left out of the charts.</p>\n"});

  HtmlTable months;
  months.header = {{"Month"}, {"Days with records"}};
  months.header.insert(months.header.end(), sums_header.begin(), sums_header.end());
  std::size_t day_at = 0;
  for (const PeriodRow& month : data.months) {
    std::uint64_t days = 0;
    for (; day_at < data.days.size() && data.days[day_at].bounds.start < month.bounds.end; ++day_at) ++days;
    std::vector<HtmlCell> cells = {{page_link(month_page(month.bounds.start), month_text(month.bounds.start))},
                                   number_cell(days)};
    const std::vector<HtmlCell> sums = sums_cells(month.sums);
    cells.insert(cells.end(), sums.begin(), sums.end());
    months.rows.push_back(cells);
  }
  html += concat({"<h2>Months</h2>\n", html_table(months)});

  html += "<h2>Damaged and unreadable logs</h2>\n";
  std::string listed;
  for (const SiteLog& log : logs)
    if (!log.readable || log.problems > 0) listed += concat({"<li>", log_link(log), ": ", state_text(log), "</li>\n"});
  html += listed.empty() ? "<p>None: every log is clean.</p>\n" : "<ul>\n" + listed + "</ul>\n";
  html += concat({"<h2>What check finds across the logs</h2>\n<pre>", html_text(data.findings), "</pre>\n"});
  return html + page_end();
}

}  // namespace airtally
