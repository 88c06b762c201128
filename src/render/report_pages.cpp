/*
 * Builds the HTML of the report's index, month and log pages as strings, from figures and check
 * texts that the caller has already gathered. Each page function opens with page_start, appends
 * its sections in reading order and closes with page_foot. The tables of totals take their columns
 * from sums_header and sums_cells, while PeakTable lays out the peaks of both the index and the
 * month pages. Links carry no stored state: day_link derives a page name and a "#d-" date from a
 * time, and month_page_html gives its rows ids of the same form, so the two must change together.
 * Page data with a null zone pointer is shown in UTC.
 */
#include "render/report_pages.h"

#include "render/html_page.h"
#include "render/report_calendar.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally {
namespace {

using enum Counter;

// A link to one of the site's pages, by its name without ".html".
std::string page_link(const std::string& page, std::string_view html) {
  // The second argument is markup already: log_link escapes the log's name with html_name before
  // it comes here.
  return link(page + ".html", html);
}

// A link to the log's page, by the log's name.
std::string log_link(const SiteLog& log) {
  return page_link(log.page, html_name(log.name));
}

// Text that a line never breaks inside: a date or a time in running text.
std::string unbroken(std::string_view html) {
  // Takes markup and wraps it unchanged, so text that needs escaping must be escaped by the
  // caller.
  return concat({"<span class=\"nw\">", html, "</span>"});
}

// The result refers to the caller's own zone when one is given, so that zone must outlive the
// building of the page.
const TimeZone& zone_of(const TimeZone* zone) {
  return zone != nullptr ? *zone : utc_zone();
}

// "1992-05-14": the zone's date of `seconds`.
std::string date_in(std::int64_t seconds, const TimeZone& zone) {
  // iso_date takes seconds already shifted to the zone. At an offset of 3600, 23:30Z on 30 March
  // becomes 00:30 on the 31st, and the 31st is the date given.
  return iso_date(zone.local_seconds(seconds));
}

}  // namespace

// "Thu 1992-05-14": a day's row, by its first second.
std::string day_text(std::int64_t start, const TimeZone& zone) {
  // Weekday and date are both read from one shifted value, so they cannot disagree near midnight.
  const std::int64_t local = zone.local_seconds(start);
  return concat({weekday_text(local), " ", iso_date(local)});
}

// The clock hour from `start` to `end` as a peak names it: in UTC
// "1992-05-14 10:00 to 11:00 UTC", in another zone with the hour's offset
// ("2024-10-27 02:00+02:00 to 03:00+02:00"), so that the hour repeated
// when the clock goes back is told from the other.
std::string hour_text(std::int64_t start, std::int64_t end, const TimeZone& zone) {
  if (zone.is_utc()) return hour_span_text(start, end);
  // The offset at the hour's start serves both ends, so the text spans one hour even when the
  // clock changes at its end. In Berlin on 2024-10-27 the hour from 00:00Z reads 02:00+02:00 to
  // 03:00+02:00, and the next, from 01:00Z, reads 02:00+01:00 to 03:00+01:00.
  const std::int32_t offset = zone.offset_at(start);
  const std::string shift = offset_text(offset);
  return concat(
      {iso_date(start + offset), " ", clock_text(start + offset), shift, " to ", clock_text(end + offset), shift});
}

namespace {

// A link to the row of the day that starts at `start` on its month's page.
std::string day_link(std::int64_t start, const TimeZone& zone, std::string_view text) {
  // Any time within the day will do, since both the month's page and the date are worked out from
  // it: index_html passes the start of an hour to reach the row of the day that holds it.
  return link(concat({month_page(zone.month_of(start).start, zone), ".html#d-", date_in(start, zone)}), text);
}

// The line of links to the pages before and after a page in the site's
// order; empty when it has neither.
std::string pager(std::string_view what, const std::string& previous, const std::string& next) {
  // Both arguments are finished links, and an empty string stands for no neighbour, as the
  // callers' lambdas return for an unset optional.
  if (previous.empty() && next.empty()) return {};
  std::string html = "<p class=\"pager\">";
  if (!previous.empty()) html += concat({"Previous ", what, ": ", previous});
  // The dot is put only between two links, so the first and last pages show their one link without
  // a stray separator.
  if (!previous.empty() && !next.empty()) html += " · ";
  if (!next.empty()) html += concat({"Next ", what, ": ", next});
  return html + "</p>\n";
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

// Whether a counter counts bytes (its name says so: "bytes_ended",
// "dir_bytes_transmitted"), which a page shows in decimal units.
bool counts_bytes(Counter counter) {
  // The unit hangs on the name alone: a new byte counter whose name lacks "bytes" would be shown
  // as a plain number in the totals table.
  return counter_names[position(counter)].find("bytes") != std::string_view::npos;
}

// The totals of every counted counter, as sum writes them, under the
// labels of the pages' other tables.
std::string totals_table(const CounterSums& sums) {
  HtmlTable table;
  table.header = {{"Counter"}, {"Total", true}};
  table.rows.push_back({{"Records"}, number_cell(sums.records)});
  // Rows follow counter_table's order, so a counter added there gets its row here with no change;
  // only the reserved one is passed over.
  for (const CounterInfo& info : counter_table)
    if (info.counter != reserved) {
      const std::uint64_t total = sums[info.counter];
      table.rows.push_back({{html_text(person_label(info.counter))},
                            counts_bytes(info.counter) ? byte_cell(total) : number_cell(total)});
    }
  return html_table(table);
}

}  // namespace

// The share of the bytes requested that were not sent, as a per cent cell.
HtmlCell not_sent_cell(const CounterSums& sums) {
  return {percent(bytes_not_sent(sums), sums[bytes_requested]), true};
}

// The columns of a row of totals in the month and day tables.
std::vector<HtmlCell> sums_cells(const CounterSums& sums) {
  // These ten cells stand under the ten headings of sums_header, in the same order. A column
  // added, moved or dropped in one must be changed alike in the other, or figures land under the
  // wrong heading.
  return {number_cell(sums.records),        number_cell(sums[start_cmds]),
          number_cell(sums[fill_cmds]),     number_cell(sums[end_cmds]),
          byte_cell(sums[bytes_requested]), byte_cell(sums[bytes_transmitted]),
          byte_cell(bytes_not_sent(sums)),  not_sent_cell(sums),
          number_cell(sums[dir_requests]),  byte_cell(sums[dir_bytes_transmitted])};
}
// The heading of a counter's column: its label for a person.
HtmlCell counter_heading(Counter counter) {
  return {html_text(person_label(counter))};
}

// Built on the first call and shared after that. Callers copy it behind their own leading columns,
// and its size also sets how far the "missing" cell of a month's table stretches.
const std::vector<HtmlCell>& sums_header() {
  static const std::vector<HtmlCell> header = {{"Records"},
                                               counter_heading(start_cmds),
                                               counter_heading(fill_cmds),
                                               counter_heading(end_cmds),
                                               counter_heading(bytes_requested),
                                               counter_heading(bytes_transmitted),
                                               {"Bytes not sent"},
                                               {"Not sent"},
                                               counter_heading(dir_requests),
                                               counter_heading(dir_bytes_transmitted)};
  return header;
}

namespace {

// A log's state as its lines in the lists say it.
std::string state_text(const SiteLog& log) {
  // Being unreadable outranks the problem count, so a log with both is described as unreadable.
  // index_html counts its logs by the same precedence.
  if (!log.readable) return "could not be read in full";
  if (log.problems == 0) return "clean";
  return plural(log.problems, "problem", "problems", CountDigits::grouped);
}

}  // namespace

// Sets the five headings once; add must push five cells in this order.
PeakTable::PeakTable() {
  table.header = {
      {"Peak"}, {"When"}, counter_heading(bytes_requested), counter_heading(bytes_transmitted), {"Not sent"}};
}

// Both texts go into the row as given, since callers pass links and spans as markup. Anything that
// needs escaping must be escaped before the call.
void PeakTable::add(std::string what, std::string when, const CounterSums& sums) {
  table.rows.push_back({{std::move(what)},
                        {std::move(when)},
                        byte_cell(sums[bytes_requested]),
                        byte_cell(sums[bytes_transmitted]),
                        not_sent_cell(sums)});
}

void PeakTable::add_hour(std::string when, const PeriodRow& hour) {
  // An empty crowded_text means there is nothing to remark, and the cell keeps the hour alone.
  // Otherwise the remark follows the hour in the same cell; it is plain text and is escaped here,
  // while `when` is already markup.
  if (const std::string crowded = crowded_text(hour.claimed, hour.length(), "hour"); !crowded.empty())
    when += concat({": <span class=\"crowded\">", html_text(crowded), "</span>"});
  add("Busiest hour", std::move(when), hour.sums);
}

namespace {

constexpr const char* peaks_note =
    "<p class=\"note\">Busiest by bytes requested, as kxtool sum --top 1 ranks them.</p>\n";

// The foot of a page: how its logs were read, and the page's end.
std::string page_foot(bool resync) {
  return concat({"<p class=\"reading\">", html_text(reading_text(resync)), "</p>\n", page_end()});
}

}  // namespace

// The range runs from `from` up to but not including `to`. A `from` of 0 reads as no lower bound
// and a `to` of 2^32 or more as no upper bound, so those ends are worded as the first and the last
// record.
std::string scope_text(const SiteScope& scope) {
  const TimeZone& zone = scope.zone;
  // A bound at the zone's midnight as its date, any other as its time; the
  // end, not in the range, as the day or the second before it.
  const bool midnight_end = zone.day_of(scope.to).start == scope.to;
  // A start at midnight in one zone is usually not midnight in another, so the test asks the
  // scope's own zone for the day's first second.
  const std::string from =
      zone.day_of(scope.from).start == scope.from ? date_in(scope.from, zone) : iso_text(scope.from, zone);
  // One second back gives the last moment that is in the range: an end at midnight on 15 May is
  // written as 14 May, and an end at 12:00:00 as 11:59:59.
  const std::string to = midnight_end ? date_in(scope.to - 1, zone) : iso_text(scope.to - 1, zone);
  // A single day is its date alone.
  const TimeSpan first_day = zone.day_of(scope.from);
  // The end is compared with the zone's own end of the day, so a day of 23 or 25 hours still
  // counts as one day. A `from` of 0 is excluded because it means an open start: 0 to 86400 in UTC
  // reads "the first record to 1970-01-01".
  const bool one_day = midnight_end && scope.from > 0 && first_day.start == scope.from && first_day.end == scope.to;
  std::string text = !scope.ranged ? "every record"
                     : one_day     ? from
                                   : concat({scope.from > 0 ? from : "the first record", " to ",
                                         scope.to < (std::int64_t{1} << 32) ? to : "the last record"});
  return concat({text, ", ", zone.name()});
}

std::string reading_text(bool resync) {
  return resync ? "Read with recovery: records whole at their offsets; damage passed over and named"
                : "Read as airtally reads (--no-resync)";
}

// Each clause appears only when its count is above zero. Counts of 3 and 1 give "Recovery found 3
// records more than airtally reads; 1 junk record airtally counts is left out."
std::string recovery_found_text(std::uint64_t recovered_only, std::uint64_t plain_only) {
  if (recovered_only == 0 && plain_only == 0) return "Recovery and airtally read the same complete records.";
  std::string text;
  if (recovered_only > 0)
    text = "Recovery found " + plural(recovered_only, "record", "records", CountDigits::grouped) +
           " more than airtally reads";
  // The semicolon depends on whether the first clause was written, and the verb follows the count,
  // "is" for one and "are" for more.
  if (plain_only > 0)
    text += (text.empty() ? "" : "; ") + plural(plain_only, "junk record", "junk records", CountDigits::grouped) +
            (plain_only == 1 ? " airtally counts is left out" : " airtally counts are left out");
  return text + ".";
}

// data.log must point to a log; only the zone may be null. In a ranged report the record count and
// the totals cover the range, while check's text and the summary line describe the whole log,
// which is why notes are added to tell them apart.
std::string log_page_html(const LogPageData& data) {
  const SiteLog& log = *data.log;
  const TimeZone& zone = zone_of(data.zone);
  std::string nav = link("index.html", "Archive");
  for (std::int64_t month : data.months)
    nav += concat({" · ", page_link(month_page(month, zone), iso_month(zone.local_seconds(month)))});
  std::string html = page_start("KX log " + visible_text(log.name), nav);
  const auto log_page = [](const std::optional<PageLink>& to) {
    return to ? page_link(to->page, html_name(to->name)) : std::string();
  };
  html += pager("log", log_page(data.previous), log_page(data.next));
  html += concat({"<h1>", html_name(log.name), "</h1>\n<p>",
                  plural(log.sums.records, "complete record", "complete records", CountDigits::grouped)});
  if (data.ranged) html += " in the site's range";
  // The first and last times are shown only when there is a record to take them from.
  if (log.sums.records > 0)
    html += concat({", ", unbroken(iso_text(log.sums.first, zone)), " to ", unbroken(iso_text(log.sums.last, zone))});
  html += concat({"; ", state_text(log), ".</p>\n"});
  html += concat({"<h2>What check finds</h2>\n<pre>", html_text(data.check), "</pre>\n"});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, visible_text(log.name))});
  html += concat({"<h2>Totals</h2>\n", totals_table(log.sums)});
  html += "<h2>As airtally's summary line states them</h2>\n";
  if (data.ranged) html += "<p class=\"note\">airtally's line is of the whole log; check's report too.</p>\n";
  if (!data.summary_line.empty()) html += concat({"<pre>", html_text(data.summary_line), "</pre>\n"});
  if (!data.reading_note.empty()) html += concat({"<p class=\"note\">", html_text(data.reading_note), "</p>\n"});
  return html + page_foot(data.resync);
}

// Needs data.span set, and data.days.days in ascending order with day_logs parallel to it, because
// the day loop below walks both with one index.
std::string month_page_html(const MonthPageData& data) {
  const TimeZone& zone = zone_of(data.zone);
  const std::string name = iso_month(zone.local_seconds(data.month.bounds.start));
  std::string html = page_start("KX activity " + name, link("index.html", "Archive"));
  const auto month_link = [&](const std::optional<std::int64_t>& month) {
    return month ? page_link(month_page(*month, zone), iso_month(zone.local_seconds(*month))) : std::string();
  };
  html += pager("month", month_link(data.previous), month_link(data.next));
  html += concat({"<h1>", name, "</h1>\n<p>",
                  plural(data.month.sums.records, "complete record", "complete records", CountDigits::grouped),
                  " from ", plural(data.days.logs.size(), "log", "logs", CountDigits::grouped), ".</p>\n"});
  // The table reads both peaks, so it is left out unless both are set.
  if (data.busiest_day && data.busiest_hour) {
    PeakTable peaks;
    const PeriodRow& hour = *data.busiest_hour;
    const PeriodRow& day = *data.busiest_day;
    // The hour's link goes to the row of the day in which the hour starts. A bare "#d-" fragment
    // is enough, since that row is on this same page.
    const std::string hour_day = date_in(hour.bounds.start, zone);
    peaks.add_hour(link("#d-" + hour_day, hour_text(hour.bounds.start, zone.hour_of(hour.bounds.start).end, zone)),
                   hour);
    peaks.add("Busiest day", link("#d-" + date_in(day.bounds.start, zone), day_text(day.bounds.start, zone)), day.sums);
    html += concat({"<h2>Peaks</h2>\n", html_table(peaks.table), peaks_note});
  }
  HtmlTable table;
  table.header = {{"Day"}};
  table.header.insert(table.header.end(), sums_header().begin(), sums_header().end());
  // Each day's logs in a table of their own: beside the totals their long
  // names would push the row past the page's width.
  HtmlTable day_logs;
  day_logs.header = {{"Day"}, {"Logs"}};
  const std::vector<PeriodRow>& days = data.days.days;
  // Index of the next day with records. It moves on only when the calendar day matches that entry,
  // so a gap in the records leaves it waiting for its day. An entry that does not start at a day's
  // first second in this zone would never match and would hold back the ones after it.
  std::size_t row = 0;
  // Steps by the zone's own day ends rather than by 86400 seconds, which would drift off midnight
  // after a clock change.
  for (std::int64_t day = data.month.bounds.start; day < data.month.bounds.end; day = zone.day_of(day).end) {
    const bool has = row < days.size() && days[row].bounds.start == day;
    // A day without records is listed as missing inside the span and skipped outside it, so a
    // month that the span only partly covers does not show its other days as gaps.
    if (!has && !data.span->holds(day)) continue;
    const std::string date = day_text(day, zone);
    // Ids, rows and classes are parallel lists: each day shown adds one entry to each of them, on
    // the missing branch as well as on the usual one.
    table.row_ids.push_back("d-" + date_in(day, zone));
    if (!has) {
      // The one cell stretches over all the columns of sums_header, so the row is as wide as its
      // neighbours.
      std::vector<HtmlCell> cells = {{date}, {"missing: no record", false, static_cast<int>(sums_header().size())}};
      table.rows.push_back(cells);
      table.row_classes.push_back("missing");
      continue;
    }
    std::vector<HtmlCell> cells = {{date}};
    const std::vector<HtmlCell> sums = sums_cells(days[row].sums);
    cells.insert(cells.end(), sums.begin(), sums.end());
    std::string logs;
    for (const SiteLog* log : data.days.day_logs[row]) logs += (logs.empty() ? "" : "<br/>") + log_link(*log);
    day_logs.rows.push_back({{link("#d-" + date_in(day, zone), date)}, {logs}});
    table.rows.push_back(cells);
    // An ordinary day still pushes an empty class, or the classes of later days would slide onto
    // the wrong rows.
    table.row_classes.push_back(data.span->damaged.count(day) != 0 ? "damaged" : "");
    ++row;
  }
  html += concat({"<h2>Days</h2>\n", html_table(table)});
  if (!day_logs.rows.empty()) html += concat({"<h2>Each day's logs</h2>\n", html_table(day_logs)});
  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, name)});
  html += "<h2>Logs</h2>\n<ul>\n";
  for (const SiteLog* log : data.days.logs) html += concat({"<li>", log_link(*log), ": ", state_text(*log), "</li>\n"});
  html += "</ul>\n";
  return html + page_foot(data.resync);
}

// data.logs and data.span must be set; the scope and the zone may be null. The calendar, the peaks
// and the month links all use the one zone, so that their page names and row ids agree.
std::string index_html(const IndexData& data) {
  std::string html = page_start("KX activity report", "Archive");
  const std::vector<SiteLog>& logs = *data.logs;
  std::uint64_t damaged = 0, unreadable = 0;
  for (const SiteLog& log : logs) {
    // Each condition adds 0 or 1. An unreadable log counts only as unreadable even if it has
    // problems too, so the two counts never share a log.
    damaged += log.readable && log.problems > 0;
    unreadable += !log.readable;
  }
  const TimeZone& zone = zone_of(data.zone);
  html += "<h1>KX activity report</h1>\n";
  // With no range and in UTC the line is left out, as there is no choice to report.
  if (data.scope != nullptr && (data.scope->ranged || !zone.is_utc()))
    html += concat({"<p class=\"scope\">Covers ", scope_text(*data.scope), ".</p>\n"});
  html += "<p>";
  if (data.span->any)
    html += concat({unbroken(date_in(data.span->first, zone)), " to ", unbroken(date_in(data.span->last, zone)), ": "});
  html += concat({plural(logs.size(), "log", "logs", CountDigits::grouped), ", ",
                  plural(data.totals.records, "complete record", "complete records", CountDigits::grouped), "; ",
                  grouped_decimal(damaged), " damaged, ", grouped_decimal(unreadable),
                  " could not be read in full.</p>\n"});
  HtmlTable totals;
  totals.header = sums_header();
  totals.rows.push_back(sums_cells(data.totals));
  html += concat({"<h2>Totals</h2>\n", html_table(totals)});

  html += concat({"<h2>Calendar</h2>\n", calendar_html(data.days, *data.span, zone)});

  html += "<h2>Peaks</h2>\n";
  const SitePeaks& p = data.peaks;
  // The busiest hour stands for the other peaks: the busiest day and month are read below without
  // a test of their own, so whoever fills SitePeaks must set the three together. The day with the
  // largest share not sent is tested separately.
  if (!p.busiest_hour) {
    html += "<p class=\"note\">No complete record.</p>\n";
  } else {
    PeakTable peaks;
    const auto day_peak = [&](const PeriodRow& day) {
      return day_link(day.bounds.start, zone, day_text(day.bounds.start, zone));
    };
    const std::int64_t hour = p.busiest_hour->bounds.start;
    peaks.add_hour(day_link(hour, zone, hour_text(hour, zone.hour_of(hour).end, zone)), *p.busiest_hour);
    peaks.add("Busiest day", day_peak(*p.busiest_day), p.busiest_day->sums);
    const std::int64_t month = p.busiest_month->bounds.start;
    peaks.add("Busiest month", page_link(month_page(month, zone), iso_month(zone.local_seconds(month))),
              p.busiest_month->sums);
    if (p.least_sent_day) peaks.add("Largest share not sent", day_peak(*p.least_sent_day), p.least_sent_day->sums);
    html += html_table(peaks.table);
    html += peaks_note;
  }

  html += concat({"<h2>Charts</h2>\n", charts_html(data.charts, "Archive")});
  if (data.left_out_records > 0)
    html += concat({"<p class=\"note\">", plural(data.left_out_records, "record", "records", CountDigits::grouped),
                    " far outside the others' span ", data.left_out_records == 1 ? "is" : "are",
                    " left out of the charts.</p>\n"});

  HtmlTable months;
  months.header = {{"Month"}, {"Days with records"}};
  months.header.insert(months.header.end(), sums_header().begin(), sums_header().end());
  // Carries on from month to month, so the days are walked once in all. Both lists must be in time
  // order: with days on 30 April, 1 May and 2 May, April takes one and stops at the first of May,
  // and May then takes two.
  std::size_t day_at = 0;
  for (const PeriodRow& month : data.months) {
    std::uint64_t days = 0;
    for (; day_at < data.days.size() && data.days[day_at].bounds.start < month.bounds.end; ++day_at) ++days;
    std::vector<HtmlCell> cells = {
        {page_link(month_page(month.bounds.start, zone), iso_month(zone.local_seconds(month.bounds.start)))},
        number_cell(days)};
    const std::vector<HtmlCell> sums = sums_cells(month.sums);
    cells.insert(cells.end(), sums.begin(), sums.end());
    months.rows.push_back(cells);
  }
  html += concat({"<h2>Months</h2>\n", html_table(months)});

  html += "<h2>Damaged and unreadable logs</h2>\n";
  std::string listed;
  // The same two cases that the counts at the top of the page add up, so the list has as many
  // entries as those counts together.
  for (const SiteLog& log : logs)
    if (!log.readable || log.problems > 0) listed += concat({"<li>", log_link(log), ": ", state_text(log), "</li>\n"});
  html += listed.empty() ? "<p>None: every log is clean.</p>\n" : "<ul>\n" + listed + "</ul>\n";
  html += "<h2>What check finds across the logs</h2>\n";
  // The findings are not cut to the range, unlike the totals above, and the note says so to keep
  // the two from being compared.
  if (data.scope != nullptr && data.scope->ranged)
    html += "<p class=\"note\">Of every log given, whole, those without a record in the range too.</p>\n";
  html += concat({"<pre>", html_text(data.findings), "</pre>\n"});
  return html + page_foot(data.resync);
}

}  // namespace airtally
