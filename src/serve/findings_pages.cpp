#include "serve/findings_pages.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/archive_findings.h"
#include "analysis/problem.h"
#include "analysis/request.h"
#include "render/findings_text.h"
#include "render/html_page.h"
#include "serve/page_links.h"
#include "text/decimal.h"
#include "text/iso_time.h"
#include "text/text_escape.h"

namespace airtally::serve {
namespace {

// A page's zone as its query gives it (read_page_zone), and the query of
// its links, which keeps it.
struct ZoneLinks {
  TimeZone zone;
  std::string tz;  // as the links spell it; empty for UTC by default
  LinkQuery links() const { return {&zone, &tz}; }
};

// Reads the page's zone from `values` (the one reader of tz, with the
// server's zone where the query names none) into `page`; the 400 answer
// for a zone not known.
std::optional<Response> read_zone(const QueryValues& values, const ArchiveSource& archive, ZoneLinks& page) {
  return read_page_zone(values, archive, page.zone, page.tz);
}

// One finding across the logs: check's line for it, the logs it names in
// the order it names them, and where in the line their names start.
struct FindingLine {
  std::string text;  // without its newline
  std::vector<std::size_t> logs;
  std::size_t names_from = 0;
};

// Check's lines for the findings (findings_text, one finding at a time so
// that each line's logs are known), then the totals when `with_totals`.
std::vector<FindingLine> finding_lines(const ArchiveFindings& archive, const Findings& all, bool with_totals,
                                       const TimeZone& zone) {
  std::vector<FindingLine> lines;
  const auto add = [&](const Findings& one, bool totals, std::vector<std::size_t> logs, std::string_view names_after) {
    std::string text = findings_text(archive, one, totals, zone);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t at = names_after.empty() ? 0 : text.find(names_after);
    lines.push_back({std::move(text), std::move(logs), at == std::string::npos ? 0 : at});
  };
  const auto only = [&all] {
    Findings one;
    one.gap_seconds = all.gap_seconds;
    return one;
  };
  for (const TimeGap& g : all.gaps) {
    Findings one = only();
    one.gaps = {g};
    if (g.within)
      add(one, false, {g.before_log}, ", in ");
    else
      add(one, false, {g.before_log, g.after_log}, ", between ");
  }
  if (all.gaps_not_listed > 0) {
    Findings one = only();
    one.gaps_not_listed = all.gaps_not_listed;
    add(one, false, {}, {});
  }
  for (const SpanOverlap& o : all.overlaps) {
    Findings one = only();
    one.overlaps = {o};
    add(one, false, {o.earlier_log, o.later_log}, {});
  }
  for (const SameContent& c : all.copies) {
    Findings one = only();
    one.copies = {c};
    add(one, false, {c.copy, c.original}, {});
  }
  for (const SameContent& c : all.beginnings) {
    Findings one = only();
    one.beginnings = {c};
    add(one, false, {c.copy, c.original}, {});
  }
  for (const SameName& s : all.same_names) {
    Findings one = only();
    one.same_names = {s};
    add(one, false, {s.first}, {});
  }
  if (with_totals) {
    Findings one = only();
    one.totals = all.totals;
    add(one, true, {}, {});
  }
  return lines;
}

// The names of the logs the archive stores (by name), which have a view:
// a copy left out has none.
using StoredNames = std::vector<std::string>;

// A finding's line as HTML: escaped, each log it names that has a view
// linked to it (found in turn after where the names start).
std::string finding_html(const FindingLine& line, const ArchiveFindings& archive, const StoredNames& stored,
                         const ZoneLinks& page) {
  std::string html;
  std::size_t done = 0, from = line.names_from;
  for (const std::size_t log : line.logs) {
    const std::string& name = archive.logs()[log].name;
    const std::string shown_name = visible_text(name);
    const std::size_t at = line.text.find(shown_name, from);
    if (at == std::string::npos) continue;
    html += html_text(std::string_view(line.text).substr(done, at - done));
    const bool viewed = std::binary_search(stored.begin(), stored.end(), name);
    html += viewed ? log_link(page.links(), name, html_text(shown_name)) : html_text(shown_name);
    done = from = at + shown_name.size();
  }
  return html + html_text(std::string_view(line.text).substr(done));
}

// A problem on check's line for it ("LOG:OFFSET: what"), worded in the
// zone where the archive keeps its fields, else as stored (in UTC).
std::string problem_line(const ProblemSummary& p, const TimeZone& zone) {
  return concat(
      {visible_text(p.log), ":", decimal_text(p.offset), ": ", p.detailed ? describe(p.problem, zone) : p.message});
}

// The findings across the archive's logs and the names of the logs it
// stores, read from it; the reason when they could not be.
std::string read_findings(ArchiveSource& archive, ArchiveFindings& checked, Findings& findings, StoredNames& stored) {
  if (std::string why = archive.checked_logs(checked); !why.empty()) return why;
  findings = checked.findings();
  std::vector<LogSummary> logs;
  if (std::string why = archive.logs(logs); !why.empty()) return why;
  stored.clear();
  for (LogSummary& log : logs) stored.push_back(std::move(log.name));
  std::sort(stored.begin(), stored.end());
  return {};
}

// The note for problems kept in UTC's words alone, shown in another zone.
std::string utc_note(const std::vector<ProblemSummary>& problems, const TimeZone& zone) {
  const bool any = std::any_of(problems.begin(), problems.end(), [](const ProblemSummary& p) { return !p.detailed; });
  if (!any || zone.is_utc()) return {};
  return "<p class=\"note\">Some problems are worded in UTC, as an earlier kxtool kept them: a log's are worded in "
         "the zone once import reads it again.</p>\n";
}

// The one `/findings` parameter.
constexpr std::string_view findings_parameters[] = {"tz"};
constexpr std::string_view logs_parameters[] = {"from", "to", "tz"};

// A time cell: the time in the zone, or "-" for a log without records.
HtmlCell time_cell(const LogSummary& log, std::int64_t seconds, const TimeZone& zone) {
  return {log.has_span ? html_text(iso_text(seconds, zone)) : "-"};
}

}  // namespace

Response findings_view(const Request& request, ArchiveSource& archive) {
  QueryValues values;
  if (auto bad = read_parameters(request, findings_parameters, values)) return *bad;
  ZoneLinks page;
  if (auto bad = read_zone(values, archive, page)) return *bad;
  const auto checked = std::make_unique<ArchiveFindings>(0);
  Findings findings;
  std::vector<ProblemSummary> problems;
  StoredNames stored;
  if (std::string why = read_findings(archive, *checked, findings, stored); !why.empty())
    return plain(503, "the archive could not be read: " + why);
  if (std::string why = archive.problems(problems); !why.empty())
    return plain(503, "the archive could not be read: " + why);
  std::string html =
      page_start("kxtool archive: findings", navigation(page.links())) + "<h1>What check finds across the logs</h1>\n";

  // Between the logs: check's lines, the logs they name linked.
  const std::vector<FindingLine> lines = finding_lines(*checked, findings, checked->logs().size() > 1, page.zone);
  html += "<h2>Between the logs</h2>\n";
  if (!findings.any()) html += "<p>None: no gap, overlap or copy between the logs.</p>\n";
  if (!lines.empty()) {
    html += "<pre class=\"findings\">";
    for (const FindingLine& line : lines) html += finding_html(line, *checked, stored, page) + "\n";
    html += "</pre>\n";
  }

  html += "<h2>Within the logs</h2>\n";
  if (problems.empty())
    return {200, html_type, html + "<p>None: check found no problem in any log.</p>\n" + page_end()};
  html += concat({"<p>", plural(problems.size(), "problem", "problems", CountDigits::grouped),
                  " (the archive keeps the first 1,000 of each log).</p>\n", utc_note(problems, page.zone)});
  // Each problem on check's line for it, and each log with problems
  // linked to its view.
  std::string text, logs;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const ProblemSummary& p = problems[i];
    text += html_text(problem_line(p, page.zone)) + "\n";
    if (i == 0 || problems[i - 1].log != p.log)
      logs += concat({"<li>", log_link(page.links(), p.log, html_name(p.log)), "</li>\n"});
  }
  return {200, html_type,
          concat({html, "<pre>", text, "</pre>\n<h2>Logs with problems</h2>\n<ul>\n", logs, "</ul>\n", page_end()})};
}

std::string log_findings_html(ArchiveSource& archive, const std::string& name, const TimeZone& zone,
                              const std::string& tz) {
  const ZoneLinks page{zone, tz};
  const auto checked = std::make_unique<ArchiveFindings>(0);
  Findings findings;
  std::vector<ProblemSummary> problems;
  StoredNames stored;
  if (std::string why = read_findings(archive, *checked, findings, stored); !why.empty())
    return concat({"<p>The findings could not be read: ", html_text(why), "</p>\n"});
  if (std::string why = archive.problems(problems); !why.empty())
    return concat({"<p>The problems could not be read: ", html_text(why), "</p>\n"});
  std::erase_if(problems, [&](const ProblemSummary& p) { return p.log != name; });
  std::string html = "<h2>Problems</h2>\n";
  if (problems.empty()) {
    html += "<p>None: check found no problem in it.</p>\n";
  } else {
    html += utc_note(problems, zone) + "<pre>";
    for (const ProblemSummary& p : problems) html += html_text(problem_line(p, zone)) + "\n";
    html += "</pre>\n";
  }
  // The findings across the logs that name it.
  std::string named;
  for (const FindingLine& line : finding_lines(*checked, findings, false, zone))
    if (std::any_of(line.logs.begin(), line.logs.end(),
                    [&](std::size_t log) { return checked->logs()[log].name == name; }))
      named += finding_html(line, *checked, stored, page) + "\n";
  html += "<h2>Between it and the other logs</h2>\n";
  return html + (named.empty() ? "<p>None: no gap, overlap or copy names it.</p>\n"
                               : concat({"<pre class=\"findings\">", named, "</pre>\n"}));
}

Response logs_view(const Request& request, ArchiveSource& archive) {
  QueryValues values;
  if (auto bad = read_parameters(request, logs_parameters, values)) return *bad;
  ZoneLinks page;
  if (auto bad = read_zone(values, archive, page)) return *bad;
  TimeRange range;
  if (std::string fault = request::read_range(request::ParameterNaming::query, values.given("from"), values.given("to"),
                                              page.zone, range);
      !fault.empty())
    return plain(400, fault);
  std::optional<std::int64_t> from, to;
  if (!values.given("from").empty()) from = static_cast<std::int64_t>(range.from);
  if (!values.given("to").empty()) to = static_cast<std::int64_t>(range.to);
  std::vector<LogSummary> logs;
  if (std::string why = archive.logs(logs); !why.empty()) return plain(503, "the archive could not be read: " + why);
  // A log shows when its span meets [from, to); one without records only
  // when no range is asked for.
  std::erase_if(logs, [&](const LogSummary& log) {
    if (!from && !to) return false;
    if (!log.has_span) return true;
    return (from && log.last_time < *from) || (to && log.first_time >= *to);
  });
  std::string note;
  if (from || to) {
    note = "<p class=\"note\">Logs with records";
    if (from) note += concat({" from ", html_text(iso_text(*from, page.zone))});
    // Both ends included, as every range is written: the end as the last
    // second before the bound asked for.
    if (to) note += concat({from ? " to " : " up to ", html_text(iso_text(*to - 1, page.zone))});
    note += ".</p>\n";
  }
  HtmlTable table;
  table.header = {{"Log"}, {"Bytes"}, {"Records"}, {"First record"}, {"Last record"}, {"Generation"}, {"Problems"}};
  for (const LogSummary& log : logs)
    table.rows.push_back({{log_link(page.links(), log.name, html_name(log.name))},
                          byte_cell(log.size),
                          number_cell(log.records),
                          time_cell(log, log.first_time, page.zone),
                          time_cell(log, log.last_time, page.zone),
                          {html_text(log.generation)},
                          number_cell(log.problems)});
  return {200, html_type,
          page_start("kxtool archive: logs", navigation(page.links())) + "<h1>Logs</h1>\n" + note +
              (logs.empty() ? "<p>No logs.</p>\n" : html_table(table)) + page_end()};
}

}  // namespace airtally::serve
