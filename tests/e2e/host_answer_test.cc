// Answers of the host that are not a plain file: a named pipe with a reader
// as the raw file, a failing system call on the way to the raw file.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scenes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Scene;
using testing_support::scene_of;
using testing_support::write_file;

std::size_t reports_in(const std::string& output) {
  const std::regex report(" in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(output.begin(), output.end(), report), std::sregex_iterator()));
}

TEST(HostAnswers, ANamedPipeWithAReaderTakesTheRawData) {
  // Far more than a pipe holds, so the data stream while the reader reads.
  const Scene s = scene_of(5000);
  TempDir dir;
  write_file(dir / "scene.pov", s.pov);
  const fs::path raw = dir / "SCENE.raw";
  ASSERT_EQ(::mkfifo(raw.c_str(), 0600), 0);
  // The reader is there before the program starts (opened without waiting
  // for a writer) and reads until the program has closed its end.
  const int reader = ::open(raw.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string taken;
  RunOptions o;
  o.arguments = {"scene"};
  o.directory = dir.path();
  o.alarm_seconds = 30;
  o.while_running = [&](int) {
    for (int quiet = 0; quiet < 300;) {
      pollfd p{reader, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        ++quiet;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) taken.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && (p.revents & POLLHUP) != 0)) break;  // the writer has gone
    }
  };
  const RunResult r = testing_support::run_facetup(o);
  ::close(reader);
  EXPECT_EQ(r.exit_status, 0) << r.stdout_bytes.substr(r.stdout_bytes.size() > 200 ? r.stdout_bytes.size() - 200 : 0);
  EXPECT_EQ(reports_in(r.stdout_bytes), 0u);
  EXPECT_EQ(taken, s.raw);
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

// Runs facetup under strace with every fcntl call failing.
TEST(HostAnswers, AFailingCallOnTheRawFileIsReported) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const Scene s = scene_of(3);
  TempDir dir;
  write_file(dir / "scene.pov", s.pov);
  const std::string command = "cd '" + dir.path().string() + "' && strace -f -o /dev/null -e inject=fcntl:error=EIO '" +
                              FACETUP_BINARY + "' scene < /dev/null > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string out = read_file(dir / "out.txt");
  // The flags of the raw file could not be read: reported, not guessed.
  EXPECT_EQ(WEXITSTATUS(status), 57) << out << read_file(dir / "err.txt");
  EXPECT_EQ(reports_in(out), 1u) << out;
  EXPECT_NE(out.find("\r\nDevice I/O error in module FACETUP"), std::string::npos) << out;
  EXPECT_EQ(read_file(dir / "SCENE.raw"), "");
}

}  // namespace
