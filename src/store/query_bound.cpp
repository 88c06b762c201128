#include "store/query_bound.h"

#include <sqlite3.h>

namespace airtally::store {
namespace {

// The virtual machine's steps between two looks at the bound: a look is a
// clock read, and a thousand steps take some microseconds.
constexpr int steps_between_looks = 1000;

// SQLite's progress handler: not 0 stops the query.
int past_bound(void* bound) {
  return static_cast<const QueryBound*>(bound)->stop_reason().empty() ? 0 : 1;
}

}  // namespace

std::string QueryBound::stop_reason() const {
  if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return "the request was cancelled";
  if (deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline)
    return "the request's time ran out";
  return {};
}

BoundWatch::~BoundWatch() {
  release();
}

void BoundWatch::watch(sqlite3* db, const QueryBound& bound) {
  release();
  bound_ = bound;
  // A bound that bounds nothing (a command's own sum) costs no look.
  if (bound.cancelled == nullptr && bound.deadline == std::chrono::steady_clock::time_point::max()) return;
  db_ = db;
  sqlite3_progress_handler(db_, steps_between_looks, past_bound, &bound_);
}

void BoundWatch::release() {
  if (db_ != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  db_ = nullptr;
}

}  // namespace airtally::store
