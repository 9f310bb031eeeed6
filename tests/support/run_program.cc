/*
 * Runs the facetup binary as a child process under the conditions a test asks for, and collects
 * how it ended and what it wrote. The parent prepares files and pipes in a temporary folder and
 * forks. The child applies the requested settings in a fixed order and then becomes the program,
 * while the parent feeds, signals, drains and finally reaps it. Helpers poll /proc or a named
 * pipe, so a test can act once the program has reached a known point. Two classes own temporary
 * folders, one for general use and one for a copy of the binary that other users can reach.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

// Polls the kernel function name in /proc every 10 ms. `what` needs only to be part of it, so
// "pipe_write" also matches a longer name that contains it.
bool wait_until_blocked_in(int pid, std::string_view what) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBlockedPatienceSeconds);
  std::string last;
  while (std::chrono::steady_clock::now() < until) {
    last = read_file(wchan);
    if (last.find(what) != std::string::npos) return true;
    ::usleep(10000);
  }
  std::fprintf(stderr, "gave up after %d s waiting for process %d to sleep in %.*s (it was in \"%s\")\n",
               kBlockedPatienceSeconds, pid, static_cast<int>(what.size()), what.data(), last.c_str());
  return false;
}

namespace {
// Whether `pid` has ended (a zombie not yet waited for counts as ended).
bool has_ended(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold spaces or a ')', so the last ')' is the one that ends
  // it. The state letter stands two characters later: in "7 (a) b) Z 1" that is the 'Z'. Text too
  // short to hold a state counts as ended.
  const std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= stat.size() || stat[after_name + 2] == 'Z';
}
}  // namespace

int open_pipe_to(int pid, const std::filesystem::path& fifo) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBlockedPatienceSeconds);
  while (std::chrono::steady_clock::now() < until) {
    // Without a reader a writer's open that may not wait fails with ENXIO.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Only the open must not wait. The flag is cleared again so that the caller's writes block on
    // a full pipe in the usual way.
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) break;
    if (has_ended(pid)) {
      std::fprintf(stderr, "process %d ended before it opened %s\n", pid, fifo.c_str());
      return -1;
    }
    ::usleep(1000);
  }
  std::fprintf(stderr, "gave up after %d s waiting for process %d to open %s\n", kBlockedPatienceSeconds, pid,
               fifo.c_str());
  return -1;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "facetup-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ReachableBinary::ReachableBinary() {
  std::string pattern = (fs::temp_directory_path() / "facetup-bin-XXXXXX").string();
  // Failure is not thrown here: `binary_` stays empty, and the caller has to check path() before
  // using it.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  std::error_code ec;
  // mkdtemp makes the folder with mode 0700, which would keep another user from reaching the copy.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec, ec);
  const fs::path copy = folder_ / "facetup";
  if (ec || !fs::copy_file(FACETUP_BINARY, copy, ec) || ec) return;
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, ec);
  if (!ec) binary_ = copy;
}

ReachableBinary::~ReachableBinary() {
  std::error_code ec;
  // Tests the folder, not the binary, so a folder whose copy failed is removed too. The error code
  // overload keeps the destructor from throwing.
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

namespace {

// In the new session's leader: the program goes on in a child of its own
// process group, whose id goes to `report`; the leader waits for it and
// ends as it ended. Returns in that child only.
void lead_the_job(int report) {
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    return;
  }
  // The id has to be sent before the next call closes `report` along with all other descriptors.
  // The leader must not keep them: a write end of the output pipe left open here would hold back
  // the reader's end of file until the leader ended.
  if (job > 0) (void)!::write(report, &job, sizeof job);
  ::close_range(0, ~0U, 0);
  int status = 0;
  while (job > 0 && ::waitpid(job, &status, 0) < 0) {
  }
  if (job < 0 || WIFEXITED(status)) ::_exit(job < 0 ? 120 : WEXITSTATUS(status));
  // The leader dies of the same signal as the job, so that the parent's wait4 reports that signal.
  // Its own core limit is zero, so repeating a SIGQUIT leaves no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(WTERMSIG(status), SIG_DFL);
  ::raise(WTERMSIG(status));
  ::_exit(128 + WTERMSIG(status));
}

}  // namespace

RunResult run_facetup(const RunOptions& options) {
  TempDir io;
  const fs::path in_path = io / "stdin";
  const fs::path out_path = io / "stdout";
  const fs::path err_path = io / "stderr";
  if (options.stdin_bytes) write_file(in_path, *options.stdin_bytes);
  int pipe_fds[2] = {-1, -1};
  if (options.stdout_to_pipe && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  int in_pipe[2] = {-1, -1};
  if (options.stdin_from_pipe) {
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    const std::string bytes = options.stdin_bytes.value_or("");
    // Nobody reads yet, since the child is forked later, so the bytes must fit into the pipe's
    // buffer or this write would wait for ever.
    if (::write(in_pipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("stdin pipe write failed");
    ::close(in_pipe[1]);
  }

  // With as_a_job, the leader tells the program's id through this pipe.
  int job_pipe[2] = {-1, -1};
  if (options.as_a_job && ::pipe2(job_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    // Only the job comes back from this call, so everything below runs in the program's own
    // process; the leader exits inside it.
    if (options.as_a_job) lead_the_job(job_pipe[1]);
    const int in = options.stdin_from_pipe ? in_pipe[0]
                   : options.stdin_bytes  ? ::open(in_path.c_str(), O_RDONLY)
                                          : ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    if (options.stdout_to_pipe) {
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    } else {
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
    }
    // Standard error a file too, never the terminal of whoever runs the
    // tests: the program tells a terminal there what a file is not told.
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(120);
    if (options.user_id) {
      const auto id = static_cast<uid_t>(*options.user_id);
      // The user id goes last, because without root's rights the groups could no longer be
      // changed. The redirections are already open by now, so the new user needs no access to the
      // private folder that holds them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(kCannotChangeUser);
    }
    if (options.file_size_limit) {
      rlimit lim{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.open_files_limit) {
      rlimit lim{static_cast<rlim_t>(*options.open_files_limit), static_cast<rlim_t>(*options.open_files_limit)};
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    // The program starts with the three standard streams only, as from a
    // shell: a descriptor left over from here would count against its limit.
    ::close_range(3, ~0U, 0);
    for (const int fd : options.closed_streams) ::close(fd);
    // An ignored signal stays ignored across execv, whereas a handler would be reset.
    for (const int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    // A signal that dumps core (SIGQUIT) leaves no core file behind.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A pending alarm survives execv but is not inherited through fork, so it is set here, in the
    // process that becomes the program.
    if (options.alarm_seconds) ::alarm(*options.alarm_seconds);
    std::vector<char*> argv;
    std::string binary = options.binary ? options.binary->string() : std::string(FACETUP_BINARY);
    argv.push_back(binary.data());
    // execv wants writable strings, hence the copy. It is complete before pointers into it are
    // taken, and it is not resized afterwards.
    std::vector<std::string> args = options.arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    // Last of all: from here on this process may not grow beyond the limit.
    if (options.address_space_limit) {
      rlimit lim{static_cast<rlim_t>(*options.address_space_limit), static_cast<rlim_t>(*options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(kCannotRunTheBinary);
  }

  if (options.stdin_from_pipe) ::close(in_pipe[0]);
  RunResult result;
  pid_t program = pid;
  if (options.as_a_job) {
    ::close(job_pipe[1]);
    // Waits for the leader's report. If its fork failed, the pipe closes without data and the
    // leader's id is used instead.
    if (::read(job_pipe[0], &program, sizeof program) != sizeof program) program = pid;
    ::close(job_pipe[0]);
  }
  if (options.while_running) options.while_running(program);
  if (options.stdout_to_pipe) {
    ::close(pipe_fds[1]);
    char buffer[4096];
    bool signalled = false;
    for (;;) {
      // The limits are checked between reads of up to 4096 bytes, so more than asked may be
      // collected: with a limit of 5000, a first read of 4096 is followed by another, ending at up
      // to 8192. A limit of 0 stops before any read.
      if (options.close_pipe_after && result.stdout_bytes.size() >= *options.close_pipe_after) break;
      if (options.signal_after_bytes && !signalled && result.stdout_bytes.size() >= *options.signal_after_bytes) {
        ::kill(pid, options.signal);
        signalled = true;
      }
      if (options.stop_reading_after && result.stdout_bytes.size() >= *options.stop_reading_after) break;
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.stdout_bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (options.stop_reading_after && options.signal != 0 && !options.signal_after_bytes) {
      result.blocked_as_expected = wait_until_blocked_in(pid, "pipe_write");
      ::kill(pid, options.signal);
    }
    // Closing before the wait lets a program that still writes find its reader gone. With
    // stop_reading_after the end stays open until wait4 has returned, so such a program stays
    // blocked instead.
    if (!options.stop_reading_after) ::close(pipe_fds[0]);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  if (options.stdout_to_pipe && options.stop_reading_after) ::close(pipe_fds[0]);
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // Output sent through a pipe was gathered in the loop above; only a file is read here, while
  // `io` still keeps its folder.
  if (!options.stdout_to_pipe) result.stdout_bytes = read_file(out_path);
  result.stderr_bytes = read_file(err_path);
  // (What a sanitizer says there stays in the test's log.)
  if (!result.stderr_bytes.empty()) std::fwrite(result.stderr_bytes.data(), 1, result.stderr_bytes.size(), stderr);
  return result;
}

}  // namespace testing_support
