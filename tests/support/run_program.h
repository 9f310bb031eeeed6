// Runs the real facetup binary for end-to-end tests.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::vector<std::string> arguments;
  std::filesystem::path directory;           // where it runs
  std::optional<std::string> stdin_bytes;    // redirected standard input; none: /dev/null
  bool stdin_from_pipe = false;              // stdin_bytes in a pipe whose writer has closed it, else a file
  std::optional<long> file_size_limit;       // RLIMIT_FSIZE in bytes
  std::optional<long> open_files_limit;      // RLIMIT_NOFILE
  std::optional<long> address_space_limit;   // RLIMIT_AS in bytes, set just before the program starts
  std::vector<std::pair<std::string, std::string>> environment;  // added to the program's environment
  bool stdout_to_pipe = false;               // else to a regular file
  std::optional<std::size_t> close_pipe_after;  // the reader stops after this many bytes
  // With stdout_to_pipe: once the reader has this many bytes, `signal` is
  // sent to the program, and the reader goes on to the end. The pipe holds
  // the program back, so it is still converting when the signal comes.
  std::optional<std::size_t> signal_after_bytes;
  int signal = 0;
  // With stdout_to_pipe: once the reader has this many bytes it stops
  // reading but keeps the pipe open until the program has ended, as a
  // pager that waits for its user does. With `signal` set (and no
  // signal_after_bytes), the signal is sent once the program waits to write.
  std::optional<std::size_t> stop_reading_after;
  // Runs the program as this user and group (set after the folder is
  // entered), so that permission bits count even when the tests run as root.
  // The program then exits with kCannotChangeUser if that is not allowed.
  std::optional<unsigned> user_id;
  // A run that takes longer than this is ended by SIGALRM (alarm(2) before
  // the program starts), so a program that hangs fails its test instead of
  // holding up the suite.
  std::optional<unsigned> alarm_seconds;
  // Called with the program's process id once it runs, before its output is
  // read and its end awaited: a test acts on the running program here.
  std::function<void(int pid)> while_running;
  // The standard streams (0, 1, 2) the program starts with closed.
  std::vector<int> closed_streams;
  // Signals the program starts with ignored, as under nohup or as a
  // background job of a shell without job control.
  std::vector<int> ignored_signals;
  // Runs the program as a shell runs a job: in a process group of its own
  // below a session leader that waits for it, so that SIGTSTP, SIGTTIN and
  // SIGTTOU stop it. (A program that leads a session of its own is in an
  // orphaned process group, where the system throws such stops away.)
  // while_running is then given the program's id, not the leader's.
  bool as_a_job = false;
  // The binary to run; none: the one just built.
  std::optional<std::filesystem::path> binary;
};

inline constexpr int kCannotRunTheBinary = 121;

// A copy of the binary just built in a folder of its own that every user
// may enter (below the system's temporary folder), for runs as another
// user, who may not reach the build folder (a clone inside a folder of mode
// 0700). Removed at the end.
class ReachableBinary {
 public:
  ReachableBinary();
  ~ReachableBinary();
  ReachableBinary(const ReachableBinary&) = delete;
  ReachableBinary& operator=(const ReachableBinary&) = delete;
  // Empty when it could not be made.
  const std::filesystem::path& path() const { return binary_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path binary_;
};

// Waits until `pid` sleeps in a read or a write of a pipe (`what` is
// "pipe_read" or "pipe_write"), for kBlockedPatienceSeconds at most; false,
// with a line on the standard error saying so, when it gave up.
inline constexpr int kBlockedPatienceSeconds = 20;
bool wait_until_blocked_in(int pid, std::string_view what);
// Opens the named pipe `fifo` for writing once `pid` has opened it for
// reading, for kBlockedPatienceSeconds at most; -1, with a line on the
// standard error saying so, when the program ended first or the wait gave
// up (a plain open would wait for ever for a reader that never comes).
int open_pipe_to(int pid, const std::filesystem::path& fifo);
// The alarm (RunOptions::alarm_seconds) that ends a program that stays
// stuck where a test waits for it to sleep: well beyond the test's own
// patience, so that the test gives up and says why before the alarm comes.
inline constexpr int kStuckAlarmSeconds = 3 * kBlockedPatienceSeconds;

inline constexpr int kCannotChangeUser = 122;
// The unprivileged user present on every Debian system.
inline constexpr unsigned kNobody = 65534;

struct RunResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;  // standard error is a file (not a terminal)
  long peak_rss_kb = 0;  // the program's peak resident memory (wait4)
  // False when, told to signal the program once it waits to write to the
  // pipe (stop_reading_after with a signal), the wait for that gave up.
  bool blocked_as_expected = true;
};

// Runs facetup in its own session (no controlling terminal), so nothing is
// drawn on the terminal of whoever runs the tests.
RunResult run_facetup(const RunOptions& options);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);
// A folder made below `dir` whose path is `length` characters long (folders
// of at most 60 characters each).
std::filesystem::path folder_of_length(const std::filesystem::path& dir, std::size_t length);

// A fresh folder below the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
