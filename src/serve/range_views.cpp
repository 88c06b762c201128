// serve's views of a range of time: `/` (the range at a glance beside the
// range before it), a month, a day, a log, and the charts they show
// (declared in dashboard.h).
#include "serve/dashboard.h"
#include "serve/findings_pages.h"
#include "serve/page_links.h"
#include "serve/range_parts.h"

#include <algorithm>
#include <map>
#include <span>

#include "analysis/period_sums.h"
#include "analysis/request.h"
#include "analysis/site_summary.h"
#include "log/generation.h"
#include "log/zone_database.h"
#include "render/group_chart.h"
#include "render/html_page.h"
#include "render/report_calendar.h"
#include "render/report_pages.h"
#include "store/archive_sum_query.h"
#include "text/average_text.h"
#include "text/decimal_units.h"
#include "text/duration_text.h"
#include "text/iso_time.h"
#include "text/text_escape.h"
#include "text/time_text.h"

namespace airtally::serve {
namespace {

using enum Counter;

constexpr const char* svg_type = "image/svg+xml";
constexpr std::int64_t clock_end = std::int64_t{1} << 32;  // past the log's last time

// The 400 answer for a range that holds no time once the archive's own
// span fills the bound not given.
Response empty_range() {
  return plain(400, "parameter 'to': the range from 'from' to 'to' holds no time");
}

// What a view's query asks for, once read and checked.
struct ViewQuery {
  TimeZone zone;   // UTC unless tz or the server's default names another
  std::string tz;  // as the links spell it; empty for UTC by default
  std::optional<std::int64_t> from, to;
  Period by = Period::day;
  bool by_given = false;          // by given; else by the range's length (default_by)
  std::string per;                // as given: the tables' cells are averages per this unit
  std::uint32_t per_seconds = 0;  // its seconds; 0 for sums
  std::optional<std::string> month, day, name;
};

// "YYYY-MM" or "YYYY-MM-DD" as digits and dashes, `digits` in all.
bool dated(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if ((i == 4 || i == 7) ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// Reads the query of a view, each parameter by its one reader: tz first,
// as from and to are read on its clock.
std::optional<Response> read_view_query(const Request& request, std::span<const std::string_view> known,
                                        const ArchiveSource& archive, ViewQuery& query) {
  QueryValues raw;
  if (auto bad = read_parameters(request, known, raw)) return bad;
  if (auto bad = read_page_zone(raw, archive, query.zone, query.tz)) return bad;
  TimeRange range;
  if (std::string fault =
          request::read_range(request::ParameterNaming::query, raw.given("from"), raw.given("to"), query.zone, range);
      !fault.empty())
    return plain(400, fault);
  if (!raw.given("from").empty()) query.from = static_cast<std::int64_t>(range.from);
  if (!raw.given("to").empty()) query.to = static_cast<std::int64_t>(range.to);
  if (const std::string_view by = raw.given("by"); !by.empty()) {
    const std::optional<Period> period = period_named(by);
    if (!period || (*period != Period::day && *period != Period::week && *period != Period::month))
      return bad_parameter("by", request::quoted_value(by) + " is not day, week or month");
    query.by = *period;
    query.by_given = true;
  }
  if (const std::string_view per = raw.given("per"); !per.empty()) {
    if (std::string why = request::read_per(per, query.per_seconds); !why.empty()) return bad_parameter("per", why);
    query.per = per;
  }
  if (const std::string_view m = raw.given("m"); !m.empty()) {
    if (!dated(m, 7) || read_time_text(std::string(m) + "-01", query.zone).fault != TimeTextFault::none)
      return bad_parameter("m", request::quoted_value(m) + " is not a month (YYYY-MM)");
    query.month = m;
  }
  if (const std::string_view d = raw.given("d"); !d.empty()) {
    if (!dated(d, 10) || read_time_text(d, query.zone).fault != TimeTextFault::none)
      return bad_parameter("d", request::quoted_value(d) + " is not a date (YYYY-MM-DD)");
    query.day = d;
  }
  if (const std::string_view name = raw.given("name"); !name.empty()) query.name = name;
  return std::nullopt;
}

LogGeneration generation_of(const LogSummary& log) {
  return log.generation == "early" ? LogGeneration::early : LogGeneration::current;
}

// What a view shows of a range, summed from the archive's hours.
struct RangeSums {
  std::vector<LogSummary> logs;         // every log of the archive, by name
  std::vector<std::uint64_t> in_range;  // each log's records in the range
  CounterSums totals;                   // every counter as the log holds it, as sum sums it
  std::uint64_t covered = 0;            // the seconds its records cover, each log's hour part at most its length
  // The hours in time order, each as its generation counts it, as the
  // charts draw it (sorted and merged once every part is in).
  std::vector<BucketSums> hours;
  PeriodTotals periods;              // the table's rows
  std::optional<PeriodTotals> days;  // for the busiest day, when the table is not by day

  RangeSums(Period by, const TimeZone& zone) : periods(by, zone) {
    if (by != Period::day) days.emplace(Period::day, zone);
  }
  const PeriodTotals& day_totals() const { return days ? *days : periods; }
};

// The seconds of the stretches of UTC time that the archive's sums are
// read in for the zone's periods over [from, to): whole hours where the
// zone's periods are made of them, quarter hours where they cut UTC hours
// (India, Nepal, Newfoundland), or the 400 answer where they cut quarter
// hours too (a local mean time of old). A zone judged over the range
// asked alone, so that one whole hours for years (America/Caracas since
// 2016) is read by the hour in those years.
std::optional<Response> zone_stretch(const ViewQuery& query, std::int64_t from, std::int64_t to,
                                     std::int64_t& stretch) {
  const auto clamp = [](std::int64_t t) {
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(t, 0, clock_end));
  };
  stretch = 3600;
  if (store::whole_hours_in(query.zone, clamp(from), clamp(to))) return std::nullopt;
  stretch = 900;
  if (store::whole_stretches_in(query.zone, clamp(from), clamp(to), stretch)) return std::nullopt;
  return bad_parameter("tz", request::quoted_value(query.tz) +
                                 " is off UTC by part of a quarter hour; the archive sums whole UTC quarter hours");
}

std::uint32_t usual_interval(const std::vector<LogSummary>& logs);

// Sums the hours of [from, to) of every log, or of the log `only`, read
// in stretches of `stretch` seconds (zone_stretch); the charts' hours are
// the clock hours of `zone`, as report's are, each quarter hour's sums
// added to the one it falls in.
std::optional<Response> sum_range(ArchiveSource& archive, std::int64_t from, std::int64_t to,
                                  const std::optional<std::string>& only, std::int64_t stretch, const TimeZone& zone,
                                  RangeSums& sums) {
  std::vector<LogSummary>& logs = sums.logs;
  const auto read = stretch == 3600 ? &ArchiveSource::hours : &ArchiveSource::quarters;
  const std::string why =
      (archive.*read)(logs, from, to, [&](std::size_t log, std::int64_t start, const store::HourSums& part) {
        if (only && logs[log].name != *only) return;
        if (sums.in_range.size() < logs.size()) sums.in_range.resize(logs.size());
        sums.in_range[log] += part.records;
        sums.totals.add(part);
        // Each record the time to its log's next, as the archive keeps it (in
        // an archive before that, each at its log's usual interval).
        const std::uint64_t claimed = part.covered.value_or(part.records * logs[log].usual_interval);
        const std::int64_t length = std::min(start + stretch, to) - std::max(start, from);
        sums.covered += std::min<std::uint64_t>(claimed, static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)));
        // The rows' covered time, each log's at most the row's length, for
        // their averages (per); none where the log's interval is unknown,
        // settled at the logs' usual interval below.
        const std::optional<std::uint64_t> row_claim =
            part.covered || logs[log].usual_interval != 0 ? std::optional(claimed) : std::nullopt;
        sums.periods.add_hour(start, part, row_claim, log);
        if (sums.days) sums.days->add_hour(start, part, row_claim, log);
        // A log's quarter hours come in time order: each of an hour after the
        // first goes into that hour's bucket at once.
        const std::int64_t hour = stretch == 3600 ? start : zone.hour_of(start).start;
        const bool same_hour = stretch != 3600 && !sums.hours.empty() && sums.hours.back().start == hour;
        BucketSums& bucket = same_hour ? sums.hours.back() : sums.hours.emplace_back();
        bucket.start = hour;
        // Each record the time to its log's next, as the archive keeps it; in
        // an archive before that, each at its log's usual interval.
        bucket.claimed += claimed;
        CounterSums drawn = part;
        for (Counter c : {reserved, bytes_overwritten, bytes_too_old})
          if (!counts(generation_of(logs[log]), c)) drawn.counters[position(c)] = 0;
        bucket.add(drawn);
      });
  // The parts of one hour (of several logs, or cut by a bound) as one.
  std::stable_sort(sums.hours.begin(), sums.hours.end(),
                   [](const BucketSums& a, const BucketSums& b) { return a.start < b.start; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sums.hours.size(); ++i)
    if (kept > 0 && sums.hours[kept - 1].start == sums.hours[i].start) {
      sums.hours[kept - 1].add(static_cast<const CounterSums&>(sums.hours[i]));
      sums.hours[kept - 1].claimed += sums.hours[i].claimed;
    } else
      sums.hours[kept++] = sums.hours[i];
  sums.hours.resize(kept);
  sums.periods.end_run(usual_interval(logs));
  if (sums.days) sums.days->end_run(usual_interval(logs));
  if (!why.empty()) return plain(503, "the archive could not be read: " + why);
  sums.in_range.resize(logs.size());
  return std::nullopt;
}

// The span of the archive's records (or of the log `only`) in whole days
// of `zone`, or nothing: whole hours, which the archive's hourly sums give
// without reading a record.
std::optional<TimeSpan> archive_span(const std::vector<LogSummary>& logs, const std::optional<std::string>& only,
                                     const TimeZone& zone) {
  std::optional<TimeSpan> span;
  for (const LogSummary& log : logs)
    if (log.has_span && (!only || log.name == *only))
      span = TimeSpan{std::min(span ? span->start : log.first_time, log.first_time),
                      std::max(span ? span->end : log.last_time, log.last_time)};
  if (span) span = TimeSpan{zone.day_of(span->start).start, zone.day_of(span->end).end};
  return span;
}

// The usual interval of the logs' records: the one most of them have (the
// shorter of equal counts); 0 when none is known.
std::uint32_t usual_interval(const std::vector<LogSummary>& logs) {
  std::map<std::uint32_t, std::size_t> seen;
  for (const LogSummary& log : logs)
    if (log.usual_interval != 0) ++seen[log.usual_interval];
  std::uint32_t best = 0;
  std::size_t most = 0;
  for (const auto& [interval, count] : seen)
    if (count > most) best = interval, most = count;
  return best;
}

// The start of the range before [from, to), as long: as many of the zone's
// days where both bounds are its midnights (so that a span across a change
// of clock is set beside the same days of the calendar), else as many
// seconds.
std::int64_t range_before(std::int64_t from, std::int64_t to, const TimeZone& zone) {
  if (zone.day_of(from).start != from || zone.day_of(to).start != to) return from - (to - from);
  const std::int64_t days = (zone.local_seconds(to) - zone.local_seconds(from)) / 86400;
  return zone.first_at_local(zone.local_seconds(from) - days * 86400);
}

// The change from `before` to `now` in per cent, one decimal and signed
// ("+12.5%", "-3.0%"); "-" when `before` is 0.
std::string change_text(std::uint64_t now, std::uint64_t before) {
  if (before == 0) return "-";
  const std::uint64_t apart = now >= before ? now - before : before - now;
  // Whole times `before`, then the rest in tenths of a per cent, rounded.
  const std::uint64_t rest = apart % before;
  const std::uint64_t tenths =
      apart / before * 1000 +
      static_cast<std::uint64_t>(static_cast<long double>(rest) * 1000 / static_cast<long double>(before) + 0.5L);
  return concat({now >= before ? "+" : "-", std::to_string(tenths / 10), ".", std::to_string(tenths % 10), "%"});
}

// The same for sums over different covered times, `now` over `now_covered`
// seconds against `before` over `before_covered`: the change of the sum
// per covered second.
std::string change_text(std::uint64_t now, std::uint64_t now_covered, std::uint64_t before,
                        std::uint64_t before_covered) {
  if (before == 0 || now_covered == 0 || before_covered == 0) return "-";
  const long double a = static_cast<long double>(now) / static_cast<long double>(now_covered);
  const long double b = static_cast<long double>(before) / static_cast<long double>(before_covered);
  const auto tenths = static_cast<std::uint64_t>((a >= b ? a - b : b - a) * 1000 / b + 0.5L);
  return concat({a >= b ? "+" : "-", std::to_string(tenths / 10), ".", std::to_string(tenths % 10), "%"});
}

// The row of changes under the totals: each column's change against the
// range before; the share not sent, a share already, changes by points
// and is left out.
// Where the two ranges' records cover different times (both some), each
// change is of the sum per covered second.
// With `covered_column`, the change of the covered time follows the records'.
std::vector<HtmlCell> change_cells(const RangeSums& range, const RangeSums& range_before, bool covered_column) {
  const CounterSums &now = range.totals, &before = range_before.totals;
  const bool fair = range.covered != range_before.covered && range.covered != 0 && range_before.covered != 0;
  const auto cell = [&](std::uint64_t a, std::uint64_t b) {
    return HtmlCell{fair ? change_text(a, range.covered, b, range_before.covered) : change_text(a, b), true};
  };
  std::vector<HtmlCell> cells = {cell(now.records, before.records),
                                 cell(now[start_cmds], before[start_cmds]),
                                 cell(now[fill_cmds], before[fill_cmds]),
                                 cell(now[end_cmds], before[end_cmds]),
                                 cell(now[bytes_requested], before[bytes_requested]),
                                 cell(now[bytes_transmitted], before[bytes_transmitted]),
                                 cell(bytes_not_sent(now), bytes_not_sent(before)),
                                 {"-", true},
                                 cell(now[dir_requests], before[dir_requests]),
                                 cell(now[dir_bytes_transmitted], before[dir_bytes_transmitted])};
  if (covered_column) cells.insert(cells.begin() + 1, {change_text(range.covered, range_before.covered), true});
  return cells;
}

// A range on the zone's clock, as a page says it, both ends included: its
// dates where it runs from midnight to midnight, else its times.
std::string range_text(std::int64_t from, std::int64_t to, const TimeZone& zone) {
  SiteScope scope;
  scope.ranged = true;
  scope.from = from;
  scope.to = to;
  scope.zone = zone;
  return scope_text(scope);
}

// A range's text in brackets (or bare, for a cell), as markup that may
// break after " to " and nowhere else.
std::string breakable_range(std::string_view text, bool bracketed = true) {
  std::string html =
      bracketed ? "<span class=\"breaks\">(<span class=\"nw\">" : "<span class=\"breaks\"><span class=\"nw\">";
  for (std::size_t at = 0;;) {
    const std::size_t to = text.find(" to ", at);
    html += html_text(text.substr(at, to - at));
    if (to == std::string_view::npos) break;
    html += "</span> to <span class=\"nw\">";
    at = to + 4;
  }
  return html + (bracketed ? ")</span></span>" : "</span></span>");
}

// The plain GET form that picks the range, zone and table of `/`.
std::string range_form(std::int64_t from, std::int64_t to, const ViewQuery& query, std::optional<Period> by) {
  std::string html =
      concat({"<form class=\"range\" method=\"get\" action=\"/\">\n<label>From <input name=\"from\" value=\"",
              html_text(iso_text(from, query.zone)), "\"/></label>\n<label>To <input name=\"to\" value=\"",
              html_text(iso_text(to, query.zone)), "\"/></label>\n<label>Zone <input name=\"tz\" value=\"",
              html_text(query.tz.empty() ? "UTC" : query.tz), "\"/></label>\n"});
  if (by) {
    html += "<label>By <select name=\"by\">";
    for (Period p : {Period::day, Period::week, Period::month})
      html += concat({"<option value=\"", period_name(p), "\"", p == *by ? " selected=\"selected\"" : "", ">",
                      period_name(p), "</option>"});
    html += "</select></label>\n";
  }
  // The unit of the averages, kept (a link without per shows the sums).
  if (!query.per.empty())
    html += concat({"<input type=\"hidden\" name=\"per\" value=\"", html_text(query.per), "\"/>\n"});
  return html + "<button type=\"submit\">Show</button>\n</form>\n";
}

// The most logs a range's list names, so that a page of a range of many
// logs (daily ones over years) stays small.
constexpr std::uint64_t listed_logs = 100;

// The longest range of `/` that shows its calendar: a year and a day, so
// that the page stays small.
constexpr std::int64_t calendar_range = 367 * 86400;

// What kind of range a page shows, and so what its rows link to.
enum class RangeKind { glance, month, day, log };

struct RangePage {
  RangeKind kind = RangeKind::glance;
  std::string title, heading;  // plain text; the heading's markup
  std::string pager;           // markup: links to the ranges before and after
  std::int64_t from = 0, to = 0;
  std::int64_t before_from = 0;     // the range before: [before_from, from)
  std::string previous_name;        // what the range before is called ("previous month")
  std::optional<std::string> only;  // the log the page is of
  std::string intro;                // markup after the heading
};

// The page of a range: the logs and records it holds, its totals beside the
// range before it, its busiest day and hour, its charts and its table.
Response range_page(ArchiveSource& archive, const ViewQuery& query, const RangePage& page) {
  const TimeZone& zone = query.zone;
  const bool chosen = page.kind == RangeKind::glance || page.kind == RangeKind::log;
  const Period by = chosen                        ? (query.by_given ? query.by : default_by(page.from, page.to))
                    : page.kind == RangeKind::day ? Period::hour
                                                  : Period::day;
  std::int64_t stretch = 0;
  if (auto cut = zone_stretch(query, page.from, page.to, stretch)) return *cut;
  RangeSums sums(by, zone);
  if (auto failed = sum_range(archive, page.from, page.to, page.only, stretch, zone, sums)) return *failed;
  // The range before, unless it lies wholly before the first record.
  RangeSums before(Period::day, zone);
  const std::optional<TimeSpan> held = archive_span(sums.logs, page.only, utc_zone());
  if (held && held->start < page.from) {
    if (auto cut = zone_stretch(query, page.before_from, page.from, stretch)) return *cut;
    if (auto failed = sum_range(archive, page.before_from, page.from, page.only, stretch, zone, before)) return *failed;
  }
  const LinkQuery links{&zone, &query.tz, &query.per};

  std::string html = page_start(page.title, navigation(links)) + page.pager + page.heading + page.intro;
  html += concat({"<p class=\"scope\">Covers ", html_text(range_text(page.from, page.to, zone)), ".</p>\n"});
  if (page.kind == RangeKind::glance) html += range_form(page.from, page.to, query, by);
  std::uint64_t logs = 0, problems = 0;
  std::string listed;
  for (std::size_t i = 0; i < sums.logs.size(); ++i)
    if (sums.in_range[i] > 0) {
      ++logs;
      problems += sums.logs[i].problems;
      if (logs <= listed_logs)
        listed += concat({"<li>", log_link(links, sums.logs[i].name, html_name(sums.logs[i].name)), ": ",
                          plural(sums.in_range[i], "record", "records", CountDigits::grouped), "</li>\n"});
    }
  // The rest in the table of the logs, which takes the range in UTC alone.
  if (logs > listed_logs)
    listed += concat({"<li>", plural(logs - listed_logs, "more log", "more logs", CountDigits::grouped), " in ",
                      link(concat({"/logs?from=%40", std::to_string(page.from), "&to=%40", std::to_string(page.to)}),
                           "the table of the logs"),
                      "</li>\n"});
  html += concat({"<p>", plural(logs, "log", "logs", CountDigits::grouped), ", ",
                  plural(sums.totals.records, "complete record", "complete records", CountDigits::grouped), "; ",
                  plural(problems, "problem", "problems", CountDigits::grouped), " in their logs.</p>\n"});

  const std::uint32_t per = query.per_seconds;
  const std::vector<HtmlCell> header = row_header(per);
  HtmlTable totals;
  totals.header = {{"Range"}};
  totals.header.insert(totals.header.end(), header.begin(), header.end());
  const auto row = [&](std::string label, const std::vector<HtmlCell>& cells) {
    std::vector<HtmlCell> line = {{std::move(label)}};
    line.insert(line.end(), cells.begin(), cells.end());
    totals.rows.push_back(std::move(line));
  };
  std::string before_link =
      page.only
          ? links.query({{"name", *page.only},
                         {"from", "@" + std::to_string(page.before_from)},
                         {"to", "@" + std::to_string(page.from)}})
          : links.query({{"from", "@" + std::to_string(page.before_from)}, {"to", "@" + std::to_string(page.from)}});
  // The table asked for, kept for the range before.
  if (query.by_given) before_link += concat({"&by=", period_name(query.by)});
  // A range without records says so in words across the row, and then
  // there is no change to tell.
  const auto words = [&](std::string text) {
    return std::vector<HtmlCell>{{std::move(text), false, static_cast<int>(header.size())}};
  };
  // The archive's span (of the page's log) in the zone's whole days: a day
  // in it without a record is missing.
  const std::optional<TimeSpan> span_days = archive_span(sums.logs, page.only, zone);
  const bool missing =
      sums.totals.records == 0 && span_days && page.from < span_days->end && span_days->start < page.to;
  row("This range", sums.totals.records != 0 ? row_cells(sums.totals, sums.covered, per)
                    : missing                ? words("missing: no record, within the archive's span")
                                             : words("no record"));
  // The range's name and its ends under it, each broken between words if
  // need be, so that the column stays narrow.
  row(concat({"<span class=\"breaks\">",
              link(href(page.only ? "/log" : "/", before_link), html_text("The " + page.previous_name)), "</span><br/>",
              breakable_range(range_text(page.before_from, page.from, zone))}),
      before.totals.records != 0        ? row_cells(before.totals, before.covered, per)
      : held && held->start < page.from ? words("no record")
                                        : words("no record: it lies before the first record"));
  const bool fair = sums.covered != before.covered && sums.covered != 0 && before.covered != 0;
  row(fair ? "<span class=\"breaks\">Change per covered time</span>" : "Change",
      sums.totals.records != 0 && before.totals.records != 0
          ? change_cells(sums, before, per != 0)
          : words(sums.totals.records != 0 ? "none to tell: the range before holds no record"
                                           : "none to tell: this range holds no record"));
  totals.row_classes = {"", "", "change"};
  html += concat({"<h2>Totals</h2>\n", html_table(totals)});
  if (fair)
    html +=
        concat({"<p class=\"note\">The records cover ", html_text(gap_length_text(sums.covered)), " and ",
                html_text(gap_length_text(before.covered)), ": each change is of the sum per covered second.</p>\n"});

  html += "<h2>Peaks</h2>\n";
  const std::vector<BucketSums>& hours = sums.hours;
  const std::optional<PeriodRow> busiest_hour_row = busiest_hour(hours);
  const std::optional<PeriodRow> busiest_day_row = busiest_row(sums.day_totals().rows());
  if (!busiest_hour_row || !busiest_day_row) {
    html += "<p class=\"note\">No complete record.</p>\n";
  } else {
    PeakTable peaks;
    const auto day_href = [&](std::int64_t start) {
      return href("/day", links.query({{"d", iso_date(zone.local_seconds(start))}}));
    };
    const std::int64_t hour = busiest_hour_row->bounds.start;
    peaks.add_hour(link(day_href(hour), html_text(hour_text(hour, zone.hour_of(hour).end, zone))), *busiest_hour_row);
    const std::int64_t day = busiest_day_row->bounds.start;
    peaks.add("Busiest day", link(day_href(day), html_text(day_text(day, zone))), busiest_day_row->sums);
    html += html_table(peaks.table);
    html += "<p class=\"note\">Busiest by bytes requested, as kxtool sum --top 1 ranks them.</p>\n";
  }

  html += "<h2>Charts</h2>\n";
  if (hours.empty()) {
    html += "<p class=\"note\">No complete record: no chart.</p>\n";
  } else {
    // A chart draws sums: its query has no per.
    const LinkQuery drawn{&zone, &query.tz};
    const std::string chart_query = page.only ? drawn.query({{"from", "@" + std::to_string(page.from)},
                                                             {"to", "@" + std::to_string(page.to)},
                                                             {"name", *page.only}})
                                              : drawn.range(page.from, page.to);
    const std::string what = page.only ? visible_text(*page.only) : page.title;
    for (const ChartedGroup& chart : charted_groups)
      html +=
          concat({"<img class=\"chart\" src=\"", html_text(href(concat({"/chart/", chart.name, ".svg"}), chart_query)),
                  "\" alt=\"", html_text(what), " chart (", chart.name, ")\"/>\n"});
  }

  // The calendar of the range's days within the span, each linked to its
  // day, its missing days marked: on a month, and on `/` over a year at most.
  if (span_days &&
      (page.kind == RangeKind::month || (page.kind == RangeKind::glance && page.to - page.from <= calendar_range))) {
    SpanDays shown;
    shown.first = std::max(span_days->start, zone.day_of(page.from).start);
    const std::int64_t end = std::min(span_days->end, page.to);
    shown.any = shown.first < end;
    if (shown.any) {
      shown.last = zone.day_of(end - 1).start;
      const CalendarLinks calendar_links{
          [&](std::int64_t month) {
            return href("/month", links.query({{"m", iso_month(zone.local_seconds(month))}}));
          },
          [&](std::int64_t day) {
            return href("/day", links.query({{"d", iso_date(zone.local_seconds(day))}}));
          }};
      html += concat({"<h2>Calendar</h2>\n", calendar_html(sums.day_totals().rows(), shown, zone, calendar_links)});
    }
  }
  if (per != 0)
    html += concat({"<p class=\"note\">Each counter is its average per ", html_text(query.per),
                    " of the time its records cover (Covered), as kxtool sum --per gives it.</p>\n"});
  HtmlTable table;
  const bool hourly = by == Period::hour;
  table.header = {{hourly ? "Hour" : by == Period::week ? "Week from" : by == Period::month ? "Month" : "Day"}};
  table.header.insert(table.header.end(), header.begin(), header.end());
  const std::vector<PeriodRow> rows = sums.periods.rows();
  // The days of the range within the archive's span that hold no record,
  // each a row of the day table that says so.
  std::vector<std::int64_t> missing_days;
  if (span_days && by != Period::hour) {
    std::size_t at = 0;
    const std::vector<PeriodRow>& days = by == Period::day ? rows : sums.day_totals().rows();
    for (std::int64_t day = std::max(zone.day_of(page.from).start, span_days->start);
         day < std::min(page.to, span_days->end); day = zone.day_of(day).end) {
      while (at < days.size() && days[at].bounds.start < day) ++at;
      if (at == days.size() || days[at].bounds.start != day) missing_days.push_back(day);
    }
  }
  std::size_t next_missing = 0;
  const auto missing_row = [&](std::int64_t day) {
    table.rows.push_back(
        {{link(href("/day", links.query({{"d", iso_date(zone.local_seconds(day))}})), day_text(day, zone))},
         {"missing: no record", false, static_cast<int>(header.size())}});
    table.row_classes.resize(table.rows.size() - 1);
    table.row_classes.push_back("missing");
  };
  for (const PeriodRow& period : rows) {
    const std::int64_t start = period.bounds.start, local = zone.local_seconds(start);
    if (by == Period::day)
      for (; next_missing < missing_days.size() && missing_days[next_missing] < start; ++next_missing)
        missing_row(missing_days[next_missing]);
    std::string label;
    if (page.only && (by == Period::month || by == Period::week))
      label = link(href("/log", links.query({{"name", *page.only},
                                             {"from", "@" + std::to_string(start)},
                                             {"to", "@" + std::to_string(period.bounds.end)}})),
                   by == Period::month ? iso_month(local) : day_text(start, zone));
    else if (by == Period::month)
      label = link(href("/month", links.query({{"m", iso_month(local)}})), iso_month(local));
    else if (by == Period::hour)
      label = breakable_range(hour_text(start, period.bounds.end, zone), false);  // the table of averages is wide
    else if (by == Period::week)
      label = link(href("/", links.range(start, period.bounds.end)), day_text(start, zone));
    else
      label = link(href("/day", links.query({{"d", iso_date(local)}})), day_text(start, zone));
    std::vector<HtmlCell> cells = {{label}};
    const std::vector<HtmlCell> rest = row_cells(period.sums, period.covered, per);
    cells.insert(cells.end(), rest.begin(), rest.end());
    table.rows.push_back(std::move(cells));
  }
  if (by == Period::day)
    for (; next_missing < missing_days.size(); ++next_missing) missing_row(missing_days[next_missing]);
  if (!table.row_classes.empty()) table.row_classes.resize(table.rows.size());
  html += concat({"<h2>",
                  hourly                ? "Hours"
                  : by == Period::week  ? "Weeks"
                  : by == Period::month ? "Months"
                                        : "Days",
                  "</h2>\n",
                  !table.rows.empty() ? html_table(table)
                  : missing           ? "<p class=\"missing\">Missing: no record, within the archive's span.</p>\n"
                                      : "<p>No records.</p>\n"});
  // A table by week or month names the missing days beneath it, runs of
  // days as one.
  if (by != Period::day && by != Period::hour && !missing_days.empty()) {
    std::string runs;
    for (std::size_t i = 0; i < missing_days.size();) {
      std::size_t last = i;
      while (last + 1 < missing_days.size() && zone.day_of(missing_days[last]).end == missing_days[last + 1]) ++last;
      const auto day_link = [&](std::int64_t day) {
        return link(href("/day", links.query({{"d", iso_date(zone.local_seconds(day))}})), day_text(day, zone));
      };
      runs += concat({runs.empty() ? "" : ", ", day_link(missing_days[i]),
                      last > i ? concat({" to ", day_link(missing_days[last]), " (",
                                         plural(last - i + 1, "day", "days", CountDigits::grouped), ")"})
                               : std::string()});
      i = last + 1;
    }
    html += concat({"<p class=\"missing\">Missing, no record: ", runs, ".</p>\n"});
  }
  if (!page.only && !listed.empty()) html += concat({"<h2>Logs</h2>\n<ul>\n", listed, "</ul>\n"});
  return {200, html_type, html + page_end()};
}

// The logs of the archive, for a view's defaults; the 503 answer when they
// cannot be read.
std::optional<Response> read_logs(ArchiveSource& archive, std::vector<LogSummary>& logs) {
  if (std::string why = archive.logs(logs); !why.empty()) return plain(503, "the archive could not be read: " + why);
  return std::nullopt;
}

// A page for an archive without records.
Response empty_page(const ViewQuery& query, std::string_view heading) {
  const LinkQuery links{&query.zone, &query.tz};
  return {200, html_type,
          concat({page_start("kxtool archive", navigation(links)), "<h1>", heading,
                  "</h1>\n<p>The archive holds no records.</p>\n", page_end()})};
}

constexpr std::string_view glance_parameters[] = {"from", "to", "tz", "by", "per"};
constexpr std::string_view month_parameters[] = {"m", "tz", "per"};
constexpr std::string_view day_parameters[] = {"d", "tz", "per"};
constexpr std::string_view log_parameters[] = {"name", "from", "to", "tz", "by", "per"};
// mark: the change mark of the page that shows the chart, which the live
// script adds so that each reading of the archive has its own address; the
// chart is drawn from the archive as it is.
constexpr std::string_view chart_parameters[] = {"from", "to", "tz", "name", "mark"};

// The pager of a month or day: links to the one before and after.
std::string period_pager(std::string_view what, const std::string& before, const std::string& after) {
  return concat({"<p class=\"pager\">Previous ", what, ": ", before, " · Next ", what, ": ", after, "</p>\n"});
}

}  // namespace

Response glance_view(const Request& request, ArchiveSource& archive) {
  ViewQuery query;
  if (auto bad = read_view_query(request, glance_parameters, archive, query)) return *bad;
  std::vector<LogSummary> logs;
  if (auto failed = read_logs(archive, logs)) return *failed;
  const std::optional<TimeSpan> span = archive_span(logs, std::nullopt, query.zone);
  if (!span && (!query.from || !query.to)) return empty_page(query, "KX activity");
  RangePage page;
  page.kind = RangeKind::glance;
  page.title = "KX activity";
  page.heading = "<h1>KX activity</h1>\n";
  page.from = query.from.value_or(span ? span->start : 0);
  page.to = query.to.value_or(span ? span->end : clock_end);
  if (page.from >= page.to) return empty_range();
  page.before_from = range_before(page.from, page.to, query.zone);
  page.previous_name = "range before, as long";
  return range_page(archive, query, page);
}

Response month_view(const Request& request, ArchiveSource& archive) {
  ViewQuery query;
  if (auto bad = read_view_query(request, month_parameters, archive, query)) return *bad;
  if (!query.month) return plain(400, "parameter 'm' is needed (YYYY-MM)");
  const TimeZone& zone = query.zone;
  const TimeSpan month = zone.month_of(read_time_text(*query.month + "-01", zone).time);
  const TimeSpan before = zone.month_of(month.start - 1);
  const LinkQuery links{&zone, &query.tz, &query.per};
  const auto month_link = [&](const TimeSpan& m) {
    const std::string name = iso_month(zone.local_seconds(m.start));
    return link(href("/month", links.query({{"m", name}})), name);
  };
  RangePage page;
  page.kind = RangeKind::month;
  page.title = "KX activity " + iso_month(zone.local_seconds(month.start));
  page.heading = concat({"<h1>", iso_month(zone.local_seconds(month.start)), "</h1>\n"});
  page.pager = period_pager("month", month_link(before), month_link(zone.month_of(month.end)));
  page.from = month.start;
  page.to = month.end;
  page.before_from = before.start;
  page.previous_name = "month before";
  return range_page(archive, query, page);
}

Response day_view(const Request& request, ArchiveSource& archive) {
  ViewQuery query;
  if (auto bad = read_view_query(request, day_parameters, archive, query)) return *bad;
  if (!query.day) return plain(400, "parameter 'd' is needed (YYYY-MM-DD)");
  const TimeZone& zone = query.zone;
  const TimeSpan day = zone.day_of(read_time_text(*query.day, zone).time);
  // A day the zone's clocks went past (Pacific/Apia's 2011-12-30) reads
  // as the next; it has no page of its own.
  if (iso_date(zone.local_seconds(day.start)) != *query.day)
    return bad_parameter("d", concat({request::quoted_value(*query.day), " is no such day in ", shown(query.tz),
                                      ": its clocks skipped it"}));
  const TimeSpan before = zone.day_of(day.start - 1);
  const LinkQuery links{&zone, &query.tz, &query.per};
  const auto day_link = [&](const TimeSpan& d) {
    return link(href("/day", links.query({{"d", iso_date(zone.local_seconds(d.start))}})), day_text(d.start, zone));
  };
  const std::int64_t local = zone.local_seconds(day.start);
  RangePage page;
  page.kind = RangeKind::day;
  page.title = "KX activity " + iso_date(local);
  page.heading = concat({"<h1>", day_text(day.start, zone), "</h1>\n"});
  page.pager =
      period_pager("day", day_link(before), day_link(zone.day_of(day.end))) +
      concat({"<p class=\"pager\">",
              link(href("/month", links.query({{"m", iso_month(local)}})), "The month " + iso_month(local)), "</p>\n"});
  page.from = day.start;
  page.to = day.end;
  page.before_from = before.start;
  page.previous_name = "day before";
  return range_page(archive, query, page);
}

Response log_view(const Request& request, ArchiveSource& archive) {
  ViewQuery query;
  if (auto bad = read_view_query(request, log_parameters, archive, query)) return *bad;
  if (!query.name) return plain(400, "parameter 'name' is needed");
  std::vector<LogSummary> logs;
  if (auto failed = read_logs(archive, logs)) return *failed;
  const auto log = std::find_if(logs.begin(), logs.end(), [&](const LogSummary& l) { return l.name == *query.name; });
  if (log == logs.end()) return plain(404, "no log " + shown(*query.name) + " in the archive");
  const std::optional<TimeSpan> span = archive_span(logs, query.name, query.zone);
  RangePage page;
  page.kind = RangeKind::log;
  page.title = "KX log " + visible_text(log->name);
  page.heading = concat({"<h1>", html_name(log->name), "</h1>\n"});
  page.intro =
      concat({"<p><span title=\"", plural(log->size, "byte", "bytes", CountDigits::grouped), "\">",
              byte_units(log->size), "</span>, ", plural(log->records, "record", "records", CountDigits::grouped),
              " in all, ", html_text(log->generation), " generation; ",
              plural(log->problems, "problem", "problems", CountDigits::grouped), ".</p>\n"});
  page.intro += log_findings_html(archive, log->name, query.zone, query.tz);
  page.from = query.from.value_or(span ? span->start : 0);
  page.to = query.to.value_or(span ? span->end : page.from + 1);
  if (page.from >= page.to) return empty_range();
  page.before_from = range_before(page.from, page.to, query.zone);
  page.previous_name = "range before, as long";
  page.only = log->name;
  return range_page(archive, query, page);
}

Response chart_view(const Request& request, ArchiveSource& archive) {
  ViewQuery query;
  if (auto bad = read_view_query(request, chart_parameters, archive, query)) return *bad;
  // The group the path names ("/chart/NAME.svg"), bytes by default.
  CounterGroup group = CounterGroup::bytes;
  for (const ChartedGroup& chart : charted_groups)
    if (request.path == concat({"/chart/", chart.name, ".svg"})) group = chart.group;
  std::vector<LogSummary> logs;
  if (auto failed = read_logs(archive, logs)) return *failed;
  if (query.name && std::none_of(logs.begin(), logs.end(), [&](const LogSummary& l) { return l.name == *query.name; }))
    return plain(404, "no log " + shown(*query.name) + " in the archive");
  const std::optional<TimeSpan> span = archive_span(logs, query.name, query.zone);
  const std::int64_t from = query.from.value_or(span ? span->start : 0);
  const std::int64_t to = query.to.value_or(span ? span->end : clock_end);
  std::int64_t stretch = 0;
  if (auto cut = zone_stretch(query, from, to, stretch)) return *cut;
  RangeSums sums(Period::day, query.zone);
  if (auto failed = sum_range(archive, from, to, query.name, stretch, query.zone, sums)) return *failed;
  if (sums.hours.empty()) return plain(404, "no complete record in the range: no chart");

  // A short range at the records' own resolution, as report's log pages
  // draw theirs; else the range's hours, bucketed as report buckets a
  // month's.
  const TimeZone* chart_zone = query.zone.is_utc() ? nullptr : &query.zone;
  ChartSpan hours;
  if (!drawn_from_records(archive, from, to, query.name, sums.totals.records, chart_zone, hours)) {
    hours = {};
    hours.width = 3600;
    hours.interval = usual_interval(sums.logs);
    hours.zone = chart_zone;
    hours.buckets = sums.hours;
  }
  std::uint64_t logs_in = 0;
  for (std::uint64_t n : sums.in_range) logs_in += n > 0;
  const bool any_current = std::any_of(sums.logs.begin(), sums.logs.end(), [](const LogSummary& l) {
    return l.records > 0 && generation_of(l) == LogGeneration::current;
  });
  // The days that hold records.
  const TimeSpan days{query.zone.day_of(sums.hours.front().start).start,
                      query.zone.day_of(sums.hours.back().start).end};
  const std::string subject = query.name ? visible_text(*query.name) : plural(logs_in, "log", "logs");
  return {200, svg_type, page_charts(std::move(hours), any_current, subject, days, {from, to}).svg(group)};
}

}  // namespace airtally::serve
