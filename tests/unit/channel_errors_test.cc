// How the host's refusals of open and create become error numbers,
// on a system of version 2.x and of version 3 or later.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>

#include "runtime/channels/host_errors.h"
#include "tests/support/channel_fixture.h"

namespace {

using host::Fault;
using runtime::ChannelMode;
using testing_support::ChannelRig;
using testing_support::error_of;

enum class Step { open_read, open_write, create };

struct OpenCase {
  Step step;
  Fault fault;
  int major;  // the system's version
  int error;
};

const char* step_name(Step s) {
  switch (s) {
    case Step::open_read: return "open for input";
    case Step::open_write: return "open existing for output";
    case Step::create: return "create";
  }
  return "";
}

host::Result<host::Handle> refused(Fault f) { return {-1, f}; }

// The error number; `told`, when given, gets what a terminal on standard
// error is told.
int run_open(const OpenCase& c, std::string* told = nullptr) {
  ChannelRig rig;
  rig.host.stderr_console = told != nullptr;
  rig.host.version = {c.major, c.major == 2 ? 10 : 0};
  const bool input = c.step == Step::open_read;
  if (input || c.step == Step::open_write) testing_support::write_file(rig.dir / "f.txt", "x");
  switch (c.step) {
    case Step::open_read:
      rig.host.on_open_read = [&](const std::string&) { return std::optional(refused(c.fault)); };
      break;
    case Step::open_write:
      rig.host.on_open_write = [&](const std::string&) { return std::optional(refused(c.fault)); };
      break;
    case Step::create:
      rig.host.on_create = [&](const std::string&) { return std::optional(refused(c.fault)); };
      break;
  }
  const int error = error_of([&] { rig.open("f.txt", input ? ChannelMode::input : ChannelMode::output, 1); });
  if (told != nullptr) *told = rig.host.stderr_bytes;
  return error;
}

TEST(OpenErrors, TheMappingTable) {
  const OpenCase cases[] = {
      {Step::open_read, Fault::not_found, 5, 53},
      {Step::open_read, Fault::path_not_found, 5, 76},
      {Step::open_read, Fault::access_denied, 5, 75},
      {Step::open_read, Fault::sharing_violation, 5, 70},
      {Step::open_read, Fault::lock_violation, 3, 70},
      {Step::open_read, Fault::sharing_violation, 2, 75},
      {Step::open_read, Fault::lock_violation, 2, 75},
      {Step::open_read, Fault::too_many_files, 5, 67},
      {Step::open_read, Fault::other, 5, 53},
      {Step::open_write, Fault::path_not_found, 5, 76},
      {Step::open_write, Fault::access_denied, 5, 75},
      {Step::open_write, Fault::sharing_violation, 5, 70},
      {Step::open_write, Fault::sharing_violation, 2, 75},
      {Step::open_write, Fault::too_many_files, 5, 67},
      {Step::open_write, Fault::other, 5, 67},
      {Step::create, Fault::access_denied, 5, 75},
      {Step::create, Fault::access_denied, 2, 67},
      {Step::create, Fault::sharing_violation, 5, 75},
      {Step::create, Fault::sharing_violation, 2, 67},
      {Step::create, Fault::no_directory_entry, 5, 67},
      {Step::create, Fault::not_found, 5, 53},
      // Only a race (the folder removed meanwhile) or a link into a missing
      // folder meets this: the folder on the way is missing.
      {Step::create, Fault::path_not_found, 5, 76},
      {Step::create, Fault::too_many_files, 5, 67},
      {Step::create, Fault::no_space, 5, 61},  // no free inode, the quota used up
      {Step::open_write, Fault::out_of_memory, 5, 7},
      {Step::open_read, Fault::out_of_memory, 5, 7},
      {Step::create, Fault::other, 5, 67},
  };
  for (const OpenCase& c : cases)
    EXPECT_EQ(run_open(c), c.error) << step_name(c.step) << " fault " << static_cast<int>(c.fault) << " v" << c.major;
}

// Below the report, which file and why, in the words of the host's answer:
// "Permission denied" alone cannot tell another program holding the file
// from a write-protected disk.
TEST(OpenErrors, TheLineBelowTheReportSaysWhy) {
  const struct {
    OpenCase open;
    std::string words;
  } cases[] = {
      {{Step::open_write, Fault::sharing_violation, 5, 70}, "f.txt to write: it is in use by another program"},
      {{Step::open_write, Fault::lock_violation, 5, 70}, "f.txt to write: another program holds it (another run, say)"},
      {{Step::create, Fault::write_protected, 5, 70}, "f.txt to write: the disk is write-protected"},
      {{Step::open_read, Fault::access_denied, 5, 75}, "f.txt to read: access is refused"},
      {{Step::create, Fault::no_space, 5, 61}, "f.txt to write: no space is left on the disk"},
  };
  for (const auto& c : cases) {
    std::string told;
    EXPECT_EQ(run_open(c.open, &told), c.open.error) << c.words;
    const std::string line = "\r\nfacetup: cannot open ";
    ASSERT_NE(told.find(line), std::string::npos) << told;
    EXPECT_TRUE(told.ends_with(c.words + "\r\n")) << told;
  }
}

TEST(OpenErrors, DeviceErrorTableOnEveryOpen) {
  struct Row {
    Fault fault;
    int error;
  };
  const Row rows[] = {
      {Fault::write_protected, 70}, {Fault::bad_unit, 68}, {Fault::not_ready, 71}, {Fault::io_error, 57}};
  for (const Row& r : rows)
    for (Step s : {Step::open_read, Step::open_write, Step::create})
      EXPECT_EQ(run_open({s, r.fault, 5, r.error}), r.error) << step_name(s) << " fault " << static_cast<int>(r.fault);
}

TEST(OpenErrors, RefusedRawModeReleasesTheRecordAndIsADeviceIoError) {
  ChannelRig rig;
  testing_support::write_file(rig.dir / "f.txt", "x");
  // The file is an ordinary one; this answer makes the open treat it as a device and go on to ask
  // for raw mode.
  rig.host.on_is_character_device = [](host::Handle) { return true; };
  rig.host.on_set_raw_mode = [](host::Handle) { return std::optional(Fault::io_error); };
  // Taken before the open, so that equality afterwards shows the channel record's room was given
  // back.
  const std::size_t before = rig.rt.area.used();
  EXPECT_EQ(error_of([&] { rig.open("f.txt", ChannelMode::input, 1); }), 57);
  EXPECT_EQ(rig.rt.area.used(), before);
}

TEST(OpenErrors, SystemAnswersForReadWriteClose) {
  using runtime::error_for;
  using runtime::HostCall;
  // The optional last argument marks a device: closing with Fault::other gives 75 without it and
  // 57 with it.
  const host::Version v5{5, 0}, v2{2, 10};
  EXPECT_EQ(error_for(HostCall::read, Fault::access_denied, v5), 75);
  EXPECT_EQ(error_for(HostCall::read, Fault::lock_violation, v5), 70);
  EXPECT_EQ(error_for(HostCall::read, Fault::lock_violation, v2), 75);
  EXPECT_EQ(error_for(HostCall::read, Fault::io_error, v5, true), 57);
  EXPECT_EQ(error_for(HostCall::close, Fault::other, v5), 75);
  EXPECT_EQ(error_for(HostCall::close, Fault::sharing_violation, v5), 70);
  EXPECT_EQ(error_for(HostCall::close, Fault::other, v5, true), 57);
  EXPECT_EQ(error_for(HostCall::write, Fault::no_space, v5), 61);
  EXPECT_EQ(error_for(HostCall::write, Fault::write_protected, v5), 70);
}

}  // namespace

namespace {

// The real thing: no file handle left in a child process.
#if !defined(_WIN32)
TEST(OpenErrors, NoHandleLeftIsTooManyFilesForInputAndOutput) {
  for (const ChannelMode mode : {ChannelMode::input, ChannelMode::output}) {
    testing_support::TempDir dir;
    testing_support::write_file(dir / "f.txt", "x");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 200;
      {
        ChannelRig rig;
        rig.host.work_in(dir.path().string());
        // The same calls once with handles to spare: the sanitizer's type
        // checks need a handle of their own the first time they meet a call.
        rig.open("f.txt", mode, 2);
        rig.rt.channels.close_channels({2});
        // The lowest free handle becomes the limit, so the next open fails.
        const int lowest = dup(0);
        ::close(lowest);
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit limit{static_cast<rlim_t>(lowest), saved.rlim_max};
        setrlimit(RLIMIT_NOFILE, &limit);
        status = error_of([&] { rig.open("f.txt", mode, 1); });
        setrlimit(RLIMIT_NOFILE, &saved);
      }
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 67) << (mode == ChannelMode::input ? "input" : "output");
  }
}
#endif  // !defined(_WIN32)


}  // namespace
