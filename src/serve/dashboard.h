// serve's pages: a request (its path and query) answered with a status, a
// content type and a body, from what the archive holds. No sockets here:
// http_server carries requests in and answers out (serve/http_message.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/counter_sums.h"
#include "analysis/record_tally.h"
#include "log/time_zone.h"
#include "serve/http_message.h"
#include "serve/page_links.h"
#include "store/archive_rows.h"
#include "store/archive_sum_query.h"
#include "store/archive_sums.h"

namespace airtally {
class ArchiveFindings;
}  // namespace airtally

namespace airtally::serve {

// The whole of `answer`'s body, made from its stream when it has one.
std::string whole_body(const Response& answer);

// Whether the answer to a request for `path` takes next to no work (the
// change mark, the live script, a page that does not exist), so that the
// server gives it at once rather than in turn with the pages.
bool answered_at_once(std::string_view path);

// Whether the answer to a request for `path` may take much work: the sums
// (`/sum.ndjson`), read from the archive's records where the zone's
// periods cut UTC hours, so that the server works them out on a share of
// its workers, which the pages read from the hourly sums pass by.
bool heavy_page(std::string_view path);

// The rows of the archive's logs and problems tables, as the store reads them.
using LogSummary = store::LogSummary;
using ProblemSummary = store::ProblemSummary;

// Gets one hour's sums of one log: the log's place among the logs that
// logs() gives, the UTC hour's start and the sums of its records in the
// range asked for, with the seconds they cover where the archive keeps
// them. An hour may come in parts (where a bound cuts it).
using HourVisitor = std::function<void(std::size_t log, std::int64_t hour_start, const store::HourSums& sums)>;

// The zone of the pages whose query names none (serve --tz): its name, as
// the pages' links spell it, and the zone.
struct PageZone {
  std::string name;
  TimeZone zone;
};

// Gets one record of one log: the log's place among the logs that logs()
// gives, the record's time and its counters.
using RecordVisitor = std::function<void(std::size_t log, LogTime time, const RecordBuffer& body)>;

// What the pages read the archive through, read again for every request,
// so that logs imported while serve runs show.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  // The logs, by name; the reason in words when the archive could not be
  // read (empty when it could).
  virtual std::string logs(std::vector<LogSummary>& found) = 0;
  // The archive's change mark: a short text of digits and dots that is
  // another one once anything has been committed to the archive since it
  // was read, so that an open page knows when to read itself again. Cheap:
  // no table is read. The reason in words when it could not be read.
  virtual std::string change_mark(std::string& mark) = 0;

  // The rows of the sum that `query` asks for, as kxtool sum --db gives
  // them; the reason in words when the archive could not be summed. A
  // source of logs alone sums nothing.
  virtual std::string sum(const store::ArchiveSumQuery& query, store::ArchiveSumRows& rows) {
    (void)query, (void)rows;
    return "this archive keeps no sums";
  }

  // The logs (as logs() gives them, into `found`) and the sums of their
  // records at or after `from` and before `to`, hour by hour, read in one
  // view of the archive; the reason when they could not be read.
  virtual std::string hours(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                            const HourVisitor& visit) = 0;
  // The same per UTC quarter hour (each start a multiple of 900, as the
  // visitor's hour start), for a zone whose periods cut UTC hours. A
  // source that keeps none gives none.
  virtual std::string quarters(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                               const HourVisitor& visit) {
    (void)from, (void)to, (void)visit;
    found.clear();
    return "this archive keeps no quarter-hour sums";
  }
  // The problems that check found in the logs, by log and offset.
  virtual std::string problems(std::vector<ProblemSummary>& found) = 0;

  // The archive's running figures, from its sums and its logs' rows alone
  // (store::ArchiveSnapshot::tally); the reason when they could not be read.
  virtual std::string tally(RecordTally& found) {
    found = {};
    return "this archive keeps no sums";
  }

  // The logs (as logs() gives them, into `found`) and their records at or
  // after `from` and before `to`, log by log, each in time order, read in
  // one view of the archive: a short range at the records' own
  // resolution. A source of hours alone gives none.
  virtual std::string records(std::vector<LogSummary>& found, std::int64_t from, std::int64_t to,
                              const RecordVisitor& visit) {
    (void)from, (void)to, (void)visit;
    found.clear();
    return "this archive keeps no records";
  }

  // The zone of a page whose query has no tz; nothing for UTC, spelt in
  // no link.
  virtual const PageZone* default_zone() const { return nullptr; }

  // The logs as check weighs them among the logs, into `into` (made with
  // gap length 0), for the findings across them; a source that keeps none
  // gives none.
  virtual std::string checked_logs(ArchiveFindings& into) {
    (void)into;
    return {};
  }
};

// The views of a range of time (range_views.cpp), which the route table
// answers with: each takes its range and zone from the query (from, to,
// tz; by for the glance's table), kept in every link so that a view can be
// bookmarked, and is worked out from the archive's hourly sums by the same
// analysis and rendering as report's pages.
// `/?from=&to=&tz=&by=day|week|month`: the range (by default the archive's
// whole span, in UTC) at a glance.
Response glance_view(const Request& request, ArchiveSource& archive);
// `/month?m=YYYY-MM&tz=`: a month of the zone, by day.
Response month_view(const Request& request, ArchiveSource& archive);
// `/day?d=YYYY-MM-DD&tz=`: a day of the zone, by hour.
Response day_view(const Request& request, ArchiveSource& archive);
// `/log?name=&from=&to=&tz=`: one log's records, by day; 404 for a name
// the archive does not hold.
Response log_view(const Request& request, ArchiveSource& archive);
// `/findings?tz=`: what check finds across the logs, then the problems
// within them, in the zone (findings_pages.cpp).
Response findings_view(const Request& request, ArchiveSource& archive);
// `/logs?from=&to=&tz=`: the table of the logs whose records meet the
// range, each linked to its view, times in the zone (findings_pages.cpp).
Response logs_view(const Request& request, ArchiveSource& archive);
// `/chart/GROUP.svg?from=&to=&tz=&name=`: the chart of a counter group
// (bytes, commands, directories) over a range, as report draws it.
Response chart_view(const Request& request, ArchiveSource& archive);

// `/metrics` (metrics_view.cpp): the archive's running figures in
// Prometheus's text exposition format (render/metrics_text.h), read from
// its sums and its logs' rows, no record; no labels, so that the series
// stay the same however many logs the archive holds. 503 when it cannot be
// read.
Response metrics_view(const Request& request, ArchiveSource& archive);

// A request's query as a view takes it: each parameter by name, once, with
// its value.
struct QueryValues {
  std::map<std::string, std::string, std::less<>> by_name;

  // The value of `name`, empty when it was not given.
  std::string_view given(std::string_view name) const {
    const auto at = by_name.find(name);
    return at != by_name.end() ? std::string_view(at->second) : std::string_view();
  }
};

// Reads `request`'s query into `values`, taking the names `known` alone:
// the 400 answer naming the first parameter that is unknown, given twice
// or without a value. The one reader of a query's names, for every view.
std::optional<Response> read_parameters(const Request& request, std::span<const std::string_view> known,
                                        QueryValues& values);

// Reads a page's tz from `values` into `zone`, and into `name` as the
// page's links spell it: the zone given, else the archive's default zone
// (spelt in every link, so that a bookmark keeps its zone whatever zone
// the server is later started in), else UTC, spelt nowhere. The 400
// answer for a zone unknown. The one reader of tz, for every page.
std::optional<Response> read_page_zone(const QueryValues& values, const ArchiveSource& archive, TimeZone& zone,
                                       std::string& name);

// The 400 answer for the fault `why` in the parameter `name`, as its
// reader (analysis/request.h) words it: "parameter 'tz': WHY".
Response bad_parameter(std::string_view name, std::string_view why);

// A name or value as an answer shows it: quoted, control characters and
// bytes that are not UTF-8 made visible.
std::string shown(std::string_view text);

// Answers `request` from `archive`: `/` (a range at a glance, beside the
// range before it), `/month`, `/day`, `/log`, `/findings`, `/logs` (the
// table of the logs), the charts under `/chart/`, `/sum.ndjson` (kxtool sum
// --db's NDJSON), `/metrics` (for Prometheus), `/changes` (the change mark, as JSON) and `/live.js` (the
// script that keeps an open page current), 404 for any other path and 400, naming the
// parameter, for a query parameter unknown to the route or with a bad
// value. Every HTML page carries the change mark it was made at and loads
// `/live.js`; it is whole without it. Every HTML page says, under its
// links, how fresh the archive is (serve/freshness.h). The route table is
// in dashboard.cpp.
Response answer(const Request& request, ArchiveSource& archive);

}  // namespace airtally::serve
