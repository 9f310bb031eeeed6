// Faults around a conversion, on the real binary: a full disk, refused
// access, a missing folder, no file handles left, a reader that goes away,
// stop signals. Each case shows what the user sees (the report and the exit
// status), what the raw file keeps, and that the scene file is untouched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "runtime/channels/text_channel.h"
#include "tests/support/run_program.h"
#include "tests/support/scenes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Scene;
using testing_support::scene_of;
using testing_support::write_file;

// The last line of the output is the report of `text`.
bool ends_with_report(const std::string& output, const std::string& text) {
  const std::regex report("\r\n" + text + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  return std::regex_search(output, report);
}

// The highest count the progress rows showed.
int last_count_shown(const std::string& output) {
  const std::regex row(" *([0-9]+) triangles processed\\.\r\n");
  int last = 0;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), row); it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[1]);
  return last;
}

std::size_t complete_lines(const std::string& raw) {
  std::size_t n = 0;
  for (std::size_t at = raw.find("\r\n"); at != std::string::npos; at = raw.find("\r\n", at + 2)) ++n;
  return n;
}

class FaultTest : public ::testing::Test {
 protected:
  TempDir dir;

  void put_scene(const Scene& s) { write_file(dir / "scene.pov", s.pov); }
  RunOptions options() {
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    o.alarm_seconds = 60;
    return o;
  }
  // SIGTERM comes once the program sleeps in `wchan`; a program that
  // stays stuck is ended by SIGALRM.
  RunOptions terminated_when_blocked_in(std::string wchan) {
    RunOptions o = options();
    o.alarm_seconds = testing_support::kStuckAlarmSeconds;
    o.while_running = [wchan](int pid) {
      EXPECT_TRUE(testing_support::wait_until_blocked_in(pid, wchan));
      ::kill(pid, SIGTERM);
    };
    return o;
  }
  std::string raw() { return read_file(dir / "SCENE.raw"); }
  bool has_raw() { return fs::exists(dir / "SCENE.raw"); }
};

// The count the progress rows show when a file-size limit of `limit` bytes
// stops the run, as written block by block: the block the limit cuts goes
// out when the first byte after it comes (or at the close), and the row of
// the triangle whose line holds that byte is not shown yet.
int count_shown_at_limit(const Scene& s, long limit, int triangles) {
  const std::size_t next_block = (static_cast<std::size_t>(limit) / 512 + 1) * 512;
  if (next_block >= s.raw.size()) return triangles;
  const int lines_before = static_cast<int>(complete_lines(s.raw.substr(0, next_block)));
  return lines_before - 1;  // the first line is the object's name
}

TEST_F(FaultTest, FullDiskKeepsEveryByteTheSystemTook) {
  struct Case {
    int triangles;
    long limit;
    const char* what;
  };
  constexpr long kWindow = runtime::kWindowBytes;  // the raw file's blocks are written this many bytes at a time
  const Case cases[] = {
      {200, 1300, "the third block taken in part (a short write)"},
      {200, 1024, "the third block refused whole"},
      // Less than a block: it is written when the channel closes at the end.
      {10, 100, "the last block, at the close"},
      {30000, kWindow - 100, "a block inside the first window taken in part"},
      {30000, kWindow, "the first block after the first window refused whole"},
      {30000, 2 * kWindow + 700, "a block inside the third window taken in part"},
      {30000, 4 * kWindow, "the first block after the fourth window refused whole"},
  };
  for (const Case& c : cases) {
    const Scene s = scene_of(c.triangles);
    TempDir d;
    write_file(d / "scene.pov", s.pov);
    RunOptions o = options();
    o.directory = d.path();
    o.file_size_limit = c.limit;
    o.stdout_to_pipe = true;  // the limit binds regular files only
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, 61) << c.what;
    EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Disk full")) << c.what << ": " << r.stdout_bytes.substr(0, 200);
    EXPECT_EQ(read_file(d / "SCENE.raw"), s.raw.substr(0, static_cast<std::size_t>(c.limit))) << c.what;
    EXPECT_EQ(read_file(d / "scene.pov"), s.pov) << c.what;
    EXPECT_EQ(last_count_shown(r.stdout_bytes), count_shown_at_limit(s, c.limit, c.triangles)) << c.what;
  }
}

TEST_F(FaultTest, RawNamesThatAreNoNewFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& raw)> make;
    int error;
    std::string text;
  };
  const Scene s = scene_of(3);
  const Case cases[] = {
      // The scene under another name is the scene: refused, left alone.
      {"a hard link to the scene", [](const fs::path& raw) { fs::create_hard_link(raw.parent_path() / "scene.pov", raw); },
       55, "File already open"},
      {"a symbolic link to the scene", [](const fs::path& raw) { fs::create_symlink("scene.pov", raw); }, 55,
       "File already open"},
      {"a folder", [](const fs::path& raw) { fs::create_directory(raw); }, 75, "Path/File access error"},
      // A character device fails its first write.
      {"a link to /dev/full", [](const fs::path& raw) { fs::create_symlink("/dev/full", raw); }, 57,
       "Device I/O error"},
      {"a link to /dev/null", [](const fs::path& raw) { fs::create_symlink("/dev/null", raw); }, 0, ""},
      // Waiting for a reader would hold the program for good.
      {"a named pipe nobody reads", [](const fs::path& raw) { ::mkfifo(raw.c_str(), 0644); }, 68,
       "Device unavailable"},
  };
  for (const Case& c : cases) {
    TempDir d;
    write_file(d / "scene.pov", s.pov);
    c.make(d / "SCENE.raw");
    RunOptions o = options();
    o.directory = d.path();
    o.alarm_seconds = 10;
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, c.error) << c.what;
    EXPECT_EQ(ends_with_report(r.stdout_bytes, c.text), c.error != 0) << c.what << ": " << r.stdout_bytes;
    EXPECT_EQ(read_file(d / "scene.pov"), s.pov) << c.what;
  }
}

// Refusals by the file system's permission bits. Root passes them all, so
// as root the program runs as the unprivileged user instead.
class RefusalTest : public FaultTest {
 protected:
  void SetUp() override {
    // The unprivileged user must reach the folder and read the scene.
    fs::permissions(dir.path(), fs::perms::all);
  }
  // The unprivileged user runs a copy of the binary: the build folder may
  // lie where only its owner can reach it (a clone in a folder of mode 0700).
  RunResult run_refused() {
    RunOptions o = options();
    if (::geteuid() == 0) {
      o.user_id = testing_support::kNobody;
      o.binary = binary.path();
      if (binary.path().empty()) skip_reason = "no copy of the program could be made for the unprivileged user";
    }
    if (!skip_reason.empty()) return {};
    RunResult r = run_facetup(o);
    if (r.exit_status == testing_support::kCannotChangeUser) skip_reason = "running as root and cannot become another user";
    if (o.user_id && r.exit_status == testing_support::kCannotRunTheBinary)
      skip_reason = "the unprivileged user cannot run the program's copy in " + binary.path().parent_path().string() +
                    " (a temporary folder mounted noexec?)";
    return r;
  }
  testing_support::ReachableBinary binary;
  std::string skip_reason;
};

TEST_F(RefusalTest, ReadOnlyOutputFolder) {
  const Scene s = scene_of(3);
  put_scene(s);
  fs::permissions(dir / "scene.pov", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const RunResult r = run_refused();
  if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
  EXPECT_EQ(r.exit_status, 75);
  EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Path/File access error")) << r.stdout_bytes;
  EXPECT_FALSE(has_raw());
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

TEST_F(RefusalTest, ReadOnlyRawFileKeepsItsContents) {
  const Scene s = scene_of(3);
  put_scene(s);
  write_file(dir / "SCENE.raw", "an older raw file\r\n");
  fs::permissions(dir / "SCENE.raw", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult r = run_refused();
  if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
  EXPECT_EQ(r.exit_status, 75);
  EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Path/File access error")) << r.stdout_bytes;
  EXPECT_EQ(raw(), "an older raw file\r\n");
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

TEST_F(RefusalTest, UnreadableSceneCreatesNoRawFile) {
  const Scene s = scene_of(3);
  put_scene(s);
  fs::permissions(dir / "scene.pov", fs::perms::none);
  const RunResult r = run_refused();
  if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
  EXPECT_EQ(r.exit_status, 75);
  EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Path/File access error")) << r.stdout_bytes;
  EXPECT_FALSE(has_raw());
  fs::permissions(dir / "scene.pov", fs::perms::owner_read);
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

TEST_F(RefusalTest, AFolderThatIsNotListedTakesANewRawFileAsItIsSpelled) {
  // A drop folder (mode 333: written and searched, never listed): the scene
  // in its exact spelling is found, and the raw file, not there in its
  // exact spelling, is made as row 1 spells it. An older raw file in
  // another letter case cannot be seen there, and stays as it was.
  for (const bool older_raw : {false, true}) {
    TempDir d;
    const Scene s = scene_of(3);
    write_file(d / "SCENE.pov", s.pov);
    if (older_raw) write_file(d / "scene.raw", "an older raw file\r\n");
    fs::permissions(d.path(), fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                  fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
    RunOptions o = options();
    o.directory = d.path();
    if (::geteuid() == 0) {
      o.user_id = testing_support::kNobody;
      o.binary = binary.path();
      if (binary.path().empty()) GTEST_SKIP() << "no copy of the program could be made for the unprivileged user";
    }
    const RunResult r = run_facetup(o);
    if (r.exit_status == testing_support::kCannotChangeUser || r.exit_status == testing_support::kCannotRunTheBinary)
      GTEST_SKIP() << "the program cannot be run as the unprivileged user here";
    EXPECT_EQ(r.exit_status, 0) << older_raw << ": " << r.stdout_bytes;
    fs::permissions(d.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(d / "SCENE.raw"), s.raw) << older_raw;
    if (older_raw) {
      EXPECT_EQ(read_file(d / "scene.raw"), "an older raw file\r\n");
    }
  }
}

TEST_F(FaultTest, MissingFolderAndNoFileHandles) {
  struct Case {
    std::string argument;
    std::optional<long> open_files;
    int error;
    std::string text;
    bool raw_created;
  };
  const Case cases[] = {
      {"nodir/scene", std::nullopt, 76, "Path not found", false},
      // Standard input, output and error take descriptors 0 to 2 and the
      // scene the fourth, so the raw file finds none. (With three, the
      // system could not even load the program's libraries.)
      {"scene", 4, 67, "Too many files", false},
  };
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks take descriptors while the program runs
    // and fail without them; the limit would catch them, not the program.
    if (c.open_files) continue;
#endif
    TempDir d;
    write_file(d / "scene.pov", s.pov);
    RunOptions o = options();
    o.directory = d.path();
    o.arguments = {c.argument};
    o.open_files_limit = c.open_files;
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, c.error) << c.argument;
    EXPECT_TRUE(ends_with_report(r.stdout_bytes, c.text)) << c.argument << ": " << r.stdout_bytes;
    EXPECT_EQ(fs::exists(d / "SCENE.raw"), c.raw_created) << c.argument;
    EXPECT_EQ(read_file(d / "scene.pov"), s.pov) << c.argument;
  }
}

TEST_F(FaultTest, ReaderClosingThePipeDoesNotStopTheConversion) {
  // Far more progress output than a pipe holds, so writes really fail.
  const Scene s = scene_of(5000);
  put_scene(s);
  RunOptions o = options();
  o.stdout_to_pipe = true;
  o.close_pipe_after = 10;  // as `| head -c 10`
  const RunResult r = run_facetup(o);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(raw(), s.raw);
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

TEST_F(FaultTest, ClosedStandardStreams) {
  // A file opened would take the lowest descriptor free: the scene read as
  // keys (triangles lost), progress rows written into the raw file. A scene
  // far larger than one read of it shows both.
  const Scene s = scene_of(5000);
  put_scene(s);
  const std::vector<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    RunOptions o = options();
    o.closed_streams = closed;
    const RunResult r = run_facetup(o);
    const std::string which = ::testing::PrintToString(closed);
    EXPECT_EQ(r.exit_status, 0) << which;
    const std::string kept = raw();
    EXPECT_TRUE(kept == s.raw) << which << ": " << kept.size() << " bytes of " << s.raw.size();
    EXPECT_EQ(read_file(dir / "scene.pov"), s.pov) << which;
  }
}

TEST_F(FaultTest, InputNamedRawIsRefusedAndLeftAlone) {
  const Scene s = scene_of(3);
  write_file(dir / "scene.raw", s.pov);
  RunOptions o = options();
  o.arguments = {"scene.raw"};
  const RunResult r = run_facetup(o);
  EXPECT_EQ(r.exit_status, 55);
  EXPECT_TRUE(ends_with_report(r.stdout_bytes, "File already open")) << r.stdout_bytes;
  EXPECT_EQ(read_file(dir / "scene.raw"), s.pov);
}

TEST_F(FaultTest, StopSignalsWithRedirectedOutputKeepWhatWasWritten) {
  // Output much larger than the pipe, which holds the program back: when
  // the signal comes it is in the middle of the scene.
  const Scene s = scene_of(20000);
  put_scene(s);
  // Every signal that ends a process by default and is not a fault of the
  // program's own; SIGPIPE sent from outside too (one that a write to a
  // closed pipe brings on is that write's failure).
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU,
                        SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    RunOptions o = options();
    o.stdout_to_pipe = true;
    o.signal_after_bytes = 2000;
    o.signal = sig;
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.signal, sig) << "exit status " << r.exit_status;
    const std::string kept = raw();
    // A prefix of the whole output, stopped well before its end, holding
    // every triangle the screen showed as converted.
    EXPECT_LT(kept.size(), s.raw.size()) << sig;
    EXPECT_EQ(kept, s.raw.substr(0, kept.size())) << sig;
    EXPECT_GE(complete_lines(kept), static_cast<std::size_t>(last_count_shown(r.stdout_bytes)) + 1) << sig;
    EXPECT_GT(kept.size(), 512u) << sig;
    // No report: a stop from outside is not an error.
    EXPECT_EQ(r.stdout_bytes.find(" in module FACETUP "), std::string::npos) << sig;
    EXPECT_EQ(read_file(dir / "scene.pov"), s.pov) << sig;
  }
}

TEST_F(FaultTest, StopSignalWhileTheReaderOfStandardOutputWaits) {
  // As `facetup scene | less` with the pager waiting for its user: the
  // pipe fills and stays full, and a signal must still end the program.
  const Scene s = scene_of(20000);
  put_scene(s);
  RunOptions o = options();
  o.stdout_to_pipe = true;
  o.stop_reading_after = 2000;
  o.signal = SIGTERM;  // once the program waits to write
  o.alarm_seconds = testing_support::kStuckAlarmSeconds;  // ends a program that stays stuck (SIGALRM)
  const RunResult r = run_facetup(o);
  EXPECT_TRUE(r.blocked_as_expected);
  EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.exit_status;
  const std::string kept = raw();
  EXPECT_EQ(kept, s.raw.substr(0, kept.size()));
  EXPECT_GE(complete_lines(kept), static_cast<std::size_t>(last_count_shown(r.stdout_bytes)) + 1);
  EXPECT_EQ(read_file(dir / "scene.pov"), s.pov);
}

TEST_F(FaultTest, StopSignalWhileTheSceneWaitsForItsWriter) {
  // A scene read from a named pipe whose writer stalls: the read waits, and
  // a signal must still end the program with everything converted kept.
  const fs::path scene = dir / "scene.pov";
  ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0);
  // Held open at both ends, so the program's open does not wait but its
  // read does, once it has taken all there is.
  const int fifo = ::open(scene.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const Scene s = scene_of(30);  // well within what a pipe holds
  ASSERT_EQ(::write(fifo, s.pov.data(), s.pov.size()), static_cast<ssize_t>(s.pov.size()));
  const RunResult r = run_facetup(terminated_when_blocked_in("pipe_read"));
  ::close(fifo);
  EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.exit_status;
  EXPECT_EQ(raw(), s.raw);
}

TEST_F(FaultTest, StopSignalWhileTheSceneWaitsToBeOpened) {
  // A scene that is a named pipe no writer has opened yet: opening it to
  // read waits, and a signal must still end the program.
  ASSERT_EQ(::mkfifo((dir / "scene.pov").c_str(), 0600), 0);
  const RunResult r = run_facetup(terminated_when_blocked_in("wait_for_partner"));
  EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.exit_status;
  EXPECT_FALSE(has_raw());
}

TEST_F(FaultTest, SignalsIgnoredAtStartStayIgnored) {
  // As `nohup facetup scene &`, or a background job of sh: the hang-up and
  // the interrupt meant for the others pass the program by.
  const Scene s = scene_of(20000);
  put_scene(s);
  RunOptions o = options();
  o.ignored_signals = {SIGHUP, SIGINT, SIGQUIT};
  o.stdout_to_pipe = true;
  o.signal_after_bytes = 2000;
  o.signal = SIGHUP;
  o.while_running = [](int pid) {
    // Once more of each, while the pipe holds the program back.
    EXPECT_TRUE(testing_support::wait_until_blocked_in(pid, "pipe_write"));
    ::kill(pid, SIGINT);
    ::kill(pid, SIGQUIT);
  };
  const RunResult r = run_facetup(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(raw() == s.raw) << raw().size() << " bytes of " << s.raw.size();
}

TEST_F(FaultTest, StopSignalWhileATerminalNamedAsTheRawFileTakesNoMore) {
  // SCENE.raw names a terminal that nobody reads: the writes fill it and
  // then wait. A signal must still end the program, closing it at once.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  fs::create_symlink(::ptsname(master), dir / "SCENE.raw");
  put_scene(scene_of(20000));
  const RunResult r = run_facetup(terminated_when_blocked_in("wait_woken"));
  ::close(master);
  EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.exit_status;
}

// The state letter of a process ('R', 'S', 'T', 'Z', ...), or 0 once it is
// gone; it follows the command name in parentheses.
char state_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether a stopped process stays so for a second: one that the continue
// sent just now has not woken yet still shows as stopped.
bool stays_stopped(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (state_of(pid) != 'T') return false;
    ::usleep(1000);
  }
  return true;
}

// Whether `pid` catches `signal` (its handler's bit in SigCgt).
bool catches(pid_t pid, int signal) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:\t");
  if (at == std::string::npos) return false;
  const unsigned long long caught = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  return ((caught >> (signal - 1)) & 1) != 0;
}

TEST_F(FaultTest, AContinueBeforeTheStopIsActedOnCancelsIt) {
  // A job-control stop and a SIGCONT sent at once, as `kill -TSTP $p; kill
  // -CONT $p` does, while the program converts with no terminal: it has
  // nothing to give back before a stop, so the stop is the system's own,
  // and the system never keeps a process stopped past a continue sent after
  // the stop, however close behind. (A program that caught the stop would
  // stop itself with a stop of its own, later than the continue: the system
  // throws away a continue not yet taken when a stop is sent, and nobody
  // would continue it again.) The scene comes through a named pipe kept
  // full, so the program is busy converting when the signals come.
  constexpr int kTries = 20;
  const fs::path scene = dir / "scene.pov";
  const Scene s = scene_of(60000);
  const std::size_t signals_at = s.pov.size() * 2 / 3;
  for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    int stopped_for_good = 0;
    int caught = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
      fs::remove(scene);
      ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0);
      RunOptions o = options();
      o.alarm_seconds = 30;
      o.as_a_job = true;
      o.while_running = [&](int pid) {
        // The program holds the pipe's other end once this open returns.
        int fifo = testing_support::open_pipe_to(pid, scene);
        if (fifo < 0) return;
        if (catches(pid, sig)) ++caught;
        // Up to the signals in full: the pipe is full up to then, so the
        // program converts rather than waits when they come.
        std::size_t done = 0;
        while (done < signals_at) {
          const ssize_t n = ::write(fifo, s.pov.data() + done, signals_at - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        ::kill(pid, sig);
        // A gap of a few microseconds, as between two kill commands of a
        // shell; a sleep would take longer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(attempt % 8);
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(pid, SIGCONT);
        // The rest without waiting, so that a program stopped for good is
        // seen (and continued) rather than waited for.
        ::fcntl(fifo, F_SETFL, O_NONBLOCK);
        for (;;) {
          const char state = state_of(pid);
          if (state == 'T' && stays_stopped(pid)) {
            ++stopped_for_good;
            ::kill(pid, SIGCONT);
          }
          if (state == 0 || state == 'Z') break;
          if (done == s.pov.size() && fifo >= 0) {
            ::close(fifo);
            fifo = -1;
          }
          const ssize_t n = fifo >= 0 ? ::write(fifo, s.pov.data() + done, s.pov.size() - done) : -1;
          if (n > 0) {
            done += static_cast<std::size_t>(n);
          } else {
            ::usleep(200);
          }
        }
        if (fifo >= 0) ::close(fifo);
      };
      const RunResult r = run_facetup(o);
      EXPECT_EQ(r.exit_status, 0) << sigabbrev_np(sig) << " try " << attempt;
      EXPECT_TRUE(raw() == s.raw) << sigabbrev_np(sig) << " try " << attempt;
    }
    EXPECT_EQ(caught, 0) << "SIG" << sigabbrev_np(sig) << " caught in " << caught << " of " << kTries << " tries";
    EXPECT_EQ(stopped_for_good, 0) << "stopped for good by SIG" << sigabbrev_np(sig) << " in " << stopped_for_good
                                   << " of " << kTries << " tries";
  }
}

TEST_F(FaultTest, AStopSignalKeepsTheWholeLogOfOutputRedirectedToAFile) {
  // Storms of SIGTERM at many points of a run whose progress rows go to a
  // regular file: that file takes all it is owed, as the raw file does, so
  // the log's last count row is the raw file's last whole triangle. (A pipe
  // or a terminal would get only what it takes at once.) The scene comes
  // through a named pipe, so the storm comes while the program converts.
  constexpr int kRuns = 15;
  const fs::path scene = dir / "scene.pov";
  const Scene s = scene_of(40000);
  // The program ends before it has read the rest of the scene: the test's
  // writes then fail rather than end it.
  ::signal(SIGPIPE, SIG_IGN);
  for (int run = 0; run < kRuns; ++run) {
    const std::size_t storm_at = s.pov.size() * static_cast<std::size_t>(run + 1) / (kRuns + 2);
    fs::remove(scene);
    ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0);
    RunOptions o = options();
    o.while_running = [&](int pid) {
      const int fifo = testing_support::open_pipe_to(pid, scene);
      if (fifo < 0) return;
      for (std::size_t done = 0; done < storm_at;) {
        const ssize_t n = ::write(fifo, s.pov.data() + done, storm_at - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      for (int i = 0; i < 10; ++i) ::kill(pid, SIGTERM);
      (void)!::write(fifo, s.pov.data() + storm_at, s.pov.size() - storm_at);
      ::close(fifo);
    };
    const RunResult r = run_facetup(o);
    ASSERT_EQ(r.signal, SIGTERM) << "run " << run << ", exit status " << r.exit_status;
    const std::string kept = raw();
    ASSERT_EQ(kept, s.raw.substr(0, kept.size())) << "run " << run;
    EXPECT_LT(kept.size(), s.raw.size()) << "run " << run;
    // The object's name line comes before the triangles.
    EXPECT_EQ(static_cast<std::size_t>(last_count_shown(r.stdout_bytes)) + 1, complete_lines(kept))
        << "run " << run << ": a log of " << r.stdout_bytes.size() << " bytes";
  }
}

}  // namespace
