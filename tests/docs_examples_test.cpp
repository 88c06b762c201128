// The README's and the guides' examples, run as a reader would run them and
// held to the output the pages show, so that no page drifts from the
// programs. Each page runs in a scratch folder of its own holding the
// sample log, with the built programs first on the PATH.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "doc_examples.h"
#include "temp_dir.h"

namespace airtally::testing {
namespace {

namespace fs = std::filesystem;

// What a command printed (standard output and error as a terminal shows them) and its status.
struct ShellRun {
  int status = -1;
  std::string printed;
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs one command line in `folder` as bash runs it, with the zone and the
// locale pinned and no default zone of kxtool's.
ShellRun run_in(const std::string& folder, const std::string& command) {
  const std::string path = std::string(PROGRAM_DIRS) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  const std::string line = "cd " + quoted(folder) +
                           " && env -u KXTOOL_TZ TZ=UTC LC_ALL=C COLUMNS=100 PATH=" + quoted(path) + " bash -c " +
                           quoted(command) + " 2>&1";
  ShellRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk{};
  for (std::size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) run.printed.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The README and every guide in docs/.
std::vector<std::string> pages() {
  std::vector<std::string> found{"README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "docs")) {
    if (entry.path().extension() == ".md") found.push_back("docs/" + entry.path().filename().string());
  }
  std::sort(found.begin() + 1, found.end());
  return found;
}

TEST(DocExamples, ConsoleBlocksGiveTheirCommandsAndTheLinesUnderThem) {
  const std::string page =
      "Text\n"
      "```console\n"
      "$ kxtool check a.kx\n"
      "a.kx: clean\n"
      "\n"
      "$ cp a.kx b.kx\n"
      "```\n"
      "```sh\n"
      "$ kxtool serve kx.db\n"
      "```\n"
      "```\n"
      "$ not run either\n"
      "```\n"
      "```console\n"
      "$ echo two\n"
      "two\n"
      "```\n";
  const auto examples = doc_examples(page);
  ASSERT_EQ(examples.size(), 3U);
  EXPECT_EQ(examples[0].line, 3);
  EXPECT_EQ(examples[0].command, "kxtool check a.kx");
  EXPECT_EQ(examples[0].shown, (std::vector<std::string>{"a.kx: clean", ""}));
  EXPECT_EQ(examples[1].command, "cp a.kx b.kx");
  EXPECT_TRUE(examples[1].shown.empty());
  EXPECT_EQ(examples[2].line, 15);
  EXPECT_EQ(examples[2].shown, (std::vector<std::string>{"two"}));
}

TEST(DocExamples, AnEllipsisStandsForAnyLinesAndNothingElseIsLoose) {
  struct Case {
    std::vector<std::string> shown;
    std::vector<std::string> printed;
    bool matches;
  };
  const std::vector<Case> cases{
      {{"a", "b"}, {"a", "b"}, true},
      {{"a", "b"}, {"a", "c"}, false},
      {{"a"}, {"a", "b"}, false},   // a line printed that the page leaves out
      {{"a", "b"}, {"a"}, false},   // a line shown that is not printed
      {{"a", "..."}, {"a"}, true},  // an ellipsis may stand for no line
      {{"a", "..."}, {"a", "x", "y"}, true},
      {{"...", "z"}, {"x", "y", "z"}, true},
      {{"...", "z"}, {"x", "y", "z", "w"}, false},
      {{"a", "...", "c", "...", "e"}, {"a", "b", "c", "d", "e"}, true},
      {{"a", "...", "c", "...", "e"}, {"a", "b", "d", "e"}, false},
      {{"a", "...", "b"}, {"a", "b", "x", "b"}, true},  // the ellipsis reaches the last b
      {{"a b"}, {"a  b"}, false},                       // spaces count
      {{}, {}, true},
      {{}, {""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_matches(c.shown, c.printed), c.matches) << joined(c.shown) << "against\n" << joined(c.printed);
  }
}

class PageExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(PageExamples, PrintWhatThePageShows) {
  const std::string name = GetParam();
  const auto examples = doc_examples(read_file((fs::path(SOURCE_DIR) / name).string()));
  // A guide may show no command that runs here; the README always does.
  if (name == "README.md") {
    ASSERT_FALSE(examples.empty()) << name << " shows no example that is run";
  }
  if (examples.empty()) return;
  TempDir scratch;
  const std::string folder = scratch.file("");
  fs::create_directories(scratch.file("samples"));
  fs::copy_file(fs::path(SOURCE_DIR) / "samples" / "day.kx", scratch.file("samples/day.kx"));
  fs::create_directory_symlink(fs::path(SOURCE_DIR) / "contrib", scratch.file("contrib"));
  const bool required =
      std::getenv("KX_REQUIRE_CONSUMERS") != nullptr && std::string(std::getenv("KX_REQUIRE_CONSUMERS")) == "1";
  for (const DocExample& example : examples) {
    const ShellRun run = run_in(folder, example.command);
    if (run.status == 127 && run.printed.find("command not found") != std::string::npos) {
      if (required) ADD_FAILURE() << name << ":" << example.line << ": " << run.printed;
      GTEST_SKIP() << name << ":" << example.line << ": " << run.printed;
    }
    EXPECT_TRUE(output_matches(example.shown, text_lines(run.printed)))
        << name << ":" << example.line << ": $ " << example.command << "\nshown:\n"
        << joined(example.shown) << "printed:\n"
        << run.printed;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageExamples, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<std::string>& page) {
                           std::string id;
                           for (char c : page.param) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return id;
                         });

}  // namespace
}  // namespace airtally::testing
