// Runs the built airtally as a user would, with TZ and LC_ALL pinned.
#pragma once

#include <sys/wait.h>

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

inline std::string airtally_command(const std::vector<std::string>& args,
                                    const std::string& zone) {
  std::string command = "TZ=" + shell_quote(zone) + " LC_ALL=C " + shell_quote(AIRTALLY_BINARY);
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
  run.out = options.stdout_path.empty() ? read_file(out_path) : "";
  run.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

inline int count_lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace airtally::testing
