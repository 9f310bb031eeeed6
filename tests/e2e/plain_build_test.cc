// Which way the binary takes by default. A build made with
// FACETUP_SHORTCUTS=OFF runs the plain rules alone, and the whole end-to-end
// suite runs against it, on real files, pipes, terminals and full disks: the
// raw file then goes out block by block, where the quick way gathers its
// blocks into windows of 256 KiB.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/shell.h"

namespace {

using testing_support::have;
using testing_support::read_file;
using testing_support::scene_of;
using testing_support::shell;
using testing_support::TempDir;
using testing_support::write_file;

// The sizes of the writes to the raw file in an strace log (of one block or
// of many at once).
std::vector<std::size_t> raw_writes(const std::string& trace) {
  std::vector<std::size_t> sizes;
  std::string raw_fd;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t result = line.rfind("= ");
    if (result == std::string::npos) continue;
    const std::string value = line.substr(result + 2, line.find(' ', result + 2) - result - 2);
    if (line.starts_with("openat(") && line.find("SCENE.raw\"") != std::string::npos) raw_fd = value;
    if (raw_fd.empty()) continue;
    if (line.starts_with("write(" + raw_fd + ",") || line.starts_with("writev(" + raw_fd + ",")) {
      sizes.push_back(std::stoul(value));
    }
  }
  return sizes;
}

TEST(PlainBuildTest, TheRawFileGoesOutAsTheDefaultWayWrites) {
  if (!have("strace")) GTEST_SKIP() << "needs strace";
  const auto s = scene_of(20000);  // about 700 KB of raw file
  TempDir dir;
  write_file(dir / "scene.pov", s.pov);
  ASSERT_EQ(shell("cd '" + dir.path().string() + "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=openat,write,writev "
                  "-o trace.txt '" + FACETUP_BINARY + "' scene < /dev/null > out.txt"),
            0);
  EXPECT_EQ(read_file(dir / "SCENE.raw"), s.raw);
  const std::vector<std::size_t> sizes = raw_writes(read_file(dir / "trace.txt"));
  ASSERT_FALSE(sizes.empty());
  std::size_t largest = 0;
  for (const std::size_t n : sizes) largest = std::max(largest, n);
  if (runtime::kShortcutsByDefault) {
    EXPECT_EQ(largest, std::size_t{256} << 10);
  } else {
    EXPECT_EQ(largest, runtime::kBlockBytes);
  }
}

}  // namespace
