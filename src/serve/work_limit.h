// How long a page's work may go on, and whether it must stop now: the
// server keeps one per request in hand and hands the page its stop (in
// Request::stop), which the pages give their archive queries as their
// bound, so that a request cut off by its time, or whose client has gone,
// stops its work.
#pragma once

#include <atomic>
#include <chrono>

namespace airtally::serve {

// What a page is told of its request's bound: the time past which its work
// stops of itself, and the flag that the server raises to stop it sooner
// (none: never raised). The default bounds nothing.
struct WorkStop {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* stop = nullptr;

  // Whether the work must end now.
  bool over() const {
    return (stop != nullptr && stop->load(std::memory_order_relaxed)) || std::chrono::steady_clock::now() >= deadline;
  }
};

// A request's bound: a flag the server raises to stop its work, and the
// time past which it stops of itself.
struct WorkLimit {
  std::atomic<bool> stop{false};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  // Whether the work must end now.
  bool over() const { return stop.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= deadline; }
  // The page's view of it, valid while it lives.
  WorkStop page_stop() const { return {deadline, &stop}; }
};

}  // namespace airtally::serve
