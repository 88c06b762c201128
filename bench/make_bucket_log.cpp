// make_bucket_log: writes a KX log whose records fall at random into a set
// of minute buckets, the set either crowding into a few slots of an unkeyed
// Fibonacci-hashed table or drawn at random: the logs that hold `kxtool
// plot` (and report's charts) to the same time whatever the times.
//
//   make_bucket_log colliding|random OUTPUT RECORDS [BUCKETS]
//
// BUCKETS (default 8192, at most 9000 so that an automatic width stays at
// a minute) is the number of distinct minutes. Deterministic.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "log_gen/bucket_times.h"
#include "log_gen/log_builder.h"
#include "log_gen/random.h"
#include "log_gen/synthetic_log.h"

namespace log_gen = airtally::log_gen;

namespace {

constexpr int exit_ok = 0, exit_failed = 1, exit_usage = 2;

bool whole(const char* text, unsigned long long max, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0' && value >= 1 && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long records = 0, buckets = 8192;
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if (argc < 4 || argc > 5 || (kind != "colliding" && kind != "random") || !whole(argv[3], 1ULL << 32, records) ||
      (argc == 5 && !whole(argv[4], 9000, buckets))) {
    std::fputs("usage: make_bucket_log colliding|random OUTPUT RECORDS [BUCKETS]\n", stderr);
    return exit_usage;
  }
  const std::vector<airtally::LogTime> times =
      kind == "colliding" ? log_gen::fibonacci_colliding_minutes(buckets) : log_gen::random_minutes(buckets, 1);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return exit_failed;
  }
  log_gen::SyntheticLog counters;
  log_gen::Random pick(2);
  log_gen::Bytes block;
  bool ok = true;
  for (unsigned long long done = 0; ok && done < records;) {
    block.clear();
    for (int i = 0; i < 4096 && done < records; ++i, ++done)
      log_gen::append_record(block, times[pick.below(static_cast<std::uint32_t>(times.size()))],
                             counters.next().counters);
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  }
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::perror(argv[2]);
  return ok ? exit_ok : exit_failed;
}
