// The chart's buckets: records per second into TimeBuckets for minutes in
// order, minutes at random, and minutes that would crowd an unkeyed
// Fibonacci-hashed table into a few slots. The last two should be alike.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "analysis/time_buckets.h"
#include "log_gen/bucket_times.h"
#include "log_gen/random.h"

namespace airtally {
namespace {

enum class Times { in_order, random, colliding };

constexpr std::size_t records = 100000;
constexpr std::size_t distinct = 8192;  // under TimeBuckets::capacity: the width stays a minute

// The records' times: in order a minute apart, or each one of `distinct`
// minutes picked at random.
std::vector<LogTime> record_times(Times times) {
  std::vector<LogTime> out;
  if (times == Times::in_order) {
    for (std::size_t i = 0; i < records; ++i) out.push_back(705801600 + 60 * static_cast<LogTime>(i));
    return out;
  }
  const std::vector<LogTime> minutes =
      times == Times::random ? log_gen::random_minutes(distinct, 1) : log_gen::fibonacci_colliding_minutes(distinct);
  log_gen::Random pick(2);
  for (std::size_t i = 0; i < records; ++i) out.push_back(minutes[pick.below(static_cast<std::uint32_t>(distinct))]);
  return out;
}

void BM_TimeBucketsAdd(benchmark::State& state, Times times) {
  const std::vector<LogTime> at = record_times(times);
  RecordBuffer body{};
  body[0] = 7;
  std::uint64_t probe_steps = 0, buckets = 0;
  for (auto _ : state) {
    const auto table = std::make_unique<TimeBuckets>(0);
    for (LogTime time : at) table->add(time, body, LogGeneration::current);
    benchmark::DoNotOptimize(table->records());
    state.PauseTiming();
    probe_steps = table->probe_steps();
    buckets = table->sorted().size();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
  // How far past their hash's slots the buckets lie, per bucket.
  state.counters["probe_steps_per_bucket"] = static_cast<double>(probe_steps) / static_cast<double>(buckets);
}
BENCHMARK_CAPTURE(BM_TimeBucketsAdd, in_order_minutes, Times::in_order);
BENCHMARK_CAPTURE(BM_TimeBucketsAdd, random_minutes, Times::random);
BENCHMARK_CAPTURE(BM_TimeBucketsAdd, colliding_minutes, Times::colliding);

}  // namespace
}  // namespace airtally
