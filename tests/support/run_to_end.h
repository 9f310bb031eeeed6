// Runs code that must end the program on the fake host.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/fake_host.h"

namespace testing_support {

// Runs `body`, which must end the program; what the end was.
template <class F>
ProcessEnded run_to_end(F&& body) {
  try {
    body();
  } catch (const ProcessEnded& e) {
    return e;
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}

}  // namespace testing_support
