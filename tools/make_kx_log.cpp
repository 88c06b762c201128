// make_kx_log: writes a synthetic KX log of complete records, one per
// interval, with a day's rhythm in its counters. Deterministic: the same
// arguments always give the same bytes.
//
//   make_kx_log OUTPUT RECORDS [START_TIME [INTERVAL_SECONDS]]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A small fixed generator, so that the bytes do not depend on the library.
struct Random {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
  }
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }
};

void put_u16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// Activity in per cent of the peak at a UTC hour: quiet at night, busiest
// in the afternoon.
std::uint32_t load_at(std::uint32_t hour) {
  static const std::uint32_t profile[24] = {10, 6,  5,  5,  6,  10, 25, 45,
                                            70, 85, 90, 95, 95, 100, 100, 95,
                                            90, 85, 75, 65, 50, 35, 25, 15};
  return profile[hour % 24];
}

void put_record(std::vector<unsigned char>& out, std::uint32_t time,
                Random& random) {
  const std::uint32_t load = load_at(time / 3600 % 24);
  const std::uint32_t start = random.below(load / 5 + 2);
  const std::uint32_t fill = random.below(load / 10 + 2);
  const std::uint32_t end = start > 0 ? start - random.below(2) : 0;
  const std::uint32_t requested = load * (2000 + random.below(30000));
  const std::uint32_t overwritten = random.below(8) == 0 ? random.below(requested / 50 + 1) : 0;
  const std::uint32_t too_old = random.below(6) == 0 ? random.below(requested / 40 + 1) : 0;
  const std::uint32_t pfh = random.below(20) == 0 ? random.below(4096) : 0;
  const std::uint32_t fopen = random.below(15) == 0 ? random.below(8192) : 0;
  const std::uint32_t ended = random.below(4) == 0 ? random.below(requested / 30 + 1) : 0;
  const std::uint32_t lost = random.below(10) == 0 ? random.below(512) : 0;
  const std::uint32_t accounted = overwritten + too_old + pfh + fopen + ended + lost;
  const std::uint32_t transmitted = requested > accounted ? requested - accounted : 0;
  const std::uint32_t dir_requests = random.below(load / 8 + 2);

  put_u16(out, 68);
  put_u32(out, time);
  for (std::uint32_t v : {fill, start, end, random.below(3), random.below(2),
                          random.below(2), requested, overwritten, too_old, pfh,
                          fopen, ended, transmitted, 0u, dir_requests,
                          dir_requests * (300 + random.below(1200))})
    put_u32(out, v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fputs("usage: make_kx_log OUTPUT RECORDS [START_TIME [INTERVAL_SECONDS]]\n", stderr);
    return 1;
  }
  const unsigned long long records = std::strtoull(argv[2], nullptr, 10);
  std::uint32_t time = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))
                                : 705801600u;  // 14 May 1992, 00:00 UTC
  const std::uint32_t interval = argc > 4 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 60u;

  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Random random;
  std::vector<unsigned char> block;
  bool ok = true;
  for (unsigned long long i = 0; i < records && ok; ++i, time += interval) {
    put_record(block, time, random);
    if (block.size() >= 1 << 16 || i + 1 == records) {
      ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
      block.clear();
    }
  }
  if (std::fclose(file) != 0 || !ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
