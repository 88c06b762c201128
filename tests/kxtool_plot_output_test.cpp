// Where kxtool plot -o writes its chart, by what is at the path: a file
// replaced whole with its mode kept, links followed and kept, devices and
// FIFOs written in place, folders refused, "-" as standard output, and a
// failed write that leaves the old file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "kxtool_program.h"

namespace airtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;

// The chart of the sample log, as plot writes it to standard output.
const std::string& sample_chart() {
  static const std::string chart = [] {
    TempDir dir;
    const ProgramRun run = testing::run_kxtool(dir, {"plot", SAMPLE_LOG});
    EXPECT_EQ(run.status, 0);
    return run.out;
  }();
  return chart;
}

// Whether `text` is the sample's chart; a mismatch is told by sizes, not
// by two whole charts.
::testing::AssertionResult is_the_chart(const std::string& text) {
  if (text == sample_chart()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a text of " << text.size() << " bytes, not the chart of "
                                       << sample_chart().size() << ": '" << text.substr(0, 60) << "'";
}

// The permission bits of what `path` leads to.
fs::perms mode_of(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// A file holding `text` with the permission bits `mode`.
void make_file(const fs::path& path, const std::string& text, fs::perms mode) {
  testing::write_file(path.string(), text);
  fs::permissions(path, mode);
}

// A copy of the character device `major`:`minor` at `path`; false where the
// system does not let this run make devices.
bool make_device(const fs::path& path, unsigned major, unsigned minor) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

// One path case: what is there before, how the run ends and what is there
// after. The run is in `work`; `-o` is given the case's `output`.
struct OutputCase {
  const char* name;
  std::string output;
  // Makes what is at the path; false skips the case (with `skip_reason`).
  std::function<bool(const fs::path& work)> set_up;
  int status;
  std::string message;  // after "kxtool: OUTPUT: ", or empty for no message
  std::function<void(const fs::path& work, const ProgramRun& run)> check;
  std::string shell_setup = "";  // shell commands run before kxtool, in its shell
  bool fifo_reader = false;      // a reader of the FIFO `output` runs in the background
  const char* skip_reason = "";
};

const char* const old_text = "the old chart\n";

const OutputCase output_cases[] = {
    {"RegularFileOfMode600", "chart.svg",
     [](const fs::path& work) {
       make_file(work / "chart.svg", old_text, fs::perms(0600));
       return true;
     },
     0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(is_the_chart(read_file(work / "chart.svg")));
       EXPECT_EQ(mode_of(work / "chart.svg"), fs::perms(0600));
     }},
    {"NewFile", "new.svg", [](const fs::path&) { return true; }, 0, "",
     [](const fs::path& work, const ProgramRun&) { EXPECT_TRUE(is_the_chart(read_file(work / "new.svg"))); }},
    {"Link", "link.svg",
     [](const fs::path& work) {
       make_file(work / "target.svg", old_text, fs::perms(0640));
       fs::create_symlink("target.svg", work / "link.svg");
       return true;
     },
     0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(fs::is_symlink(work / "link.svg"));
       EXPECT_EQ(fs::read_symlink(work / "link.svg"), "target.svg");
       EXPECT_TRUE(is_the_chart(read_file(work / "target.svg")));
       EXPECT_EQ(mode_of(work / "target.svg"), fs::perms(0640));
     }},
    // The second link is relative to its own folder, not to the run's.
    {"ChainOfLinks", "first.svg",
     [](const fs::path& work) {
       fs::create_directory(work / "sub");
       make_file(work / "target.svg", old_text, fs::perms(0600));
       fs::create_symlink("sub/second.svg", work / "first.svg");
       fs::create_symlink("../target.svg", work / "sub" / "second.svg");
       return true;
     },
     0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(fs::is_symlink(work / "first.svg"));
       EXPECT_TRUE(fs::is_symlink(work / "sub" / "second.svg"));
       EXPECT_TRUE(is_the_chart(read_file(work / "target.svg")));
       EXPECT_EQ(mode_of(work / "target.svg"), fs::perms(0600));
     }},
    {"DanglingLink", "dangling.svg",
     [](const fs::path& work) {
       fs::create_symlink("made.svg", work / "dangling.svg");
       return true;
     },
     0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(fs::is_symlink(work / "dangling.svg"));
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "made.svg")));
       EXPECT_TRUE(is_the_chart(read_file(work / "made.svg")));
     }},
    {"FifoWithAReader", "chart.fifo",
     [](const fs::path& work) { return ::mkfifo((work / "chart.fifo").c_str(), 0644) == 0; }, 0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_EQ(fs::symlink_status(work / "chart.fifo").type(), fs::file_type::fifo);
       EXPECT_TRUE(is_the_chart(read_file(work / "read.svg"))) << "the reader got another text";
     },
     "", true, "mkfifo failed"},
    {"CopyOfDevFull", "full", [](const fs::path& work) { return make_device(work / "full", 1, 7); }, 4,
     "No space left on device",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_EQ(fs::symlink_status(work / "full").type(), fs::file_type::character);
     },
     "", false, "mknod is not permitted here"},
    {"CopyOfDevNull", "null", [](const fs::path& work) { return make_device(work / "null", 1, 3); }, 0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_EQ(fs::symlink_status(work / "null").type(), fs::file_type::character);
     },
     "", false, "mknod is not permitted here"},
    {"DevFull", "/dev/full", [](const fs::path&) { return fs::is_character_file("/dev/full"); }, 4,
     "No space left on device",
     [](const fs::path&, const ProgramRun&) { EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/full"))); },
     "", false, "no /dev/full here"},
    {"Directory", "folder",
     [](const fs::path& work) {
       fs::create_directory(work / "folder");
       testing::write_file((work / "folder" / "kept.txt").string(), std::string(old_text));
       return true;
     },
     4, "Is a directory",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(fs::is_directory(fs::symlink_status(work / "folder")));
       EXPECT_EQ(std::distance(fs::directory_iterator(work / "folder"), fs::directory_iterator()), 1);
       EXPECT_EQ(read_file(work / "folder" / "kept.txt"), old_text);
     }},
    {"StandardOutput", "-", [](const fs::path&) { return true; }, 0, "",
     [](const fs::path& work, const ProgramRun& run) {
       EXPECT_TRUE(is_the_chart(run.out));
       EXPECT_FALSE(fs::exists(fs::symlink_status(work / "-")));
     }},
    // Every name that the system takes, its longest too, with the old file there.
    {"NameOf240Bytes", std::string(236, 'c') + ".svg",
     [](const fs::path& work) {
       make_file(work / (std::string(236, 'c') + ".svg"), old_text, fs::perms(0644));
       return true;
     },
     0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(is_the_chart(read_file(work / (std::string(236, 'c') + ".svg"))));
     }},
    {"LongestName", std::string(251, 'c') + ".svg",
     [](const fs::path& work) { return ::pathconf(work.c_str(), _PC_NAME_MAX) == 255; }, 0, "",
     [](const fs::path& work, const ProgramRun&) {
       EXPECT_TRUE(is_the_chart(read_file(work / (std::string(251, 'c') + ".svg"))));
     },
     "", false, "the longest name here is not 255 bytes"},
    // The file size limit stops the scratch file after its first 512 bytes.
    {"FailedWriteKeepsTheOldFile", "chart.svg",
     [](const fs::path& work) {
       make_file(work / "chart.svg", old_text, fs::perms(0644));
       return true;
     },
     4, "File too large",
     [](const fs::path& work, const ProgramRun&) { EXPECT_EQ(read_file(work / "chart.svg"), old_text); },
     "trap '' XFSZ; ulimit -f 1;"},
};

// A case by its name in failure reports.
void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

class PlotOutputPath : public ::testing::TestWithParam<OutputCase> {};

// Runs kxtool plot on the sample log in `work` with -o `c.output`, and the
// FIFO's reader beside it; each is stopped after 20 seconds, so that a
// writer or a reader left waiting cannot hang the test.
ProgramRun run_plot(const fs::path& work, const fs::path& logs, const OutputCase& c) {
  const std::string kxtool = "timeout 20 env " + testing::kxtool_command({"plot", SAMPLE_LOG, "-o", c.output});
  const std::string out = shell_quote((logs / "out").string()), err = shell_quote((logs / "err").string());
  const std::string status = shell_quote((logs / "status").string());
  std::string command = "cd " + shell_quote(work.string()) + " && { ";
  if (c.fifo_reader) command += "timeout 20 cat " + shell_quote(c.output) + " > read.svg & ";
  command +=
      c.shell_setup + " " + kxtool + " > " + out + " 2> " + err + " < /dev/null; echo $? > " + status + "; wait; }";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  ProgramRun run;
  run.status = std::stoi("0" + read_file((logs / "status").string()));
  run.out = read_file((logs / "out").string());
  run.err = read_file((logs / "err").string());
  return run;
}

TEST_P(PlotOutputPath, WritesByWhatIsThere) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "links, FIFOs and devices are POSIX's";
  const OutputCase& c = GetParam();
  TempDir dir;
  const fs::path work = dir.file("work"), logs = dir.file("logs");
  fs::create_directory(work);
  fs::create_directory(logs);
  ASSERT_FALSE(sample_chart().empty());
  if (!c.set_up(work)) GTEST_SKIP() << c.skip_reason;

  const ProgramRun run = run_plot(work, logs, c);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.message.empty() ? "" : "kxtool: " + c.output + ": " + c.message + "\n");
  if (c.output != "-") {
    EXPECT_EQ(run.out, "");
  }
  c.check(work, run);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work))
    EXPECT_FALSE(entry.path().string().ends_with(".new")) << "scratch file left: " << entry.path();
}

// A chart written whole clears the scratch files that killed runs left
// beside it, and never one whose run still holds its lock, nor a name that
// is not exactly a scratch name of that file.
TEST(PlotOutputScratch, WhatKilledRunsLeftIsClearedAndNothingElse) {
  if (testing::kxtool_exe() != nullptr) GTEST_SKIP() << "the scratch files' locks are POSIX's";
  TempDir dir;
  const std::string chart = dir.file("chart.svg");
  make_file(chart, old_text, fs::perms(0644));
  const std::string dead = dir.file(".chart.svg.0123456789abcdef.new");
  const std::string live = dir.file(".chart.svg.fedcba9876543210.new");
  const std::string others[] = {dir.file(".chart.svg.0123456789abcdef.new.keep"), dir.file(".chart.svg.12345.new"),
                                dir.file(".other.svg.0123456789abcdef.new")};
  make_file(dead, "<svg", fs::perms(0444));
  make_file(live, "<svg", fs::perms(0644));
  for (const std::string& other : others) make_file(other, "<svg", fs::perms(0644));
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const ProgramRun run = testing::run_kxtool(dir, {"plot", SAMPLE_LOG, "-o", chart});
  ::close(held);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(is_the_chart(read_file(chart)));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(other)) << other;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotOutputPath, ::testing::ValuesIn(output_cases),
                         [](const ::testing::TestParamInfo<OutputCase>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace airtally
