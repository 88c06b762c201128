/*
 * Keeps a per-thread pointer to the current bound, which nested scopes set and restore; each limit
 * must outlive its scope.
 */
#include "serve/work_limit.h"

namespace airtally::serve {
namespace {

thread_local const WorkLimit* this_thread_limit = nullptr;

}  // namespace

const WorkLimit* current_work_limit() {
  return this_thread_limit;
}

WorkLimitScope::WorkLimitScope(const WorkLimit& limit) : before_(this_thread_limit) {
  this_thread_limit = &limit;
}

WorkLimitScope::~WorkLimitScope() {
  this_thread_limit = before_;
}

}  // namespace airtally::serve
