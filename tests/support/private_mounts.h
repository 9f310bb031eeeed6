// Mounts a test makes live in a mount namespace of the test process's own:
// nobody else sees them, and the kernel undoes them when the process ends,
// however it ends (a failed assertion, an exception, a kill at a timeout).
// A loop device that mount set up for an image is let go with its mount.
#pragma once

#include <sched.h>
#include <sys/mount.h>

namespace testing_support {

// Whether mounts made from now on by this process and its children are its
// own; done once, on the first call.
inline bool mounts_end_with_this_process() {
  static const bool own = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted beneath "/" from here on reaches the namespace this
    // one was copied from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return own;
}

}  // namespace testing_support
