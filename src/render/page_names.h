// The names of report's pages for logs, made from the logs' names: a
// slug of the base name, so that a page never lies outside the site's
// folder whatever the name holds (../, an absolute path, markup), and a
// number after it when another log of the site took it already.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace airtally {

// The slug of a log's name: its base name (after the last / or \) less a
// ".kx" ending, with ASCII letters lower-cased, letters, digits, "_" and
// inner dots kept, every other run of bytes one "-", and at most 48
// characters; "log" when nothing is left, "standard-input" for "-".
std::string log_slug(std::string_view name);

// Hands out the site's log page names ("log-SLUG", then "log-SLUG-2", ...),
// each once, without the ".html" ending. Slugs are lower case, so that no
// two names are one on a file system that ignores case.
class PageNames {
 public:
  std::string log_page(std::string_view name);

 private:
  std::unordered_set<std::string> taken_;
};

}  // namespace airtally
