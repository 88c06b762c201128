// make_fuzz_seeds: writes the fuzzers' seed logs (fuzz/corpus) into a
// folder. Each is a few records, built byte by byte here so that anyone can
// see what they hold.
//
//   make_fuzz_seeds OUTPUT_DIR
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "log_gen/log_builder.h"

namespace {

using airtally::LogTime;
using airtally::record_size;
using airtally::log_gen::Bytes;
using airtally::log_gen::counting_body;
using airtally::log_gen::LogBuilder;

constexpr LogTime current = 705837600;  // 14 May 1992, 10:00 UTC
constexpr LogTime early = 699000000;    // 25 February 1992

// A record as long as its length field says: length - 4 body bytes (none
// below 4), counting up from 1.
Bytes whole(std::uint16_t length, LogTime time) {
  return LogBuilder{}.raw_record(length, time, counting_body(length >= 4 ? length - 4u : 0u)).bytes;
}

struct Seed {
  const char* name;
  Bytes bytes;
};

std::vector<Seed> seeds() {
  std::vector<Seed> all;
  // Each seed starts with the fuzzer's switch byte: 0 keeps the log's times
  // as they are, 1 moves them near the edges of the clock's range.
  auto add = [&all](const char* name, std::uint8_t edges, const LogBuilder& log) {
    all.push_back({name, LogBuilder{}.raw({edges}).raw(log.bytes).bytes});
  };
  add("two-complete.kx", 0,
      LogBuilder{}.raw(whole(record_size, current)).raw_record(record_size, current + 60, counting_body(64, 9)));
  add("length-4-then-complete.kx", 0, LogBuilder{}.raw(whole(4, early)).raw(whole(record_size, current)));
  add("length-28.kx", 0,
      LogBuilder{}.raw(whole(record_size, current)).raw_record(28, current + 60, counting_body(24, 7)));
  add("length-0.kx", 0, LogBuilder{}.raw_record(0, current).raw(whole(record_size, current)));
  add("length-3-cut.kx", 0, LogBuilder{}.raw_record(3, current, counting_body(100)));
  add("length-100.kx", 0, LogBuilder{}.raw(whole(100, current)).raw(whole(record_size, current + 60)));
  add("cut-time.kx", 0, LogBuilder{}.raw(whole(record_size, current)).raw_record(record_size, current).cut(1));
  add("cut-body.kx", 0,
      LogBuilder{}.raw(whole(record_size, current)).raw_record(record_size, current, counting_body(30)));
  add("early-then-late.kx", 0, LogBuilder{}.raw(whole(record_size, early)).raw(whole(record_size, 4294967295u)));
  add("five-bytes.kx", 0, LogBuilder{}.raw({0x44, 0x00, 0x01, 0x02, 0x03}));
  // The clock wrapping past the top of its range, and back.
  add("wrap-past-top.kx", 0,
      LogBuilder{}
          .raw(whole(record_size, 4294967238u))
          .raw(whole(record_size, 3542))
          .raw(whole(record_size, 4294944000u)));
  // Two records a day apart to the second: near, so both are given.
  add("day-apart.kx", 0, LogBuilder{}.raw(whole(record_size, current)).raw(whole(record_size, current + 86400)));
  // Erased bytes inside the middle record's body, its length and time whole.
  Bytes erased = counting_body(64);
  std::fill(erased.begin() + 10, erased.begin() + 21, 0xFF);
  add("erased-run.kx", 0,
      LogBuilder{}
          .raw(whole(record_size, current))
          .raw_record(record_size, current + 60, erased)
          .raw(whole(record_size, current + 120)));
  // A record whose length field is whole and whose time is wild, junk
  // after it, then two records: that length field confirms the end of the
  // record before it, which is given.
  add("wild-time-then-junk.kx", 0,
      LogBuilder{}
          .raw(whole(record_size, current))
          .raw(whole(record_size, current + 60))
          .raw_record(record_size, 4000000000u, counting_body(64, 7))
          .raw(counting_body(30, 200))
          .raw(whole(record_size, current + 180))
          .raw(whole(record_size, current + 240)));
  add("near-edges.kx", 1,
      LogBuilder{}
          .raw(whole(record_size, current))
          .raw_record(record_size, current + 600, counting_body(64, 3))
          .raw(whole(record_size, current - 86400)));
  return all;
}

bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_seeds OUTPUT_DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  for (const Seed& seed : seeds()) {
    if (!write_file(folder / seed.name, seed.bytes)) {
      std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", (folder / seed.name).string().c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
