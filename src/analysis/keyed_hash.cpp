#include "analysis/keyed_hash.h"

#include <chrono>
#include <random>

namespace airtally {
namespace {

HashKey drawn_key() {
  try {
    std::random_device device;
    auto half = [&device] { return std::uint64_t{device()} << 32 | device(); };
    const std::uint64_t k0 = half();
    return {k0, half()};
  } catch (...) {
    // No random source: the clock's ticks and where the program's stack
    // lies, which a log cannot know either.
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    int local = 0;
    const HashKey seed{reinterpret_cast<std::uintptr_t>(&local), now};
    return {keyed_hash(ticks, seed), keyed_hash(now ^ ticks, seed)};
  }
}

}  // namespace

HashKey run_hash_key() {
  static const HashKey key = drawn_key();
  return key;
}

}  // namespace airtally
