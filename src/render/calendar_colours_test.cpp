// The calendar's colours as the pages' style sheet gives them, light and
// dark: every bar, mark and day's outline stands out from what it sits on
// at 3:1 or more, the contrast asked of graphics, and the levels' bars
// differ in height.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/html_page.h"

namespace airtally {
namespace {

// The custom properties that are colours (#rrggbb) in the block that
// starts at `from` of `css`.
std::map<std::string, std::string> colours_in(const std::string& css, std::size_t from) {
  std::map<std::string, std::string> out;
  const std::size_t end = css.find('}', from);
  for (std::size_t at = css.find("--", from); at < end; at = css.find("--", at + 2)) {
    const std::size_t colon = css.find(':', at), hash = css.find('#', colon);
    if (hash == colon + 2 && css.find(';', colon) == hash + 7) out[css.substr(at, colon - at)] = css.substr(hash, 7);
  }
  return out;
}

// The light scheme's colours and the dark one's, the dark block's
// properties over the light ones.
struct Schemes {
  std::map<std::string, std::string> light, dark;
};

Schemes schemes(const std::string& page) {
  Schemes s;
  s.light = colours_in(page, page.find(":root {"));
  s.dark = s.light;
  const std::size_t media = page.find("@media (prefers-color-scheme: dark)");
  EXPECT_NE(media, std::string::npos);
  for (const auto& [name, colour] : colours_in(page, page.find(":root {", media))) s.dark[name] = colour;
  return s;
}

// The relative luminance of "#rrggbb", and the contrast of two colours.
double luminance(const std::string& colour) {
  double channel[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    channel[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
}

double contrast(const std::string& a, const std::string& b) {
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

TEST(CalendarColours, EveryBarMarkAndOutlineStandsOutAtThreeToOneInLightAndDark) {
  const Schemes s = schemes(page_start("t", ""));
  // What each thing is drawn in, and what it lies on or beside: the page's
  // background, a day's ground (all of a day with no byte transmitted,
  // and what lies beside every bar and under every mark), the day's
  // outline, and the rule above each month's weeks.
  const struct {
    const char* what;
    const char* colour;
    std::vector<const char*> against;
  } pairs[] = {
      {"a level's bar", "--bar", {"--bg", "--l0"}},
      {"the × and hatching of a day without records", "--missing", {"--l0", "--bg"}},
      {"the ! of a damaged log's day", "--damaged", {"--l0"}},
      {"a day's outline", "--day-line", {"--bg", "--l0"}},
      {"the rule above a month's weeks", "--fg", {"--bg", "--l0"}},
  };
  for (const auto& [mode, colours] : {std::pair{"light", s.light}, std::pair{"dark", s.dark}})
    for (const auto& p : pairs)
      for (const char* other : p.against) {
        ASSERT_EQ(colours.count(p.colour) + colours.count(other), 2u) << mode << ": " << p.colour << ", " << other;
        const double ratio = contrast(colours.at(p.colour), colours.at(other));
        EXPECT_GE(ratio, 3.0) << mode << ": " << p.what << " (" << colours.at(p.colour) << ") against " << other << " ("
                              << colours.at(other) << ")";
      }
}

// The levels differ by their bars' heights, from none to the whole cell,
// a quarter of it or more apart.
TEST(CalendarColours, EachLevelsBarIsTallerThanTheOneBelow) {
  const std::string page = page_start("t", "");
  double below = 0;
  for (int level = 0; level <= 4; ++level) {
    const std::string rule = ".l" + std::to_string(level) + " { --h: ";
    const std::size_t at = page.find(rule);
    ASSERT_NE(at, std::string::npos) << rule;
    const double height = std::stod(page.substr(at + rule.size()));
    if (level == 0) {
      EXPECT_EQ(height, 0);
    } else {
      EXPECT_GE(height - below, 25) << "level " << level;
    }
    if (level == 4) {
      EXPECT_EQ(height, 100);
    }
    below = height;
  }
}

}  // namespace
}  // namespace airtally
