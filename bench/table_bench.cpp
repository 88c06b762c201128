// The line formatter: table rows per second for each counter group.
#include <benchmark/benchmark.h>

#include "airtally/activity_table.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

// Counts the bytes it is given and keeps none.
class CountingSink final : public TextSink {
 public:
  bool write(std::string_view text) override {
    bytes += text.size();
    return true;
  }
  std::size_t bytes = 0;
};

void BM_PrintActivityRow(benchmark::State& state, std::optional<CounterGroup> mode, LogGeneration generation) {
  constexpr std::size_t rows = 4096;
  std::vector<CounterBlock> blocks;
  log_gen::SyntheticLog log;
  // Made before the timed loop, so that only the formatting is measured.
  for (std::size_t i = 0; i < rows; ++i) blocks.push_back(log.next().counters);
  CountingSink sink;
  TextBuffer out(sink);
  TimeBase time_base;
  ActivityTable table{&out, &time_base, mode, generation};
  LogTime time = 705801600;
  for (auto _ : state) {
    // The time runs on from one pass to the next, a minute a row, so a pass does not repeat the
    // times of the one before; the first row is at 705801660.
    for (const CounterBlock& block : blocks) print_activity_row(table, time += 60, block);
  }
  // Pushes out text still held in the buffer, which the sink has not counted yet.
  out.flush();
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
  // The sink has added up the bytes of all passes, so this total is not multiplied by the
  // iterations as the rows are.
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
}
BENCHMARK_CAPTURE(BM_PrintActivityRow, bytes, CounterGroup::bytes, LogGeneration::current);
BENCHMARK_CAPTURE(BM_PrintActivityRow, bytes_early, CounterGroup::bytes, LogGeneration::early);
BENCHMARK_CAPTURE(BM_PrintActivityRow, commands, CounterGroup::commands, LogGeneration::current);
BENCHMARK_CAPTURE(BM_PrintActivityRow, directories, CounterGroup::directories, LogGeneration::current);

}  // namespace
}  // namespace airtally
