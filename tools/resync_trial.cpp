// Measures the resync walk on random damage over long synthetic logs:
//
//   resync_trial [--erased-runs] [TRIALS [RECORDS [DAMAGES [FIRST]]]]   (default 60 100000 300 1)
//
// Trial t (from 0) uses seed FIRST + t. Each trial damages a log of RECORDS records at DAMAGES places (every kind
// of log_gen/damage.h, drawn evenly; short erased runs inside a record's body among them with --erased-runs) and
// walks it; prints the intact records, those given back at their offsets, and the rows given where no intact
// record lies (and how many of those lie where a cut of a whole number of slots left no trace, or an erased run lay
// exactly over one counter), and the rows given with a counter of 0xFF000000 or more, in all; status 1 when any
// other row is given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log_gen/damage.h"

int main(int argc, char** argv) {
  using namespace airtally::log_gen;
  const bool erased_runs = argc > 1 && std::strcmp(argv[1], "--erased-runs") == 0;
  const int first_number = erased_runs ? 2 : 1;
  const auto arg = [&](int i, unsigned long fallback) {
    return argc > first_number + i ? std::strtoul(argv[first_number + i], nullptr, 10) : fallback;
  };
  const unsigned long trials = arg(0, 60), records = arg(1, 100000), damages = arg(2, 300), first = arg(3, 1);
  const DamageMix mix = erased_runs ? DamageMix::with_erased_runs : DamageMix::usual;
  Recovery total;
  std::size_t worst_missing = 0;
  for (unsigned long t = 0; t < trials; ++t) {
    const Recovery r = measure_recovery(damaged_log(records, damages, first + t, mix));
    total.intact += r.intact;
    total.recovered += r.recovered;
    total.false_rows += r.false_rows;
    total.seamless_rows += r.seamless_rows;
    total.erased_rows += r.erased_rows;
    total.counter_erasure_rows += r.counter_erasure_rows;
    if (r.intact - r.recovered > worst_missing) worst_missing = r.intact - r.recovered;
  }
  std::printf("%lu trials of %lu records, %lu damages each%s, seeds %lu to %lu\n", trials, records, damages,
              erased_runs ? " (erased runs among them)" : "", first, first + trials - 1);
  std::printf(
      "intact %zu, given back %zu (%.4f%%), missing %zu (at most %zu in one trial), other rows %zu (%zu of them at "
      "seamless cuts, %zu where one counter's bytes were erased), rows with a counter of 0xFF000000 or more %zu\n",
      total.intact, total.recovered, 100.0 * static_cast<double>(total.recovered) / static_cast<double>(total.intact),
      total.intact - total.recovered, worst_missing, total.false_rows, total.seamless_rows, total.counter_erasure_rows,
      total.erased_rows);
  return total.false_rows == total.seamless_rows + total.counter_erasure_rows ? 0 : 1;
}
