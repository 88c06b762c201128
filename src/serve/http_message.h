// What serve's HTTP carrier carries: a request in (its path, its query and
// its work's bound) and an answer out (a status, a content type and a body,
// whole or made as it is read). Nothing of the pages or of the archive:
// the pages plug a handler of these into the carrier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serve/work_limit.h"

namespace airtally::serve {

// A request as the routes see it: the path, decoded, and the query's
// parameters in the order given (a parameter without '=' has no value).
struct Request {
  std::string path;
  std::vector<std::pair<std::string, std::optional<std::string>>> query;
  // When the work of the answer must stop, the archive's queries for it
  // with it: a request whose time is up or whose client is gone is answered
  // 503 with the reason.
  WorkStop stop;
};

// A body made a piece at a time as the client reads it, so that a large
// answer is never held whole as text: what it is made from is kept
// instead (rows, many times smaller than their text).
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The body's length in bytes, known before any of it is made.
  virtual std::uint64_t size() const = 0;
  // The next bytes into `into`, at most `room`; fewer only at the end.
  virtual std::size_t read(char* into, std::size_t room) = 0;
  // About how many bytes of memory it holds.
  virtual std::size_t held() const = 0;
};

// An answer: the status, the content type and the body (`stream`'s, when
// it has one; `body` is then empty).
struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::shared_ptr<BodySource> stream = nullptr;
  unsigned retry_after = 0;  // seconds a 503 tells the client to wait before it asks again (0: no Retry-After)
};

}  // namespace airtally::serve
