// The reader: records per second from a log in memory.
#include <benchmark/benchmark.h>

#include "log/log_record.h"
#include "log_gen/synthetic_log.h"

namespace airtally {
namespace {

void BM_ReadRecord(benchmark::State& state) {
  const log_gen::Bytes log = log_gen::synthetic_log(100000);
  for (auto _ : state) {
    // Reading uses up the source and the stream, so each pass makes both anew; the log itself is
    // built once, outside the timed loop.
    MemorySource source(log);
    LogStream stream(source);
    LogTime time = 0;
    RecordBuffer buffer{};
    std::uint32_t sum = 0;
    while (!stream.at_end()) {
      if (read_record(stream, time, buffer) == ReadOutcome::complete)
        sum += decode_counter_block(buffer)[Counter::bytes_requested];
    }
    // Gives the sum a use, so that the compiler can't drop the decoding as dead code.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_ReadRecord);

}  // namespace
}  // namespace airtally
