// ISO times against their plain twin, gmtime and snprintf, on walks
// across days and over the top of the clock's range.
#include "text/iso_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace airtally {
namespace {

std::string plain_iso(LogTime time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

TEST(IsoTime, MatchesGmtimeOnWalksAcrossDaysAndTheTopOfTheRange) {
  std::vector<LogTime> times = {705837959, 0, 4294967295u, 4294967238u, 3542, 4294944000u, 4294943999u,
                                951782400, 951868799, 951868800, 2085892095u, 2085892096u};
  std::mt19937 rng(11);
  LogTime t = 705837959;
  for (int i = 0; i < 100000; ++i) {
    switch (rng() % 6) {
      case 0: t = rng(); break;
      case 1: t -= rng() % 100000; break;
      case 2: t = 4294944000u + rng() % 46592 - 23296; break;
      default: t += rng() % 1000; break;
    }
    times.push_back(t);
  }
  IsoTimeWriter writer;
  for (LogTime time : times) {
    char text[iso_time_size];
    ASSERT_EQ(std::string(text, writer.put(text, time)), plain_iso(time)) << time;
    ASSERT_EQ(iso_text(time), plain_iso(time)) << time;
  }
}

}  // namespace
}  // namespace airtally
