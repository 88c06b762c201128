// Page names made from log names: inside the site's folder whatever the
// name holds, and never two alike.
#include "render/page_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace airtally {
namespace {

TEST(PageNames, SlugsKeepToTheBaseNameInPlainCharacters) {
  // Only what follows the last slash counts: "<script>alert(1)</script>.kx" leaves "script>.kx",
  // then "script>", then "script-", and the trim drops the "-". In "a..b...kx" the ending goes
  // first, the doubled dots shrink to one and the last is trimmed.
  const std::pair<std::string, std::string> cases[] = {
      {"day.kx", "day"},
      {"logs/1992-05-14.kx", "1992-05-14"},
      {"../x.kx", "x"},
      {"/var/log/kx/Day.KX", "day"},
      {"C:\\logs\\May 14.kx", "may-14"},
      {"<script>alert(1)</script>.kx", "script"},
      {"a&b\"'.kx", "a-b"},
      {"..", "log"},
      {"../..", "log"},
      {".hidden.kx", "hidden"},
      {"a..b...kx", "a.b"},
      {"logs/", "log"},
      {"", "log"},
      {"-", "standard-input"},
      {"caf\xC3\xA9.kx", "caf"},
      {"\x1b[31mred.kx", "31mred"},
      {std::string(100, 'z') + ".kx", std::string(48, 'z')},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(log_slug(name), slug) << name;
}

TEST(PageNames, EveryLogGetsItsOwnNameIgnoringCase) {
  PageNames names;
  // The slug of "x-2.kx" is "x-2", but "b/x.kx" already holds "log-x-2", so it becomes
  // "log-x-2-2". The second "a/x.kx" gets a new page as well: names are counted per call, not per
  // path.
  const std::vector<std::string> logs = {"a/x.kx", "b/x.kx", "X.KX", "x-2.kx", "x.kx", "/abs/x.kx", "a/x.kx"};
  std::vector<std::string> pages;
  pages.reserve(logs.size());
  for (const std::string& log : logs) pages.push_back(names.log_page(log));
  EXPECT_EQ(pages,
            (std::vector<std::string>{"log-x", "log-x-2", "log-x-3", "log-x-2-2", "log-x-4", "log-x-5", "log-x-6"}));
  EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), pages.size());
}

}  // namespace
}  // namespace airtally
