// Runs a piece of the program on the fake host to where it ends the process.
#pragma once

#include <optional>

#include "tests/support/fake_host.h"

namespace testing_support {

// Runs `body`. Returns how the process would have ended, or none when `body`
// came back without ending it.
template <class F>
std::optional<ProcessEnded> run_to_end(F&& body) {
  try {
    body();
  } catch (const ProcessEnded& ended) {
    return ended;
  }
  return std::nullopt;
}

// The exit status (an error's number) that `body` ends the process with,
// 0 when it comes back.
template <class F>
int error_of(F&& body) {
  const std::optional<ProcessEnded> ended = run_to_end(body);
  return ended ? ended->status : 0;
}

}  // namespace testing_support
