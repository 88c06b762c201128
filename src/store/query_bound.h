// A bound on the work of the archive's queries: a deadline and a flag that
// another thread may set, checked while SQLite steps a query, so that a
// request whose time is up or whose client is gone stops at once, and a
// crafted archive (a view that never ends) cannot hold a reader for good.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

struct sqlite3;

namespace airtally::store {

// When a reader's queries must stop: at `deadline`, or once `cancelled`
// (when not null) reads true. The default bounds nothing.
struct QueryBound {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* cancelled = nullptr;

  // Why the work must stop now ("the request's time ran out", "the request
  // was cancelled"), or empty while it may go on.
  std::string stop_reason() const;
};

// Holds `bound` over every query of a connection for the watch's life:
// SQLite's progress handler, checked every few thousand steps, interrupts
// a query once the bound is reached (the query then fails with
// SQLITE_INTERRUPT, and reason() says why).
class BoundWatch {
 public:
  BoundWatch() = default;
  BoundWatch(const BoundWatch&) = delete;
  BoundWatch& operator=(const BoundWatch&) = delete;
  ~BoundWatch();

  // Watches `db` (which must outlive the watch, or be released first) with
  // `bound`, copied.
  void watch(sqlite3* db, const QueryBound& bound);
  // Takes the handler off the connection.
  void release();
  // Why a query was interrupted: the bound's reason, or empty when the
  // bound was not reached.
  std::string reason() const { return bound_.stop_reason(); }

 private:
  sqlite3* db_ = nullptr;
  QueryBound bound_;
};

}  // namespace airtally::store
