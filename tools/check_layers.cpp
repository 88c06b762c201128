// Holds the source tree to its layers: each folder of src/ includes only
// itself and the folders below it, the two programs never include each
// other's folder, and no two units (a header with its source file) include
// each other, directly or round a longer loop.
//
//   check_layers SRC_DIR    prints each fault and exits 1, or exits 0
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders of src/ and the folders each may include, lowest first.
const std::map<std::string, std::set<std::string>> allowed = {
    {"log", {"log"}},
    {"text", {"log", "text"}},
    {"analysis", {"log", "text", "analysis"}},
    {"render", {"log", "text", "analysis", "render"}},
    {"store", {"log", "text", "analysis", "store"}},
    {"airtally", {"log", "text", "analysis", "render", "airtally"}},
    {"serve", {"log", "text", "analysis", "render", "store", "serve"}},
    {"kxtool", {"log", "text", "analysis", "render", "store", "serve", "kxtool"}},
};

// A unit: "render/report_site" for report_site.h and report_site.cpp.
std::string unit_of(const std::string& path) {
  std::string unit = fs::path(path).replace_extension().generic_string();
  return unit;
}

// The project headers that `file` includes, as written ("log/counters.h").
std::vector<std::string> includes_of(const fs::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file);
  const std::string mark = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(mark, 0) != 0) continue;
    const std::size_t end = line.find('"', mark.size());
    if (end != std::string::npos) found.push_back(line.substr(mark.size(), end - mark.size()));
  }
  return found;
}

// Finds a loop through `unit` in the graph by depth-first search; prints it.
bool find_loop(const std::map<std::string, std::set<std::string>>& graph, const std::string& unit,
               std::map<std::string, int>& state, std::vector<std::string>& path) {
  state[unit] = 1;  // on the path
  path.push_back(unit);
  if (const auto edges = graph.find(unit); edges != graph.end())
    for (const std::string& next : edges->second) {
      if (state[next] == 1) {
        std::cerr << "check_layers: units include each other:";
        for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) std::cerr << ' ' << *at;
        std::cerr << ' ' << next << '\n';
        return true;
      }
      if (state[next] == 0 && find_loop(graph, next, state, path)) return true;
    }
  path.pop_back();
  state[unit] = 2;  // done, on no loop
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_layers SRC_DIR\n";
    return 2;
  }
  const fs::path src = argv[1];
  bool clean = true;
  std::map<std::string, std::set<std::string>> graph;  // unit to the units it includes
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const std::string folder = relative.substr(0, relative.find('/'));
    const auto rule = allowed.find(folder);
    if (rule == allowed.end()) {
      std::cerr << "check_layers: " << relative << ": a folder with no place among the layers\n";
      clean = false;
      continue;
    }
    const bool test = relative.ends_with("_test.cpp");
    for (const std::string& header : includes_of(entry.path())) {
      const std::size_t slash = header.find('/');
      if (slash == std::string::npos) continue;  // a test helper beside the tests
      const std::string to = header.substr(0, slash);
      if (!fs::exists(src / header)) continue;
      if (rule->second.count(to) == 0) {
        std::cerr << "check_layers: " << relative << " includes " << header << ": " << folder << " may not use " << to
                  << '\n';
        clean = false;
      }
      if (!test && unit_of(header) != unit_of(relative)) graph[unit_of(relative)].insert(unit_of(header));
    }
  }
  std::map<std::string, int> state;
  for (const auto& [unit, edges] : graph) {
    std::vector<std::string> path;
    if (state[unit] == 0 && find_loop(graph, unit, state, path)) clean = false;
  }
  return clean ? 0 : 1;
}
