#include "serve/dashboard.h"

#include <algorithm>
#include <span>

#include "render/html_page.h"
#include "text/iso_time.h"
#include "text/text_escape.h"
#include "text/time_text.h"

namespace airtally::serve {
namespace {

constexpr const char* html_type = "text/html; charset=utf-8";
constexpr const char* text_type = "text/plain; charset=utf-8";

// A plain-text answer: an error's reason, one line.
Response plain(int status, std::string text) {
  return {status, text_type, std::move(text) + "\n"};
}

// What a route's query asks for, once read and checked.
struct Query {
  std::optional<LogTime> from;  // the logs with a record at or after it
  std::optional<LogTime> to;    // the logs with a record before it

  // Whether a log is within the range asked for: its span meets
  // [from, to). A log without records has no span, and shows only when
  // no range is asked for.
  bool shows(const LogSummary& log) const {
    if (!from && !to) return true;
    if (!log.has_span) return false;
    if (from && log.last_time < static_cast<std::int64_t>(*from)) return false;
    return !to || log.first_time < static_cast<std::int64_t>(*to);
  }
};

// Reads a parameter's value into `query`; the reason it is bad, or empty.
using ParameterReader = std::string (*)(std::string_view value, Query& query);

// A TIME as --from and --to take it (UTC unless an offset is given).
std::string read_time(std::string_view value, std::optional<LogTime>& into) {
  const TimeText read = read_time_text(value);
  if (read.fault != TimeTextFault::none)
    return "is not a time (YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS, an offset or Z, or @SECONDS)";
  into = read.time;
  return {};
}

// The parameters that any route may take, by name.
struct Parameter {
  std::string_view name;
  ParameterReader read;
};
constexpr Parameter from_parameter{"from", [](std::string_view v, Query& q) { return read_time(v, q.from); }};
constexpr Parameter to_parameter{"to", [](std::string_view v, Query& q) { return read_time(v, q.to); }};
constexpr Parameter range_parameters[] = {from_parameter, to_parameter};

// A parameter's name as the answer shows it: quoted, control characters
// and bytes that are not UTF-8 made visible.
std::string shown(std::string_view name) {
  return "'" + visible_text(name) + "'";
}

// Reads `request`'s query with the parameters `known`; the 400 answer that
// names the first parameter that is unknown, given twice, without a value
// or with a bad one.
std::optional<Response> read_query(const Request& request, std::span<const Parameter> known, Query& query) {
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    const std::string& name = request.query[i].first;
    const std::optional<std::string>& value = request.query[i].second;
    const auto rule = std::find_if(known.begin(), known.end(), [&](const Parameter& p) { return p.name == name; });
    if (rule == known.end()) return plain(400, "unknown parameter " + shown(name));
    for (std::size_t j = 0; j < i; ++j)
      if (request.query[j].first == name) return plain(400, "parameter " + shown(name) + " is given twice");
    if (!value || value->empty()) return plain(400, "parameter " + shown(name) + " needs a value");
    if (std::string why = rule->read(*value, query); !why.empty())
      return plain(400, "parameter " + shown(name) + ": " + shown(*value) + " " + why);
  }
  if (query.from && query.to && *query.from >= *query.to)
    return plain(400, "parameter 'to': the range from 'from' to 'to' holds no time");
  return std::nullopt;
}

// The line of links to the pages.
std::string navigation() {
  return concat({link("/", "Archive"), " · ", link("/findings", "Findings"), " · ", link("/logs", "Logs")});
}

// A time cell: the time in UTC, or "-" for a log without records.
HtmlCell time_cell(const LogSummary& log, std::int64_t seconds) {
  return {log.has_span ? html_text(iso_text(seconds)) : "-"};
}

// The logs that `query` asks for, read from the archive; the 503 answer
// when it cannot be read.
std::optional<Response> read_logs(ArchiveSource& archive, const Query& query, std::vector<LogSummary>& logs) {
  if (std::string why = archive.logs(logs); !why.empty()) return plain(503, "the archive could not be read: " + why);
  std::erase_if(logs, [&](const LogSummary& log) { return !query.shows(log); });
  return std::nullopt;
}

// The range asked for, as the pages say it.
std::string range_note(const Query& query) {
  if (!query.from && !query.to) return {};
  std::string note = "<p class=\"note\">Logs with records";
  if (query.from) note += concat({" from ", html_text(iso_text(*query.from))});
  if (query.to) note += concat({" before ", html_text(iso_text(*query.to))});
  return note + ".</p>\n";
}

// `/logs`: the table of the logs, every column of the archive's logs.
Response logs_page(const Request& request, ArchiveSource& archive) {
  Query query;
  if (auto bad = read_query(request, range_parameters, query)) return *bad;
  std::vector<LogSummary> logs;
  if (auto failed = read_logs(archive, query, logs)) return *failed;

  HtmlTable table;
  table.header = {{"Log"}, {"Bytes"}, {"Records"}, {"First record"}, {"Last record"}, {"Generation"}, {"Problems"}};
  for (const LogSummary& log : logs)
    table.rows.push_back({{html_name(log.name)},
                          number_cell(log.size),
                          number_cell(log.records),
                          time_cell(log, log.first_time),
                          time_cell(log, log.last_time),
                          {html_text(log.generation)},
                          number_cell(log.problems)});
  return {200, html_type,
          page_start("kxtool archive: logs", navigation()) + "<h1>Logs</h1>\n" + range_note(query) +
              (logs.empty() ? "<p>No logs.</p>\n" : html_table(table)) + page_end()};
}

// The routes: a path, matched whole, and its page. A new page is a line
// here and its function above.
struct Route {
  std::string_view path;
  Response (*page)(const Request&, ArchiveSource&);
};
constexpr Route routes[] = {
    {"/logs", logs_page},
    // The views of a range (range_views.cpp).
    {"/", glance_view},
    {"/month", month_view},
    {"/day", day_view},
    {"/log", log_view},
    {"/findings", findings_view},
    {"/chart/bytes.svg", chart_view},
    {"/chart/commands.svg", chart_view},
    {"/chart/directories.svg", chart_view},
};

}  // namespace

Response answer(const Request& request, ArchiveSource& archive) {
  for (const Route& route : routes)
    if (request.path == route.path) return route.page(request, archive);
  return plain(404, "no such page");
}

}  // namespace airtally::serve
