// Runs the built airtally as a user would, with TZ and LC_ALL pinned.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace airtally::testing {

// What one run of the program did.
struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// The Windows build under test, run through wine, when AIRTALLY_EXE names
// it; the Linux build otherwise.
inline const char* windows_exe() {
  return std::getenv("AIRTALLY_EXE");
}
inline bool testing_windows_build() {
  return windows_exe() != nullptr;
}

// Text the program wrote, with its line ends made "\n". The Windows build
// must end every line with CR LF, and nowhere else write a CR.
inline std::string as_text(const std::string& raw) {
  if (!testing_windows_build()) return raw;
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' || raw[i] == '\r') {
      if (raw[i] == '\r' || i == 0 || raw[i - 1] != '\r') ADD_FAILURE() << "line end is not CR LF";
    }
    text += raw[i];
  }
  return text;
}

// A text file the program wrote (the CSV summary).
inline std::string read_text(const std::string& path) {
  return as_text(read_file(path));
}

inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How to run it: the zone, where standard output goes (empty: captured),
// and a shell command whose output is piped into standard input.
struct RunOptions {
  std::string zone = "UTC";
  std::string stdout_path;
  std::string stdin_command;
};

inline RunOptions in_zone(std::string zone) {
  RunOptions o;
  o.zone = std::move(zone);
  return o;
}
inline RunOptions stdout_to(std::string path) {
  RunOptions o;
  o.stdout_path = std::move(path);
  return o;
}
inline RunOptions stdin_from(std::string command) {
  RunOptions o;
  o.stdin_command = std::move(command);
  return o;
}

inline std::string airtally_command(const std::vector<std::string>& args, const std::string& zone) {
  std::string command = "TZ=" + shell_quote(zone) + " LC_ALL=C ";
  command += testing_windows_build() ? "wine " + shell_quote(windows_exe()) : shell_quote(AIRTALLY_BINARY);
  for (const std::string& arg : args) command += " " + shell_quote(arg);
  return command;
}

inline ProgramRun run_airtally(const TempDir& dir, const std::vector<std::string>& args,
                               const RunOptions& options = {}) {
  const std::string out_path = dir.file("stdout.txt");
  const std::string err_path = dir.file("stderr.txt");
  std::string command = airtally_command(args, options.zone);
  command += " > " + shell_quote(options.stdout_path.empty() ? out_path : options.stdout_path);
  command += " 2> " + shell_quote(err_path) + " < /dev/null";
  if (!options.stdin_command.empty()) {
    command.resize(command.size() - std::string(" < /dev/null").size());
    command = options.stdin_command + " | " + command;
  }
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = options.stdout_path.empty() ? as_text(read_file(out_path)) : "";
  run.err = as_text(read_file(err_path));
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

// For cases that only a POSIX system can set up.
#define SKIP_ON_WINDOWS_BUILD(why) \
  if (::airtally::testing::testing_windows_build()) GTEST_SKIP() << why

inline int count_lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The lines of a program's output, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

}  // namespace airtally::testing
