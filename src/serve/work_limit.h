// How long a page's work may go on, and whether it must stop now: the
// server sets it on the thread that works out an answer, and the archive's
// reads on that thread check it as they go (archive_view.cpp), so that a
// request cut off by its time, or whose client has gone, stops its work.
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

// The limit of the work on this thread; null when it has none.
const WorkLimit* current_work_limit();

// Makes `limit` this thread's for the scope's life.
class WorkLimitScope {
 public:
  explicit WorkLimitScope(const WorkLimit& limit);
  WorkLimitScope(const WorkLimitScope&) = delete;
  WorkLimitScope& operator=(const WorkLimitScope&) = delete;
  ~WorkLimitScope();

 private:
  const WorkLimit* before_;
};

}  // namespace airtally::serve
