// serve's pages: a request (its path and query) answered with a status, a
// content type and a body, from what the archive holds. No sockets here:
// http_server carries requests in and answers out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/archive_sum_query.h"

namespace airtally::serve {

// A request as the routes see it: the path, decoded, and the query's
// parameters in the order given (a parameter without '=' has no value).
struct Request {
  std::string path;
  std::vector<std::pair<std::string, std::optional<std::string>>> query;
};

// An answer: the status, the content type and the body.
struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
};

// A log as the archive's logs table holds it.
struct LogSummary {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t records = 0;
  bool has_span = false;  // first_time and last_time are known
  std::int64_t first_time = 0;
  std::int64_t last_time = 0;
  std::string generation;  // "current" or "early"
  std::uint64_t problems = 0;
};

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
};

// Answers `request` from `archive`: `/` (the archive at a glance), `/logs`
// (the table of the logs), `/sum.ndjson` (kxtool sum --db's NDJSON),
// `/changes` (the change mark, as JSON) and `/live.js` (the script that
// keeps an open page current), 404 for any other path and 400, naming the
// parameter, for a query parameter unknown to the route or with a bad
// value. Every HTML page carries the change mark it was made at and loads
// `/live.js`; it is whole without it. The route table is in dashboard.cpp.
Response answer(const Request& request, ArchiveSource& archive);

}  // namespace airtally::serve
