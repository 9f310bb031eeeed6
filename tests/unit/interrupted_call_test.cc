// The one rule for system calls broken off by a signal, on a mock call that
// answers from a script.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "host/interrupted.h"

namespace {

struct Answer {
  int value;
  int error;  // errno with a value of -1
};

// A system call that gives the scripted answers in turn, counting its calls.
struct MockCall {
  std::vector<Answer> script;
  std::size_t calls = 0;
  int operator()() {
    const Answer a = script.at(calls++);
    if (a.value == -1) errno = a.error;
    return a.value;
  }
};

TEST(InterruptedCall, IsMadeAgainUntilItAnswersAndErrorsAreKept) {
  struct Case {
    const char* what;
    std::vector<Answer> script;
    int value;
    int error;
    std::size_t calls;
  };
  const Case cases[] = {
      {"an answer at once", {{7, 0}}, 7, 0, 1},
      {"interrupted twice, then an answer", {{-1, EINTR}, {-1, EINTR}, {0, 0}}, 0, 0, 3},
      {"a failure is kept with its errno", {{-1, EIO}}, -1, EIO, 1},
      {"interrupted, then a failure", {{-1, EINTR}, {-1, ENOSPC}}, -1, ENOSPC, 2},
  };
  for (const Case& c : cases) {
    MockCall call{c.script};
    errno = 0;
    EXPECT_EQ(host::again_if_interrupted(call), c.value) << c.what;
    if (c.value == -1) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_EQ(call.calls, c.calls) << c.what;
  }
}

TEST(InterruptedCall, GivesUpWhenItsRuleSaysSoAfterAnInterruption) {
  MockCall call{{{-1, EINTR}, {-1, EINTR}, {5, 0}}};
  int asked = 0;
  // The rule is asked only after an interruption, and gives up at the second.
  const int answer = host::again_if_interrupted(call, [&] { return ++asked == 2; });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(call.calls, 2u);
  EXPECT_EQ(asked, 2);
}

TEST(InterruptedCall, ARuleIsNotAskedWithoutAnInterruption) {
  MockCall call{{{-1, EACCES}}};
  bool asked = false;
  EXPECT_EQ(host::again_if_interrupted(call, [&] { return asked = true; }), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(asked);
}

}  // namespace
