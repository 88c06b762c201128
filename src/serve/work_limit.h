// How long a page's work may go on, and whether it must stop now: the
// server keeps one per request in hand and gives it to the request's
// archive queries as their bound (Request::bound), so that a request cut
// off by its time, or whose client has gone, stops its work.
#pragma once

#include <atomic>
#include <chrono>

namespace airtally::serve {

// A request's bound: a flag the server raises to stop its work, and the
// time past which it stops of itself.
struct WorkLimit {
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  // Whether the work must end now.
  bool over() const { return stop.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= deadline; }
};

}  // namespace airtally::serve
