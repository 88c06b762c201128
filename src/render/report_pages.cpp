#include "render/report_pages.h"

#include "render/html_page.h"
#include "render/report_calendar.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

using enum Counter;

// A link to one of the site's pages, by its name without ".html".
std::string page_link(const std::string& page, std::string_view html) {
  return link(page + ".html", html);
}

// A link to the log's page, by the log's name.
std::string log_link(const SiteLog& log) {
  return page_link(log.page, html_name(log.name));
}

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

// The share of the bytes requested that were not sent, as a per cent cell.
HtmlCell not_sent_cell(const CounterSums& sums) {
  return {percent(bytes_not_sent(sums), sums[bytes_requested]), true};
}

// The columns of a row of totals in the month and day tables.
std::vector<HtmlCell> sums_cells(const CounterSums& sums) {
  return {number_cell(sums.records),          number_cell(sums[start_cmds]),
          number_cell(sums[fill_cmds]),       number_cell(sums[end_cmds]),
          number_cell(sums[bytes_requested]), number_cell(sums[bytes_transmitted]),
          number_cell(bytes_not_sent(sums)),  not_sent_cell(sums),
          number_cell(sums[dir_requests]),    number_cell(sums[dir_bytes_transmitted])};
}
// The heading of a counter's column: its name in report's tables.
HtmlCell counter_heading(Counter counter) {
  return {html_text(counter_info(counter).report)};
}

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

// A log's state as its lines in the lists say it.
std::string state_text(const SiteLog& log) {
  if (!log.readable) return "could not be read in full";
  if (log.problems == 0) return "clean";
  return plural(log.problems, "problem", "problems", CountDigits::grouped);
}

// The foot of a page: how its logs were read, and the page's end.
std::string page_foot(bool resync) {
  return concat({"<p class=\"reading\">", html_text(reading_text(resync)), "</p>\n", page_end()});
}

}  // namespace

std::string reading_text(bool resync) {
  return resync ? "Read with recovery: records whole at their offsets; damage passed over and named"
                : "Read as airtally reads (--no-resync)";
}

std::string recovery_found_text(std::uint64_t recovered_only, std::uint64_t plain_only) {
  if (recovered_only == 0 && plain_only == 0) return "Recovery and airtally read the same complete records.";
  std::string text;
  if (recovered_only > 0)
    text = "Recovery found " + plural(recovered_only, "record", "records", CountDigits::grouped) +
           " more than airtally reads";
  if (plain_only > 0)
    text += (text.empty() ? "" : "; ") + plural(plain_only, "junk record", "junk records", CountDigits::grouped) +
            (plain_only == 1 ? " airtally counts is left out" : " airtally counts are left out");
  return text + ".";
}

std::string log_page_html(const LogPageData& data) {
  const SiteLog& log = *data.log;
  std::string nav = link("index.html", "Archive");
  for (std::int64_t month : data.months) nav += concat({" · ", page_link(month_page(month), iso_month(month))});
  std::string html = page_start("KX log " + visible_text(log.name), nav);
  html += concat({"<h1>", html_name(log.name), "</h1>\n<p>",
                  plural(log.sums.records, "complete record", "complete records", CountDigits::grouped)});
  if (log.sums.records > 0) html += concat({", ", iso_text(log.sums.first), " to ", iso_text(log.sums.last)});
  html += concat({"; ", state_text(log), ".</p>\n"});
  html += concat({"<h2>What check finds</h2>\n<pre>", html_text(data.check), "</pre>\n"});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, visible_text(log.name))});
  html += concat({"<h2>Totals</h2>\n", totals_table(log.sums)});
  html += "<h2>As airtally's summary line states them</h2>\n";
  if (!data.summary_line.empty()) html += concat({"<pre>", html_text(data.summary_line), "</pre>\n"});
  if (!data.reading_note.empty()) html += concat({"<p class=\"note\">", html_text(data.reading_note), "</p>\n"});
  return html + page_foot(data.resync);
}

std::string month_page_html(const MonthPageData& data) {
  const std::string name = iso_month(data.month.bounds.start);
  std::string html = page_start("KX activity " + name, link("index.html", "Archive"));
  html += concat({"<h1>", name, "</h1>\n<p>",
                  plural(data.month.sums.records, "complete record", "complete records", CountDigits::grouped),
                  " from ", plural(data.days.logs.size(), "log", "logs", CountDigits::grouped), ".</p>\n"});
  HtmlTable table;
  table.header = {{"Day"}};
  table.header.insert(table.header.end(), sums_header.begin(), sums_header.end());
  table.header.push_back({"Logs"});
  const std::vector<PeriodRow>& days = data.days.days;
  std::size_t row = 0;
  for (std::int64_t day = data.month.bounds.start; day < data.month.bounds.end; day += 86400) {
    const bool has = row < days.size() && days[row].bounds.start == day;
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
    const std::vector<HtmlCell> sums = sums_cells(days[row].sums);
    cells.insert(cells.end(), sums.begin(), sums.end());
    std::string logs;
    for (const SiteLog* log : data.days.day_logs[row]) logs += (logs.empty() ? "" : "<br/>") + log_link(*log);
    cells.push_back({logs});
    table.rows.push_back(cells);
    table.row_classes.push_back(data.span->damaged.count(day) != 0 ? "damaged" : "");
    ++row;
  }
  html += concat({"<h2>Days</h2>\n", html_table(table)});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, name)});
  html += "<h2>Logs</h2>\n<ul>\n";
  for (const SiteLog* log : data.days.logs) html += concat({"<li>", log_link(*log), ": ", state_text(*log), "</li>\n"});
  html += "</ul>\n";
  return html + page_foot(data.resync);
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
  if (data.span->any) html += concat({iso_date(data.span->first), " to ", iso_date(data.span->last), ": "});
  html += concat({plural(logs.size(), "log", "logs", CountDigits::grouped), ", ",
                  plural(data.totals.records, "complete record", "complete records", CountDigits::grouped), "; ",
                  grouped_decimal(damaged), " damaged, ", grouped_decimal(unreadable),
                  " could not be read in full.</p>\n"});
  HtmlTable totals;
  totals.header = sums_header;
  totals.rows.push_back(sums_cells(data.totals));
  html += concat({"<h2>Totals</h2>\n", html_table(totals)});

  html += concat({"<h2>Calendar</h2>\n", calendar_html(data.days, *data.span)});

  html += "<h2>Peaks</h2>\n";
  const SitePeaks& p = data.peaks;
  if (!p.busiest_hour) {
    html += "<p class=\"note\">No complete record.</p>\n";
  } else {
    const auto day_link = [](const PeriodRow& day, std::string_view text) {
      return link(month_page(day.bounds.start) + ".html#d-" + iso_date(day.bounds.start), text);
    };
    HtmlTable peaks;
    peaks.header = {
        {"Peak"}, {"When"}, counter_heading(bytes_requested), counter_heading(bytes_transmitted), {"Not sent"}};
    const auto peak = [&](std::string what, std::string when, const CounterSums& sums) {
      peaks.rows.push_back({{std::move(what)},
                            {std::move(when)},
                            number_cell(sums[bytes_requested]),
                            number_cell(sums[bytes_transmitted]),
                            not_sent_cell(sums)});
    };
    peak("Busiest hour",
         day_link(*p.busiest_hour, hour_span_text(p.busiest_hour->bounds.start, p.busiest_hour->bounds.end)),
         p.busiest_hour->sums);
    peak("Busiest day", day_link(*p.busiest_day, iso_date(p.busiest_day->bounds.start)), p.busiest_day->sums);
    peak("Busiest month",
         page_link(month_page(p.busiest_month->bounds.start), iso_month(p.busiest_month->bounds.start)),
         p.busiest_month->sums);
    if (p.least_sent_day)
      peak("Largest share not sent", day_link(*p.least_sent_day, iso_date(p.least_sent_day->bounds.start)),
           p.least_sent_day->sums);
    html += html_table(peaks);
    html += "<p class=\"note\">Busiest by bytes requested, as kxtool sum --top 1 ranks them.</p>\n";
  }

  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, "Archive")});
  if (data.left_out_records > 0)
    html += concat({"<p class=\"note\">", plural(data.left_out_records, "record", "records", CountDigits::grouped),
                    " far outside the others' span ", data.left_out_records == 1 ? "is" : "are",
                    " left out of the charts.</p>\n"});

  HtmlTable months;
  months.header = {{"Month"}, {"Days with records"}};
  months.header.insert(months.header.end(), sums_header.begin(), sums_header.end());
  std::size_t day_at = 0;
  for (const PeriodRow& month : data.months) {
    std::uint64_t days = 0;
    for (; day_at < data.days.size() && data.days[day_at].bounds.start < month.bounds.end; ++day_at) ++days;
    std::vector<HtmlCell> cells = {{page_link(month_page(month.bounds.start), iso_month(month.bounds.start))},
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
  return html + page_foot(data.resync);
}

}  // namespace airtally
