// Log names made to fool a terminal: characters that reorder or break a
// line are shown escaped by check, import and the messages, and the check
// command that a damage message gives reads back to the very name in
// dash's sh and in bash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_queries.h"
#include "kxtool_program.h"
#include "log_builder.h"

namespace airtally {
namespace {

using testing::LogBuilder;
using testing::ProgramRun;
using testing::run_kxtool;
using testing::shell_quote;
using testing::TempDir;

#define SKIP_ON_WINDOWS_KXTOOL(why) \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << why

constexpr LogTime june_5 = 707702400;

// A log of one record and a length field cut short: one problem.
testing::Bytes damaged() {
  return LogBuilder{}.record(june_5).raw({68}).bytes;
}

// Whether a terminal shows `line` as the bytes it holds, on one line: no
// control character (C0, DEL, C1) before its line end, no bidirectional
// mark or control, no line or paragraph separator.
bool shows_plainly(const std::string& line) {
  if (line.empty() || line.back() != '\n') return false;
  const auto byte = [&line](std::size_t i) { return static_cast<std::uint8_t>(i < line.size() ? line[i] : '\0'); };
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const std::uint8_t b = byte(i);
    if (b < 0x20 || b == 0x7F || (b == 0xC2 && byte(i + 1) < 0xA0 && byte(i + 1) >= 0x80)) return false;
    if (b == 0xD8 && byte(i + 1) == 0x9C) return false;
    if (b == 0xE2 && byte(i + 1) == 0x80 &&
        (byte(i + 2) == 0x8E || byte(i + 2) == 0x8F || (byte(i + 2) >= 0xA8 && byte(i + 2) <= 0xAE)))
      return false;
    if (b == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) return false;
  }
  return true;
}

TEST(KxtoolTerminalNames, CharactersThatReorderOrBreakALineAreEscaped) {
  SKIP_ON_WINDOWS_KXTOOL("such file names are a POSIX set-up");
  TempDir dir;
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"rlo \xE2\x80\xAEtxt.exe", "rlo \\xe2\\x80\\xaetxt.exe"},
      {"ls \xE2\x80\xA8ps \xE2\x80\xA9.kx", "ls \\xe2\\x80\\xa8ps \\xe2\\x80\\xa9.kx"},
      {"marks \xE2\x80\x8E\xE2\x80\x8F\xD8\x9C.kx", "marks \\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c.kx"},
      {"isolates \xE2\x81\xA6\xE2\x81\xA9\xE2\x80\xAA.kx", "isolates \\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\xaa.kx"},
      {"nel \xC2\x85.kx", "nel \\xc2\\x85.kx"},
      {"caf\xC3\xA9 \xE2\x80\x94 ok.kx", "caf\xC3\xA9 \xE2\x80\x94 ok.kx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string log = dir.file(c.name), shown = dir.file(c.shown);
    testing::write_file(log, damaged());
    const ProgramRun checked = run_kxtool(dir, {"check", log, log + ".missing"});
    EXPECT_EQ(checked.status, 3);
    std::string report = shown;
    report += ": 1 record, 1992-06-05T00:00:00Z to 1992-06-05T00:00:00Z, current, 1 problem\n";
    report += shown;
    report += ":70: log ends inside a length field: 1 byte left over\n";
    report += shown;
    report += ".missing: cannot open: No such file or directory\n";
    report += "totals: 2 logs, 1 record, 1 damaged, 1 unreadable, 0 gaps longer than 3 usual intervals\n";
    EXPECT_EQ(checked.out, report);
    EXPECT_EQ(checked.err, "kxtool: " + shown + ".missing: No such file or directory\n");
    // The findings name it so too.
    const std::string findings = run_kxtool(dir, {"check", "--quiet", log, log}).out;
    EXPECT_NE(findings.find("\nsame name: " + shown + " given 2 times\ntotals: 1 log,"), std::string::npos) << findings;
    const ProgramRun dumped = run_kxtool(dir, {"dump", log});
    EXPECT_EQ(dumped.err.rfind("kxtool: " + shown + ": 1 problem, the first at offset 70; ", 0), 0u) << dumped.err;
    EXPECT_TRUE(shows_plainly(dumped.err)) << dumped.err;
    // Every case's log holds the same bytes: each is added all the same.
    EXPECT_EQ(run_kxtool(dir, {"import", "--keep-copies", dir.file("kx.db"), log}).out,
              shown + ": added 1 record, 1 in all\n");
  }
}

// The check command in the message about a damaged log.
std::string hint_of(const std::string& message) {
  const std::size_t from = message.find("; '"), to = message.rfind("' lists ");
  if (from == std::string::npos || to == std::string::npos || to < from + 3) return "";
  return message.substr(from + 3, to - from - 3);
}

TEST(KxtoolTerminalNames, TheCheckCommandOfADamageMessageReadsBackToTheName) {
  SKIP_ON_WINDOWS_KXTOOL("such file names are a POSIX set-up");
  KX_REQUIRE_COMMAND("bash");
  TempDir dir;
  // A kxtool that writes the arguments it was given, each ended by NUL.
  const std::string bin = dir.file("bin");
  const std::string got = dir.file("got");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  testing::write_file(bin + "/kxtool", std::string("#!/bin/sh\nfor a do printf '%s\\0' \"$a\"; done > \"$KX_GOT\"\n"));
  ASSERT_EQ(chmod((bin + "/kxtool").c_str(), 0755), 0);

  const std::string names[] = {
      "plain.kx",
      "with space and \"quotes\" it's.kx",
      "end\n",
      "two\n\nends\n\n",
      "cr\rlf\n-x",
      "tab\there",
      "esc \x1b[31mred\x1b[0m",
      "del\x7f",
      "latin1 \xE9t\xE9 \xFF",
      "rlo \xE2\x80\xAEtxt.exe",
      "ls \xE2\x80\xA8 ps \xE2\x80\xA9",
      "nel \xC2\x85",
      "%s \\n $HOME `x` * ?",
      "nl then quote\n'",
      "nl then percent\n%d and backslash\n\\ and \n\xC3\xA9",
      "\x1b\n",
      "octal then a digit \n\0337 \0330",
      "-starts with a dash\t",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::shell_quote(name));
    const std::string log = dir.file(name);
    testing::write_file(log, damaged());
    for (const bool resync : {false, true}) {
      std::vector<std::string> args = {"dump", log};
      if (!resync) args.insert(args.begin() + 1, "--no-resync");
      const ProgramRun run = run_kxtool(dir, args);
      ASSERT_TRUE(shows_plainly(run.err)) << run.err;
      const std::string hint = hint_of(run.err);
      ASSERT_NE(hint, "") << run.err;
      std::string expected = resync ? std::string("check\0", 6) : std::string("check\0--no-resync\0", 18);
      expected += log + std::string(1, '\0');
      for (const char* shell : {"/bin/sh", "bash"}) {
        SCOPED_TRACE(std::string(shell) + " " + hint);
        std::remove(got.c_str());
        const std::string command = "PATH=" + shell_quote(bin) + ":\"$PATH\" KX_GOT=" + shell_quote(got) + " " + shell +
                                    " -c " + shell_quote(hint) + " 2>&1";
        EXPECT_EQ(testing::shell_output(command), "");
        EXPECT_EQ(testing::read_file(got), expected);
      }
    }
  }
}

}  // namespace
}  // namespace airtally
