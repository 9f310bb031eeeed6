// Running the real facetup.exe on Windows, through the C library's own
// calls: standard input and output are given to it as the handles 0 and 1.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>

#include "tests/support/run_program.h"

namespace testing_support {
namespace fs = std::filesystem;

namespace {

// One word of a command line, as the program's start-up splits it again:
// quoted, with backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Standard input or output replaced for as long as it lives.
class Redirected {
 public:
  Redirected(int fd, const fs::path& file, int flags) : fd_(fd), saved_(::_dup(fd)) {
    const int opened = ::_wopen(file.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (opened < 0) throw std::runtime_error("cannot open " + file.string());
    ::_dup2(opened, fd);
    ::_close(opened);
  }
  // By a pipe that holds `bytes` and whose writer has closed it.
  Redirected(int fd, const std::string& bytes) : fd_(fd), saved_(::_dup(fd)) {
    int ends[2] = {-1, -1};
    if (::_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe failed");
    ::_write(ends[1], bytes.data(), static_cast<unsigned>(bytes.size()));
    ::_close(ends[1]);
    ::_dup2(ends[0], fd);
    ::_close(ends[0]);
  }
  ~Redirected() {
    ::_dup2(saved_, fd_);
    ::_close(saved_);
  }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  int fd_;
  int saved_;
};

// A standard stream closed for as long as this lives.
class Closed {
 public:
  explicit Closed(int fd) : fd_(fd), saved_(::_dup(fd)) { ::_close(fd); }
  ~Closed() {
    if (saved_ < 0) return;
    ::_dup2(saved_, fd_);
    ::_close(saved_);
  }
  Closed(const Closed&) = delete;
  Closed& operator=(const Closed&) = delete;

 private:
  int fd_;
  int saved_;
};

}  // namespace

// SIGALRM's number on Linux.
constexpr int kEndedByAlarm = 14;

bool wait_until_blocked_in(int, std::string_view) { return true; }

TempDir::TempDir() {
  std::mt19937_64 random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p = fs::temp_directory_path() / ("facetup-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

RunResult run_facetup(const RunOptions& options) {
  TempDir io;
  const fs::path in_path = options.stdin_bytes ? io / "stdin" : fs::path("NUL");
  const fs::path out_path = io / "stdout";
  if (options.stdin_bytes) write_file(in_path, *options.stdin_bytes);

  const fs::path binary = options.binary ? *options.binary : fs::path(FACETUP_BINARY);
  std::vector<std::wstring> words{quoted(binary.wstring())};
  for (const std::string& a : options.arguments) words.push_back(quoted(fs::path(a).wstring()));
  std::vector<const wchar_t*> argv;
  for (const std::wstring& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  RunResult result;
  HANDLE process = INVALID_HANDLE_VALUE;
  {
    const fs::path here = fs::current_path();
    const Redirected in = options.stdin_from_pipe ? Redirected(0, options.stdin_bytes.value_or(""))
                                                  : Redirected(0, in_path, _O_RDONLY);
    Redirected out(1, out_path, _O_WRONLY | _O_CREAT | _O_TRUNC);
    std::vector<std::unique_ptr<Closed>> closed;
    for (const int fd : options.closed_streams) closed.push_back(std::make_unique<Closed>(fd));
    if (!options.directory.empty()) fs::current_path(options.directory);
    process = reinterpret_cast<HANDLE>(::_wspawnv(_P_NOWAIT, binary.c_str(), argv.data()));
    fs::current_path(here);
  }
  if (process == INVALID_HANDLE_VALUE) return result;
  if (options.while_running) options.while_running(static_cast<int>(::GetProcessId(process)));
  // A run that takes longer than its alarm is ended, as SIGALRM ends it on
  // Linux, so that a program that hangs fails its test.
  const DWORD patience = options.alarm_seconds ? *options.alarm_seconds * 1000 : INFINITE;
  if (::WaitForSingleObject(process, patience) == WAIT_TIMEOUT) {
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
    result.signal = kEndedByAlarm;
  } else {
    DWORD status = 0;
    ::GetExitCodeProcess(process, &status);
    result.exit_status = static_cast<int>(status);
  }
  ::CloseHandle(process);
  result.stdout_bytes = read_file(out_path);
  return result;
}

}  // namespace testing_support
