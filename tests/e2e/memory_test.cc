// Memory that runs out, for real: the program runs under an address-space
// limit (RLIMIT_AS), at every limit from the lowest one at which it starts
// at all up to one at which it converts the whole scene. At each of them
// it must either convert the whole scene or end with "Out of memory" and
// exit status 7 through its ordinary error end: the raw file closed with
// what it holds, the terminal given back. Never an abort, never a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/channel_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Scene;
using testing_support::write_file;

constexpr long kKiB = 1024;

// With these settings the C library's heap grows by exactly what each
// allocation needs and every block of 4 KiB or more is mapped on its own,
// so that the limit bites at every allocation of the run, not only at the
// heap's first growth. With the library's own settings (an empty value)
// the limit bites where the heap grows by its usual steps, at other points
// of the start-up than with these: the C++ library's first allocations
// among them.
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHeapInSmallSteps = "glibc.malloc.top_pad=0:glibc.malloc.mmap_threshold=4096";
constexpr const char* kHeapAsUsual = "";

// A scene whose middle object has a name of 2,000 bytes: reading it makes
// the program take memory in the middle of the run, not only at its start.
Scene scene_with_a_long_name() {
  Scene s;
  testing_support::add_object(s, "FIRST");
  testing_support::add_triangles(s, 1, 300);
  testing_support::add_object(s, std::string(2000, 'L'));
  testing_support::add_triangles(s, 301, 600);
  return s;
}

bool ends_with_report(const std::string& output, const std::string& text) {
  const std::regex report("\r\n" + text + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return std::regex_search(output, report);
}

// How one run under a limit ended.
struct Outcome {
  long limit = 0;
  int exit_status = -1;  // -1: ended by a signal
  int signal = 0;
  std::string output;    // standard output
  std::string raw;       // the raw file, if one was made
  bool raw_made = false;
};

// The run's ending, with the raw file it left in `dir`; the raw file is
// removed for the next run.
Outcome outcome_in(const fs::path& dir, long limit, int exit_status, int signal, std::string output) {
  Outcome o{limit, exit_status, signal, std::move(output), {}, fs::exists(dir / "SCENE.raw")};
  if (o.raw_made) o.raw = read_file(dir / "SCENE.raw");
  fs::remove(dir / "SCENE.raw");
  return o;
}

// The system could not even start the program under the limit: the loader
// found no room for the libraries (127), the exec failed (121), or the
// kernel killed the process while it replaced its image.
bool never_started(const Outcome& o) {
  return o.exit_status == 127 || o.exit_status == 121 || o.signal == SIGKILL || o.signal == SIGSEGV;
}

bool whole_run(const Outcome& o, const Scene& s) { return o.exit_status == 0 && o.raw == s.raw; }

// Runs `run` under rising limits: in coarse steps up to the first limit at
// which the program starts, then in steps of 4 KiB from just below it up to
// where the whole scene converts three times running, 4 MiB above the start
// at most. The outcomes of every run that started.
std::vector<Outcome> sweep(const Scene& s, const std::function<Outcome(long limit)>& run) {
  long limit = 1024 * kKiB;
  while (limit < 256 * 1024 * kKiB && never_started(run(limit))) limit += 64 * kKiB;
  std::vector<Outcome> started;
  int whole_in_a_row = 0;
  const long highest = limit + 4 * 1024 * kKiB;
  for (limit -= 64 * kKiB; whole_in_a_row < 3 && limit < highest; limit += 4 * kKiB) {
    Outcome o = run(limit);
    if (never_started(o) && started.empty()) continue;
    whole_in_a_row = whole_run(o, s) ? whole_in_a_row + 1 : 0;
    started.push_back(std::move(o));
  }
  return started;
}

// Every run ended whole or with the report of error 7, and at least one
// ran out of memory (else the sweep shows nothing).
void expect_whole_or_out_of_memory(const std::vector<Outcome>& outcomes, const Scene& s) {
  ASSERT_FALSE(outcomes.empty()) << "the program never started under any limit";
  EXPECT_TRUE(whole_run(outcomes.back(), s)) << "never converted the whole scene, up to "
                                             << outcomes.back().limit / kKiB << " KiB";
  int out_of_memory = 0;
  for (const Outcome& o : outcomes) {
    const std::string at = std::to_string(o.limit / kKiB) + " KiB: ";
    if (whole_run(o, s)) continue;
    ++out_of_memory;
    EXPECT_EQ(o.exit_status, 7) << at << "signal " << o.signal;
    EXPECT_TRUE(ends_with_report(o.output, "Out of memory")) << at << o.output.substr(o.output.size() > 300 ? o.output.size() - 300 : 0);
    // Closed with what it held: a beginning of the whole raw file.
    if (o.raw_made) {
      EXPECT_EQ(o.raw, s.raw.substr(0, o.raw.size())) << at;
    }
  }
  EXPECT_GT(out_of_memory, 0) << "no limit made the program run out of memory";
}

// The parameter is the heap's settings (GLIBC_TUNABLES).
class MemoryTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, so no "
                    "address-space limit lets a sanitized program start; the optimised build runs this test";
#endif
    write_file(dir / "scene.pov", scene.pov);
  }

  Outcome collect(long limit, int exit_status, int signal, std::string output) {
    Outcome o = outcome_in(dir.path(), limit, exit_status, signal, std::move(output));
    EXPECT_EQ(read_file(dir / "scene.pov"), scene.pov);
    return o;
  }

  TempDir dir;
  const Scene scene = scene_with_a_long_name();
};

TEST_P(MemoryTest, RedirectedRunsEndWholeOrWithOutOfMemory) {
  const auto outcomes = sweep(scene, [this](long limit) {
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    o.alarm_seconds = 20;
    o.address_space_limit = limit;
    o.environment = {{kTunables, GetParam()}};
    const RunResult r = testing_support::run_facetup(o);
    return collect(limit, r.exit_status, r.signal, r.stdout_bytes);
  });
  expect_whole_or_out_of_memory(outcomes, scene);
}

// A run on a terminal of its own (a pseudo-terminal, one for each of the
// many runs of the sweep): standard input, output and error are the
// terminal, so the keyboard is in raw mode and the cursor hidden while the
// program runs. After the report the key prompt waits: a key is sent until
// the program has ended.
struct TerminalRun {
  int exit_status = -1;
  int signal = 0;
  std::string shown;        // every byte the program wrote to the terminal
  bool modes_given_back = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TerminalRun run_on_a_terminal(const fs::path& directory, long limit, const char* heap) {
  TerminalRun result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
  const std::string slave_name = ::ptsname(master);
  // Held open by the test, so that the terminal's modes can be read after
  // the program has ended.
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // No line-feed translation, so the report reads as the program wrote it.
  termios before{};
  ::tcgetattr(slave, &before);
  before.c_oflag &= static_cast<tcflag_t>(~ONLCR);
  ::tcsetattr(slave, TCSANOW, &before);
  const std::string binary = FACETUP_BINARY;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int tty = ::open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(tty, STDIN_FILENO);
    ::dup2(tty, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);  // the loader's complaints are not the program's screen
    ::close_range(3, ~0U, 0);
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    ::alarm(20);
    ::setenv(kTunables, heap, 1);
    rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_AS, &lim);
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("scene"), nullptr};
    ::execv(binary.c_str(), argv);
    ::_exit(121);
  }
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) result.shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (result.shown.find("Hit any key to return to system") != std::string::npos) (void)!::write(master, "x", 1);
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // What the program wrote just before it ended.
  for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    result.shown.append(buffer, static_cast<std::size_t>(n));
  }
  termios after{};
  result.modes_given_back = ::tcgetattr(slave, &after) == 0 && same_modes(before, after);
  ::close(slave);
  ::close(master);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TEST_P(MemoryTest, OnATerminalTheTerminalIsGivenBack) {
  constexpr std::string_view kHideCursor = "\x1b[?25l";
  constexpr std::string_view kShowCursor = "\x1b[?25h";
  std::vector<TerminalRun> runs;
  const auto outcomes = sweep(scene, [&](long limit) {
    TerminalRun r = run_on_a_terminal(dir.path(), limit, GetParam());
    std::string shown = r.shown;
    runs.push_back(std::move(r));
    return collect(limit, runs.back().exit_status, runs.back().signal, std::move(shown));
  });
  expect_whole_or_out_of_memory(outcomes, scene);
  for (const TerminalRun& r : runs) {
    if (r.exit_status != 0 && r.exit_status != 7) continue;  // not started, or told above
    EXPECT_TRUE(r.modes_given_back) << "exit " << r.exit_status;
    const auto hidden = r.shown.rfind(kHideCursor);
    if (hidden != std::string::npos) {
      EXPECT_NE(r.shown.find(kShowCursor, hidden), std::string::npos) << "exit " << r.exit_status;
    }
  }
}

std::string heap_name(const ::testing::TestParamInfo<const char*>& p) {
  return p.param == kHeapAsUsual ? "HeapAsUsual" : "HeapInSmallSteps";
}

INSTANTIATE_TEST_SUITE_P(Heaps, MemoryTest, ::testing::Values(kHeapInSmallSteps, kHeapAsUsual), heap_name);

// --- gathered blocks where memory is tight ------------------------------------
// Gathering the raw file's blocks into windows is a shortcut of writing
// them block by block, and a window's memory (its blocks, and what the
// system needs to write them in one go) is more than a block's. Where that
// memory cannot be had the blocks go one by one, so a limit at which block
// by block converts the whole scene converts it gathered too.

// The same scene converted under the same limit in two folders: one where
// room can be set aside, so that the raw file's blocks are gathered, and one
// on a small disk, never far enough from full for room to be set aside,
// where every block is a write of its own.
class GatheringUnderMemoryTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no address-space limit under which the program starts";
#endif
    if (!testing_support::room_can_be_set_aside(dir))
      GTEST_SKIP() << "the temporary folder's file system cannot set room aside (fallocate)";
    if (!disk.mounted())
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.why() << "; needs root with CAP_SYS_ADMIN)";
    ASSERT_FALSE(testing_support::room_can_be_set_aside(disk.where())) << "room set aside on the small disk";
    write_file(dir / "scene.pov", scene.pov);
    write_file(disk.where() / "scene.pov", scene.pov);
  }

  Outcome run_in(const fs::path& where, long limit) {
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = where;
    o.alarm_seconds = 20;
    o.address_space_limit = limit;
    o.environment = {{kTunables, GetParam()}};
    const RunResult r = testing_support::run_facetup(o);
    return outcome_in(where, limit, r.exit_status, r.signal, r.stdout_bytes);
  }
  Outcome gathered(long limit) { return run_in(dir.path(), limit); }
  Outcome block_by_block(long limit) { return run_in(disk.where(), limit); }

  // The lowest limit, to 4 KiB, at which block by block converts the whole
  // scene (more memory never converting less); 0 if 256 MiB is too little.
  long lowest_whole_limit() {
    long too_little = 1024 * kKiB;
    long enough = 256 * 1024 * kKiB;
    if (!whole_run(block_by_block(enough), scene)) return 0;
    while (enough - too_little > 4 * kKiB) {
      const long middle = (too_little + enough) / 2 / (4 * kKiB) * (4 * kKiB);
      (whole_run(block_by_block(middle), scene) ? enough : too_little) = middle;
    }
    return enough;
  }

  // A raw file of about 620 KB: two windows and a part.
  const Scene scene = testing_support::scene_of(16000);
  TempDir dir;
  testing_support::SmallDisk disk{dir / "small", 8 * 1024 * 1024};
};

TEST_P(GatheringUnderMemoryTest, NoLimitMakesAGatheredRunFailThatBlockByBlockCompletes) {
  const long lowest = lowest_whole_limit();
  ASSERT_GT(lowest, 0) << "block by block never converted the whole scene";
  // From a little below that limit, where block by block runs out of
  // memory too, to a window's memory and more above it, where gathering has
  // all it needs.
  int out_of_memory = 0;
  const long highest = lowest + static_cast<long>(runtime::kWindowBytes) + 64 * kKiB;
  for (long limit = lowest - 64 * kKiB; limit <= highest; limit += 4 * kKiB) {
    const Outcome alone = block_by_block(limit);
    const Outcome gathering = gathered(limit);
    const std::string at = std::to_string(limit / kKiB) + " KiB (block by block whole from " +
                           std::to_string(lowest / kKiB) + " KiB): ";
    const std::string& shown = gathering.output;
    ASSERT_EQ(gathering.exit_status, alone.exit_status)
        << at << gathering.raw.size() << " bytes kept, signal " << gathering.signal << ", the output ending\n"
        << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
    if (whole_run(alone, scene)) {
      EXPECT_EQ(gathering.raw, alone.raw) << at;
      EXPECT_EQ(gathering.output, alone.output) << at;
    } else if (alone.exit_status == 7) {
      // Both out of memory, perhaps at different points: each kept a
      // beginning of the raw file and gave the report.
      ++out_of_memory;
      EXPECT_EQ(gathering.raw, scene.raw.substr(0, gathering.raw.size())) << at;
      EXPECT_TRUE(ends_with_report(gathering.output, "Out of memory")) << at;
    }
  }
  EXPECT_GT(out_of_memory, 0) << "block by block never ran out of memory below " << lowest / kKiB << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Heaps, GatheringUnderMemoryTest, ::testing::Values(kHeapInSmallSteps, kHeapAsUsual),
                         heap_name);

}  // namespace
