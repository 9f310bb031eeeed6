// The one way a system call broken off by a signal is made again.
//
// Signal handlers only note what arrived (posix_process.cc), so a call that
// a signal interrupts (-1 with EINTR) is simply made again, and the program
// acts on the signal at its next safe point. Some calls must not be made
// again once a certain signal has come (a write that would wait for a reader
// who never comes must not keep a stop signal from ending the program): each
// call site names that rule as `give_up`.
#pragma once

#include <cerrno>

namespace host {

// Rules for giving up on an interrupted call; see PosixHost for the others.
constexpr bool never() { return false; }

// Makes `call` until it does not fail with EINTR, or until `give_up()`
// says so after an interruption. Returns the last answer: a success, a
// failure with its errno kept, or -1 with EINTR when given up.
template <class Call, class GiveUp = bool (*)()>
auto again_if_interrupted(Call&& call, GiveUp&& give_up = never) -> decltype(call()) {
  for (;;) {
    const auto answer = call();
    if (answer != -1 || errno != EINTR || give_up()) return answer;
  }
}

}  // namespace host
