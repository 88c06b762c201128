// The bound on the archive's queries: a query that would never end stops
// once the deadline passes or the flag is set, with the reason.
#include "store/query_bound.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

namespace airtally::store {
namespace {

using Clock = std::chrono::steady_clock;

// Steps a query that never ends on its own, under `bound`; the result code
// and the watch's reason.
std::pair<int, std::string> run_endless(const QueryBound& bound) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  BoundWatch watch;
  watch.watch(db, bound);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(
      sqlite3_prepare_v2(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n", -1,
                         &s, nullptr),
      SQLITE_OK);
  const int code = sqlite3_step(s);
  sqlite3_finalize(s);
  std::string reason = watch.reason();
  watch.release();
  sqlite3_close(db);
  return {code, reason};
}

TEST(QueryBound, AnEndlessQueryStopsAtTheDeadlineOrWhenCancelled) {
  std::atomic<bool> cancelled{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancelled = true;
  });
  const Clock::time_point start = Clock::now();
  const auto [code, reason] = run_endless({Clock::time_point::max(), &cancelled});
  canceller.join();
  EXPECT_EQ(code, SQLITE_INTERRUPT);
  EXPECT_EQ(reason, "the request was cancelled");

  const auto [late_code, late_reason] = run_endless({Clock::now() + std::chrono::milliseconds(50), nullptr});
  EXPECT_EQ(late_code, SQLITE_INTERRUPT);
  EXPECT_EQ(late_reason, "the request's time ran out");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(QueryBound, NoBoundStopsNothing) {
  const QueryBound none;
  EXPECT_EQ(none.stop_reason(), "");
  std::atomic<bool> unset{false};
  EXPECT_EQ(QueryBound({Clock::now() + std::chrono::hours(1), &unset}).stop_reason(), "");
}

}  // namespace
}  // namespace airtally::store
