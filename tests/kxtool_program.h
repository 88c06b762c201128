// Runs the built kxtool (or kxtool.exe under wine when KXTOOL_EXE names
// it) and, for cross-checks, the built airtally, with TZ and LC_ALL pinned.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "program.h"

namespace airtally::testing {

inline const char* kxtool_exe() {
  return std::getenv("KXTOOL_EXE");
}

// The Linux builds have import; kxtool.exe has none.
#define SKIP_WITHOUT_IMPORT() \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built without import"

// Skips a test of named time zones when it runs kxtool.exe, which knows
// UTC alone (no zone rules for MinGW); the test of that message stays.
#define SKIP_WITHOUT_ZONES() \
  if (::airtally::testing::kxtool_exe() != nullptr) GTEST_SKIP() << "kxtool.exe is built with UTC alone"

// Messages on standard error with their line ends made "\n".
inline std::string without_cr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The shell command that runs kxtool with `args`.
inline std::string kxtool_command(const std::vector<std::string>& args, const std::string& zone = "UTC") {
  std::string command = "TZ=" + shell_quote(zone) + " LC_ALL=C ";
  command += kxtool_exe() != nullptr ? "wine " + shell_quote(kxtool_exe()) : shell_quote(KXTOOL_BINARY);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  return command;
}

// Runs kxtool; standard output is captured unless `stdout_path` is given,
// and `stdin_command`, when given, is piped into it.
inline ProgramRun run_kxtool(const TempDir& dir, const std::vector<std::string>& args,
                             const std::string& stdout_path = "", const std::string& stdin_command = "") {
  const std::string out_path = dir.file("kx-stdout.txt");
  const std::string err_path = dir.file("kx-stderr.txt");
  std::string command = kxtool_command(args);
  command += " > " + shell_quote(stdout_path.empty() ? out_path : stdout_path) + " 2> " + shell_quote(err_path);
  command = stdin_command.empty() ? command + " < /dev/null" : stdin_command + " | " + command;
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = stdout_path.empty() ? read_file(out_path) : "";
  run.err = without_cr(read_file(err_path));
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

// The lines of a run's standard error that tell of damage, sorted: a sum
// over the logs tells them in the order given, one over an archive by name.
inline std::vector<std::string> damage_lines(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    if (line.find(" lists ") != std::string::npos) lines.push_back(std::move(line));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Runs `args` (sum's) over `logs`, then with `--db DB` for each of `dbs`
// in place of the logs, and expects each archive's rows to be the logs'
// byte for byte: the archive's sums held to the logs' own, and its
// damage told as the logs' (the copies that the logs' sum tells are not in
// the archive to be told).
inline void expect_archive_sums_as_logs(const TempDir& dir, const std::vector<std::string>& args,
                                        const std::vector<std::string>& logs, const std::vector<std::string>& dbs) {
  std::vector<std::string> from_logs = args;
  from_logs.insert(from_logs.end(), logs.begin(), logs.end());
  const ProgramRun expected = run_kxtool(dir, from_logs);
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const std::string& db : dbs) {
    std::vector<std::string> db_args = args;
    db_args.insert(db_args.end(), {"--db", db});
    std::string line;
    for (const std::string& word : db_args) line += " " + word;
    SCOPED_TRACE(line);
    const ProgramRun got = run_kxtool(dir, db_args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(damage_lines(got.err), damage_lines(expected.err));
    EXPECT_EQ(got.err.find("counted once"), std::string::npos) << got.err;
  }
}

// Runs the Linux kxtool with standard output a pipe that nobody reads: its
// read end closed before kxtool starts, and SIGPIPE at its default action,
// as a pipeline into `head` leaves it once head has gone. Standard error
// is captured; `out` stays empty. kxtool is run straight, not through a
// shell, so that thousands of log names can be given.
inline ProgramRun run_kxtool_unread(const TempDir& dir, const std::vector<std::string>& args) {
  ProgramRun run;
  const std::string err_path = dir.file("kx-stderr.txt");
  std::vector<std::string> words = {KXTOOL_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  close(ends[0]);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int none = open("/dev/null", O_RDONLY);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(none, 0);
    dup2(ends[1], 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  close(err);
  close(none);
  int raw = 0;
  if (child < 0 || waitpid(child, &raw, 0) != child) {
    ADD_FAILURE() << "kxtool could not be run";
    return run;
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.err = read_file(err_path);
  std::remove(err_path.c_str());
  return run;
}

// Runs the Linux airtally (the reference for the invariants).
inline ProgramRun run_reference_airtally(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "TZ=UTC LC_ALL=C " + shell_quote(AIRTALLY_BINARY);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  const std::string out_path = dir.file("at-stdout.txt");
  command += " > " + shell_quote(out_path) + " 2> /dev/null < /dev/null";
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = read_file(out_path);
  std::remove(out_path.c_str());
  return run;
}

// Runs a shell command and returns its standard output.
inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

// The programs and libraries that the tests read kxtool's outputs with (jq,
// sqlite3, xmllint, rsvg-convert, libpng) come from tools/install-deps.sh.
// A test that needs one this machine lacks is skipped, with the reason
// shown; where KX_REQUIRE_CONSUMERS is set (CI sets it to 1) it fails
// instead, so that no check is silently left out there.

inline bool have_command(const std::string& name) {
  return std::system(("command -v " + shell_quote(name) + " > /dev/null 2>&1").c_str()) == 0;
}

inline bool consumers_required() {
  const char* value = std::getenv("KX_REQUIRE_CONSUMERS");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

inline std::string not_installed(const std::string& what) {
  return what + " is not installed (tools/install-deps.sh installs it)";
}

}  // namespace airtally::testing

// Ends the test body or void helper it is in unless `available`: a skip
// naming `what`, or a failure when consumers are required.
#define KX_REQUIRE_CONSUMER(available, what)                                                               \
  do {                                                                                                     \
    if (!(available)) {                                                                                    \
      const std::string kx_why = ::airtally::testing::not_installed(what);                                 \
      if (::airtally::testing::consumers_required()) FAIL() << kx_why << " (KX_REQUIRE_CONSUMERS is set)"; \
      GTEST_SKIP() << kx_why;                                                                              \
    }                                                                                                      \
  } while (0)

// The same for a program that must be on the PATH.
#define KX_REQUIRE_COMMAND(name) KX_REQUIRE_CONSUMER(::airtally::testing::have_command(name), name)
