// System commands a test runs through the shell, for tools the tests lean
// on (the benchmark's peers, file-system images).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace testing_support {

// The exit status of a shell command line, -1 where it did not exit.
inline int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a command of that name can be run.
inline bool have(const char* tool) { return shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

}  // namespace testing_support
