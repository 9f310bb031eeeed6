// Faults of Windows' own, for real: a file another opener holds without
// sharing it, a file with the read-only attribute, a drive that is not
// there.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kScene = "triangle { <1 2 3>, <4 5 6>, <7 8 9>\r\n}\r\n";

void expect_report(const std::string& output, std::string_view text) {
  const std::regex report("\r\n" + std::string(text) + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  EXPECT_TRUE(std::regex_search(output, report)) << "output: " << output;
}

RunResult convert_in_folder(const fs::path& folder, std::string argument) {
  RunOptions o;
  o.arguments = {std::move(argument)};
  o.directory = folder;
  return run_facetup(o);
}

RunResult convert_in(const TempDir& dir, std::string argument) {
  return convert_in_folder(dir.path(), std::move(argument));
}

// The file held open, as another program holds it, for as long as this
// lives: opened with `access` (_O_RDONLY, _O_WRONLY, _O_RDWR), sharing it
// as `sharing` says (_SH_DENYRW: with nobody; _SH_DENYWR: with readers, as
// another run of the program holds a file).
class Held {
 public:
  Held(const fs::path& file, int access, int sharing) {
    ::_wsopen_s(&fd_, file.c_str(), access | _O_BINARY, sharing, _S_IREAD | _S_IWRITE);
  }
  ~Held() {
    if (fd_ >= 0) ::_close(fd_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

TEST(WindowsFaults, AFileHeldWithoutSharingIsPermissionDenied) {
  // The input held: nothing opened, nothing created.
  {
    TempDir dir;
    write_file(dir / "scene.pov", kScene);
    Held hold(dir / "scene.pov", _O_RDWR, _SH_DENYRW);
    ASSERT_TRUE(hold.held());
    const RunResult r = convert_in(dir, "scene");
    EXPECT_EQ(r.exit_status, 70);
    expect_report(r.stdout_bytes, "Permission denied");
    EXPECT_FALSE(fs::exists(dir / "scene.raw"));
  }
  // The output held: it keeps its contents.
  {
    TempDir dir;
    write_file(dir / "scene.pov", kScene);
    write_file(dir / "scene.raw", "old contents");
    {
      Held hold(dir / "scene.raw", _O_RDWR, _SH_DENYRW);
      ASSERT_TRUE(hold.held());
      const RunResult r = convert_in(dir, "scene");
      EXPECT_EQ(r.exit_status, 70);
      expect_report(r.stdout_bytes, "Permission denied");
    }
    EXPECT_EQ(read_file(dir / "scene.raw"), "old contents");
  }
}

TEST(WindowsFaults, AFileAnotherRunHoldsIsWrittenByNoOther) {
  struct Case {
    const char* what;
    const char* held;  // the file the other run holds
    bool writing;      // and whether it writes it
    int error;
  };
  const Case cases[] = {
      {"a raw file another run writes", "scene.raw", true, 70},
      {"a scene another run writes", "scene.pov", true, 70},
      {"a raw file another run reads", "scene.raw", false, 70},
      {"a scene another run reads too", "scene.pov", false, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "scene.pov", kScene);
    write_file(dir / "scene.raw", "old contents");
    {
      Held hold(dir / c.held, c.writing ? _O_WRONLY : _O_RDONLY, _SH_DENYWR);
      ASSERT_TRUE(hold.held()) << c.what;
      const RunResult r = convert_in(dir, "scene");
      EXPECT_EQ(r.exit_status, c.error) << c.what << ": " << r.stdout_bytes;
      if (c.error != 0) expect_report(r.stdout_bytes, "Permission denied");
    }
    EXPECT_EQ(read_file(dir / "scene.raw"), c.error != 0 ? "old contents" : "1 2 3    4 5 6    7 8 9    \r\n") << c.what;
  }
}

// Runs facetup on `scene` in `dir` with standard stream `stream` (0 or 1)
// on `file`, opened with `flags`; returns its exit status.
int convert_with_stream_on(const TempDir& dir, int stream, const fs::path& file, int flags) {
  int fd = -1;
  ::_wsopen_s(&fd, file.c_str(), flags | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (fd < 0) return -1;
  std::fflush(stdout);
  const int saved = ::_dup(stream);
  ::_dup2(fd, stream);
  ::_close(fd);
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  const std::wstring binary = L"\"" + fs::path(FACETUP_BINARY).wstring() + L"\"";
  const wchar_t* argv[] = {binary.c_str(), L"scene", nullptr};
  const intptr_t status = ::_wspawnv(_P_WAIT, fs::path(FACETUP_BINARY).c_str(), argv);
  fs::current_path(here);
  ::_dup2(saved, stream);
  ::_close(saved);
  return static_cast<int>(status);
}

TEST(WindowsFaults, TheFilesOfStandardInputAndOutputAreOpenAlready) {
  {
    TempDir dir;
    write_file(dir / "scene.pov", kScene);
    EXPECT_EQ(convert_with_stream_on(dir, 1, dir / "scene.raw", _O_WRONLY | _O_CREAT | _O_TRUNC), 55);
    const std::string held = read_file(dir / "scene.raw");
    EXPECT_EQ(held.find("1 2 3"), std::string::npos) << held;
    expect_report(held, "File already open");
  }
  {
    TempDir dir;
    write_file(dir / "scene.pov", kScene);
    EXPECT_EQ(convert_with_stream_on(dir, 0, dir / "scene.pov", _O_RDONLY), 55);
    EXPECT_FALSE(fs::exists(dir / "scene.raw"));
  }
}

TEST(WindowsFaults, AReadOnlyOutputFileIsPathFileAccessErrorAndKeepsItsContents) {
  TempDir dir;
  write_file(dir / "scene.pov", kScene);
  write_file(dir / "scene.raw", "old contents");
  // The read-only attribute, as the C library sets it for a file without
  // write permission.
  fs::permissions(dir / "scene.raw", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const RunResult r = convert_in(dir, "scene");
  EXPECT_EQ(r.exit_status, 75);
  expect_report(r.stdout_bytes, "Path/File access error");
  EXPECT_EQ(read_file(dir / "scene.raw"), "old contents");
}

TEST(WindowsFaults, AMissingDriveIsDeviceUnavailable) {
  char missing = '\0';
  for (char d = 'Y'; d >= 'D' && missing == '\0'; --d) {
    std::error_code ec;
    if (!fs::exists(std::string{d, ':', '/'}, ec)) missing = d;
  }
  ASSERT_NE(missing, '\0') << "every drive letter is in use";
  for (const std::string& name : {std::string{missing, ':'} + "scene", std::string{missing, ':'} + "\\scene"}) {
    TempDir dir;
    const RunResult r = convert_in(dir, name);
    EXPECT_EQ(r.exit_status, 68) << name;
    expect_report(r.stdout_bytes, "Device unavailable");
    EXPECT_TRUE(fs::is_empty(dir.path())) << name;
  }
}

// A name that gives the current drive's letter lies in that drive's
// current directory.
TEST(WindowsDrives, ANameWithTheCurrentDrivesLetterIsInItsCurrentDirectory) {
  TempDir dir;
  write_file(dir / "scene.pov", kScene);
  const std::string drive = dir.path().root_name().string();  // "C:"
  const RunResult r = convert_in(dir, drive + "scene");
  EXPECT_EQ(r.exit_status, 0) << r.stdout_bytes;
  EXPECT_EQ(read_file(dir / "scene.raw"), "1 2 3    4 5 6    7 8 9    \r\n");
}

// Starts a Unix command from under wine, which starts a Unix program as it
// starts a Windows one (but gives no handle to wait for it by).
bool start_unix(const std::string& command) {
  std::wstring line = L"/bin/sh -c \"" + fs::path(command).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

bool has_root(char drive) {
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

// Waits (ten seconds at most) until drive's root is there or gone.
bool root_comes_to(char drive, bool there) {
  for (int i = 0; i < 200; ++i) {
    if (has_root(drive) == there) return true;
    ::Sleep(50);
  }
  return false;
}

// The Unix name of a folder, from wine's own call; empty elsewhere.
std::string unix_name(const fs::path& folder) {
  using UnixName = char* (*)(const wchar_t*);
  const auto call = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (call == nullptr) return {};
  char* name = call(folder.c_str());
  if (name == nullptr) return {};
  std::string kept = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return kept;
}

// A drive letter mapped onto `folder` in wine's prefix while its server
// runs: the server's list of drives does not have it.
class LateDrive {
 public:
  explicit LateDrive(const fs::path& folder) {
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string target = unix_name(folder);
    if (prefix == nullptr || target.empty()) return;
    char free = '\0';
    for (char d = 'P'; d >= 'D' && free == '\0'; --d)
      if (!has_root(d)) free = d;
    if (free == '\0') return;
    link_ = std::string(prefix) + "/dosdevices/" + static_cast<char>(free - 'A' + 'a') + ":";
    if (start_unix("ln -s '" + target + "' '" + link_ + "'") && root_comes_to(free, true)) letter_ = free;
  }
  ~LateDrive() {
    if (letter_ != '\0' && start_unix("rm -f '" + link_ + "'")) root_comes_to(letter_, false);
  }
  LateDrive(const LateDrive&) = delete;
  LateDrive& operator=(const LateDrive&) = delete;
  // '\0' when it could not be mapped.
  char letter() const { return letter_; }

 private:
  char letter_ = '\0';
  std::string link_;
};

TEST(WindowsDrives, ADriveMappedAfterTheSystemListedItsDrivesIsThere) {
  TempDir dir;
  write_file(dir / "scene.pov", kScene);
  LateDrive drive(dir.path());
  if (drive.letter() == '\0') GTEST_SKIP() << "no drive can be mapped late here (it needs wine and WINEPREFIX)";
  ASSERT_EQ(::GetLogicalDrives() >> (drive.letter() - 'A') & 1, 0u) << "the system lists the late drive after all";
  // By the drive's current folder (its root) and by its root.
  const std::string letter{drive.letter(), ':'};
  for (const std::string& name : {letter + "scene", letter + "\\scene"}) {
    fs::remove(dir / "SCENE.raw");
    const RunResult r = convert_in(dir, name);
    EXPECT_EQ(r.exit_status, 0) << name << ": " << r.stdout_bytes;
    EXPECT_EQ(read_file(dir / "SCENE.raw"), "1 2 3    4 5 6    7 8 9    \r\n") << name;
  }
}

TEST(WindowsDevices, NulIsTheNullDeviceAlsoWhereThePathNeedsTheLongForm) {
  // A working folder just inside wine's limit for one, so that the scene's
  // whole path passes Windows' ordinary limit of 260 characters.
  TempDir dir;
  const fs::path deep = testing_support::folder_of_length(dir.path(), 255);
  const RunResult r = convert_in_folder(deep, "NUL");
  EXPECT_EQ(r.exit_status, 0) << r.stdout_bytes;
  EXPECT_EQ(r.stdout_bytes, "FACETUP: Processing NUL.pov as NUL.raw\r\n");
}

// A serial line for wine's COM7: a pseudo-terminal that a Unix helper holds.
// Once the program has opened it, the line sends the scene, takes what the
// program writes to it (COM7.raw is the line too) until `expected` bytes
// have come, and keeps them in `captured`. (A line that hangs up is not
// seen by wine's reads, which wait on.)
constexpr std::string_view kSerialLine = R"(import os, pty, select, sys, time, tty
link, scene, captured, ready, expected = sys.argv[1:6]
master, line = pty.openpty()
tty.setraw(line)
name = os.ttyname(line)
os.symlink(name, link)
open(ready, "w").close()
def opened_elsewhere():
    for pid in os.listdir("/proc"):
        if pid.isdigit() and int(pid) != os.getpid():
            try:
                if any(os.readlink("/proc/%s/fd/%s" % (pid, fd)) == name for fd in os.listdir("/proc/%s/fd" % pid)):
                    return True
            except OSError:
                pass
    return False
deadline = time.time() + 30
while not opened_elsewhere() and time.time() < deadline:
    time.sleep(0.05)
os.write(master, open(scene, "rb").read())
got = b""
while len(got) < int(expected) and time.time() < deadline:
    if select.select([master], [], [], 0.1)[0]:
        got += os.read(master, 4096)
open(captured + ".part", "wb").write(got)
os.rename(captured + ".part", captured)
while os.path.exists(link):
    time.sleep(0.1)
)";

// Which of `files` comes first, within `seconds`; empty when none comes.
fs::path first_within_seconds(const std::vector<fs::path>& files, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    for (const fs::path& f : files)
      if (fs::exists(f)) return f;
    ::Sleep(50);
  }
  return {};
}

bool comes_within_seconds(const fs::path& file, int seconds) { return !first_within_seconds({file}, seconds).empty(); }

TEST(WindowsDevices, ASceneFromASerialLineIsConvertedAndTheLineWaitedOn) {
  TempDir dir;
  const char* prefix = std::getenv("WINEPREFIX");
  const std::string here = unix_name(dir.path());
  if (prefix == nullptr || here.empty()) GTEST_SKIP() << "a serial line is made in wine's prefix (WINEPREFIX)";
  write_file(dir / "serial_line.py", kSerialLine);
  write_file(dir / "scene", kScene);
  const std::string raw = "1 2 3    4 5 6    7 8 9    \r\n";
  const std::string link = std::string(prefix) + "/dosdevices/com7";
  // The helper says "ready" once the line is there; "ended" holds its
  // status if it ended (without python3, or with COM7 taken).
  ASSERT_TRUE(start_unix("python3 '" + here + "/serial_line.py' '" + link + "' '" + here + "/scene' '" + here +
                         "/captured' '" + here + "/ready' " + std::to_string(raw.size()) + "; echo $? > '" + here +
                         "/ended'"));
  // Within the test's time (60 s) with the program's run and its wait
  // for the line's bytes.
  const fs::path first = first_within_seconds({dir / "ready", dir / "ended"}, 15);
  ASSERT_FALSE(first.empty()) << "the serial line's helper was neither ready nor ended within 15 s";
  if (first == dir / "ended")
    GTEST_SKIP() << "no serial line: its helper ended with status " << read_file(first).substr(0, 3)
                 << " (it needs python3 and no COM7)";
  RunOptions o;
  o.arguments = {"COM7"};
  o.directory = dir.path();
  o.alarm_seconds = 45;
  // Once the line has had the raw line, the program waits for more, as a
  // reader of a serial line should: it is ended from here.
  constexpr DWORD kEndedHere = 99;
  bool captured = false;
  o.while_running = [&](int pid) {
    captured = comes_within_seconds(dir / "captured", 25);
    ::Sleep(200);
    if (const HANDLE p = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
      ::TerminateProcess(p, kEndedHere);
      ::CloseHandle(p);
    }
  };
  const RunResult r = run_facetup(o);
  start_unix("rm -f '" + link + "'");
  ASSERT_TRUE(captured) << r.stdout_bytes;
  EXPECT_EQ(read_file(dir / "captured"), raw);
  EXPECT_EQ(r.exit_status, static_cast<int>(kEndedHere)) << r.stdout_bytes;
  EXPECT_EQ(r.stdout_bytes, "FACETUP: Processing COM7.pov as COM7.raw\r\n          1 triangles processed.\r\n");
}

}  // namespace
