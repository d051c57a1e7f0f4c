// Running ovractl from an end-to-end test: its exit code and its output.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>
#include <vector>

namespace ovra::e2e {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs ovractl with these arguments (each single-quoted for the shell).
inline CommandResult RunOvractl(const std::vector<std::string>& arguments) {
  std::string command = OVRA_CTL_EXECUTABLE;
  for (const std::string& argument : arguments) {
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>&1";
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (size_t n = ::fread(buffer.data(), 1, buffer.size(), pipe)) result.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace ovra::e2e
