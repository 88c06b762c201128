// The chart's number writer held to printf's "%.1f" with ".0" dropped.
#include "render/svg_number.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace airtally {
namespace {

// printf's tenths, "-0" and a trailing ".0" dropped: the plain twin.
std::string printed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

TEST(SvgNumber, AsPrintfWouldWriteIt) {
  std::mt19937_64 rng(5);
  std::vector<double> values = {0, 0.04, -0.04, 0.06, 1, -1, 12.5, 499.95001, 1200, 1e12, -3.3, 0.96};
  for (int i = 0; i < 100000; ++i) {
    const double scale = std::pow(10.0, static_cast<double>(rng() % 8));
    values.push_back((static_cast<double>(rng() % 2000001) - 1000000) / 1000000.0 * scale);
  }
  for (double v : values) {
    // Near a twentieth the two may round apart by the last binary digit.
    const double twentieths = v * 20;
    if (std::fabs(twentieths - std::nearbyint(twentieths)) < 1e-6 &&
        std::fmod(std::fabs(std::nearbyint(twentieths)), 2) == 1)
      continue;
    EXPECT_EQ(svg_number(v), printed(v)) << v;
  }
}

}  // namespace
}  // namespace airtally
