// The examples of a documentation page: its `console` blocks, each command
// line (`$ ...`) with the output shown under it, and the rule by which a
// run's output is held to what the page shows.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace airtally::testing {

// One command of a page and what the page shows it printing.
struct DocExample {
  int line = 0;  // the command's line in the page, from 1
  std::string command;
  std::vector<std::string> shown;
};

// The text's lines, without their line ends.
inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every command of the page's fenced blocks marked `console`, in page order.
// Other blocks (`sh`, plain ones) are shown, not run.
inline std::vector<DocExample> doc_examples(const std::string& page) {
  std::vector<DocExample> examples;
  bool in_fence = false;
  bool in_console = false;
  int number = 0;
  for (const std::string& line : text_lines(page)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      in_console = !in_fence && line == "```console";
      in_fence = !in_fence;
      continue;
    }
    if (!in_console) continue;
    if (line.rfind("$ ", 0) == 0) {
      examples.push_back({number, line.substr(2), {}});
    } else if (!examples.empty()) {
      examples.back().shown.push_back(line);
    }
  }
  return examples;
}

// Whether the lines printed are the lines shown, where a line `...` shown
// stands for any number of lines printed (none included).
inline bool output_matches(const std::vector<std::string>& shown, const std::vector<std::string>& printed,
                           std::size_t s = 0, std::size_t p = 0) {
  if (s == shown.size()) return p == printed.size();
  if (shown[s] == "...") {
    for (std::size_t next = p; next <= printed.size(); ++next) {
      if (output_matches(shown, printed, s + 1, next)) return true;
    }
    return false;
  }
  return p < printed.size() && shown[s] == printed[p] && output_matches(shown, printed, s + 1, p + 1);
}

}  // namespace airtally::testing
