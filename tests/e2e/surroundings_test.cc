// Where the program meets its surroundings: the shell's redirections of its
// own streams, a second run on the same files, links planted by another
// user in a shared folder, and links that lead nowhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_facetup;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::Scene;
using testing_support::scene_of;
using testing_support::shell;
using testing_support::TempDir;
using testing_support::write_file;

bool is_report(const std::string& bytes, const std::string& text) {
  return std::regex_match(bytes, std::regex("\r\n" + text + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

bool ends_with_report(const std::string& bytes, const std::string& text) {
  return std::regex_search(bytes, std::regex("\r\n" + text + " in module FACETUP  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$"));
}

std::string in_folder(const TempDir& dir, const std::string& command) {
  return "cd '" + dir.path().string() + "' && " + command;
}

TEST(Surroundings, StandardOutputRedirectedIntoTheRawFileIsRefused) {
  // The raw data would be mixed with the progress rows and the run would
  // look a success: the raw file is already open, as standard output.
  struct Case {
    const char* what;
    const char* redirection;
    const char* earlier;  // what the file held before, or null: no file
  };
  const Case cases[] = {
      {"a new file", "> SCENE.raw", nullptr},
      {"appended to", ">> SCENE.raw", "an older raw file\r\n"},
      {"in another letter case", "> scene.raw", nullptr},
  };
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "scene.pov", s.pov);
    const std::string name = std::string(c.redirection).substr(std::string(c.redirection).find(' ') + 1);
    if (c.earlier != nullptr) write_file(dir / name, c.earlier);
    const std::string bin = FACETUP_BINARY;
    const int status = shell(in_folder(dir, "'" + bin + "' scene < /dev/null 2> err.txt " + c.redirection));
    EXPECT_EQ(status, 55) << c.what;
    const std::string held = read_file(dir / name);
    const std::string before = c.earlier != nullptr ? c.earlier : "";
    // The report goes where standard output goes; nothing else reaches it.
    EXPECT_EQ(held.substr(0, before.size()), before) << c.what;
    EXPECT_TRUE(is_report(held.substr(before.size()), "File already open")) << c.what << ": " << held;
    EXPECT_EQ(read_file(dir / "err.txt"), "") << c.what;
  }
}

TEST(Surroundings, ASceneThatIsStandardInputIsRefused) {
  // The key polls would take bytes of the scene.
  struct Case {
    const char* what;
    const char* command;  // `@` stands for the program
  };
  const Case cases[] = {
      {"a link to /dev/stdin, the scene piped in", "cat scene.pov | @ in > out.txt"},
      {"a link to /dev/stdin, the scene redirected", "@ in < scene.pov > out.txt"},
      {"the scene itself redirected", "@ scene < scene.pov > out.txt"},
  };
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "scene.pov", s.pov);
    fs::create_symlink("/dev/stdin", dir / "in.pov");
    std::string command = c.command;
    command.replace(command.find('@'), 1, std::string("'") + FACETUP_BINARY + "'");
    EXPECT_EQ(shell(in_folder(dir, command + " 2> err.txt")), 55) << c.what;
    EXPECT_TRUE(ends_with_report(read_file(dir / "out.txt"), "File already open")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "IN.raw")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "SCENE.raw")) << c.what;
  }
}

// Waits until a run holds `file` locked (as long as the run's alarm at
// most): the lock is what the test is about, not the time it takes.
bool wait_until_locked(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = false;
  for (int i = 0; i < 3000 && !locked; ++i) {
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!locked) ::usleep(10000);
  }
  ::close(fd);
  return locked;
}

TEST(Surroundings, AFileAnotherRunWritesIsNeitherWrittenNorRead) {
  // The first run reads its scene from a named pipe that the test fills,
  // so it holds its raw file open for as long as the test wants; a second
  // run meanwhile meets the raw file in use.
  struct Case {
    const char* what;
    const char* argument;
    const char* created;  // the raw file the second run would write
  };
  const Case cases[] = {
      {"another scene into the same raw file", "a.txt", nullptr},
      {"the raw file read as a scene", "b.txt", "B.raw"},
  };
  const Scene first = scene_of(2000);
  const std::size_t part = 300;  // bytes of the scene given at first: a few triangles, no whole block yet
  const std::string older = "an older raw file\r\n";
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path scene = dir / "A.pov";
    ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0);
    const int fifo = ::open(scene.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, first.pov.data(), part), static_cast<ssize_t>(part));
    write_file(dir / "A.raw", older);
    write_file(dir / "A.TXT", scene_of(5).pov);
    fs::create_symlink("A.raw", dir / "B.TXT");
    RunResult second;
    std::string raw_meanwhile;
    RunOptions o;
    o.arguments = {"a"};
    o.directory = dir.path();
    o.alarm_seconds = 30;
    bool locked = false;
    o.while_running = [&](int) {
      locked = wait_until_locked(dir / "A.raw");
      RunOptions other;
      other.arguments = {c.argument};
      other.directory = dir.path();
      other.alarm_seconds = 30;
      second = run_facetup(other);
      raw_meanwhile = read_file(dir / "A.raw");
      const std::string rest = first.pov.substr(part);
      for (std::size_t at = 0; at < rest.size();) {
        const ssize_t n = ::write(fifo, rest.data() + at, rest.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fifo);
    };
    const RunResult r = run_facetup(o);
    ASSERT_TRUE(locked) << c.what << ": the first run never held its raw file";
    EXPECT_EQ(second.exit_status, 70) << c.what << ": " << second.stdout_bytes;
    EXPECT_TRUE(ends_with_report(second.stdout_bytes, "Permission denied")) << c.what << ": " << second.stdout_bytes;
    EXPECT_EQ(raw_meanwhile, older) << c.what;
    if (c.created != nullptr) {
      EXPECT_FALSE(fs::exists(dir / c.created)) << c.what;
    }
    EXPECT_EQ(r.exit_status, 0) << c.what << ": " << r.stdout_bytes.substr(0, 300);
    EXPECT_EQ(read_file(dir / "A.raw"), first.raw) << c.what;
  }
}

TEST(Surroundings, AFileAnotherRunReadsIsReadAlongButNotWritten) {
  // The lock another run takes on its scene, held here.
  struct Case {
    const char* what;
    const char* read_by_another;
    int error;
  };
  const Case cases[] = {
      {"the scene read by another run too", "scene.pov", 0},
      {"the raw file read by another run as its scene", "SCENE.raw", 70},
  };
  const Scene s = scene_of(3);
  const std::string older = "an older raw file\r\n";
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "scene.pov", s.pov);
    write_file(dir / "SCENE.raw", older);
    const int fd = ::open((dir / c.read_by_another).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    o.alarm_seconds = 30;
    const RunResult r = run_facetup(o);
    ::close(fd);
    EXPECT_EQ(r.exit_status, c.error) << c.what << ": " << r.stdout_bytes;
    EXPECT_EQ(read_file(dir / "SCENE.raw"), c.error == 0 ? s.raw : older) << c.what;
    if (c.error != 0) {
      EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Permission denied")) << c.what;
    }
  }
}

TEST(Surroundings, AFileSystemWithoutLocksConvertsAsBefore) {
  if (!testing_support::have("strace")) GTEST_SKIP() << "strace is not installed";
  // The lock on each file is refused as a file system without locks
  // refuses it; the run converts as it did before there were locks.
  const Scene s = scene_of(3);
  for (const char* error : {"ENOLCK", "EINVAL", "EOPNOTSUPP", "ENOSYS"}) {
    for (const char* file : {"scene.pov", "SCENE.raw"}) {
      TempDir dir;
      write_file(dir / "scene.pov", s.pov);
      write_file(dir / "SCENE.raw", "an older raw file\r\n");
      const std::string what = std::string(error) + " for " + file;
      const std::string injection = "-P '" + (dir / file).string() + "' -e inject=fcntl:error=" + error + ":when=1";
      const int status = shell(in_folder(dir, "strace -f -o trace.txt " + injection + " '" + FACETUP_BINARY +
                                                  "' scene < /dev/null > out.txt 2> err.txt"));
      EXPECT_NE(read_file(dir / "trace.txt").find("(INJECTED)"), std::string::npos) << what;
      EXPECT_EQ(status, 0) << what << ": " << read_file(dir / "out.txt");
      EXPECT_EQ(read_file(dir / "SCENE.raw"), s.raw) << what;
    }
  }
}

// A folder's entries that another user makes: a child process that takes
// on that user's ids runs `make` and ends.
template <class Make>
bool as_user(unsigned uid, Make&& make) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(1);
    ::_exit(make() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Surroundings, ALinkPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // Another user, by id alone: no account is needed to own a link.
  constexpr unsigned kOther = 54321;
  // In the home folder: the shared folder, a file of the user's own and a
  // folder of the user's own that holds a scene and an older raw file.
  struct Case {
    const char* what;
    mode_t folder_mode;
    bool folder_is_others;  // the shared folder belongs to the other user
    bool link_is_others;    // the link was made by the other user
    const char* link;       // the name the link has in the shared folder
    const char* aim;        // what it leads to, in the home folder
    const char* own_raw;    // the aim of the user's own link SCENE.raw beside it, if any
    const char* argument;
    const char* written;  // where the raw data go when the link is followed
    bool followed;
  };
  const Case cases[] = {
      {"another's link as the raw file", 01777, false, true, "SCENE.raw", "target", nullptr, "scene", "target", false},
      {"another's link as the scene", 01777, false, true, "scene.pov", "target", nullptr, "scene", "shared/SCENE.raw",
       false},
      {"one's own link", 01777, false, false, "SCENE.raw", "target", nullptr, "scene", "target", true},
      {"the folder owner's link", 01777, true, true, "SCENE.raw", "target", nullptr, "scene", "target", true},
      {"another's link in a folder that is not sticky", 0777, false, true, "SCENE.raw", "target", nullptr, "scene",
       "target", true},
      // Links among the folders of the path are checked as the last one is.
      {"another's folder link on the way to the scene", 01777, false, true, "project", "elsewhere", nullptr,
       "project/scene", "elsewhere/SCENE.raw", false},
      {"another's folder link on the way to the raw file", 01777, false, true, "project", "elsewhere",
       "project/SCENE.raw", "scene", "elsewhere/SCENE.raw", false},
      {"one's own folder link on the way", 01777, false, false, "project", "elsewhere", nullptr, "project/scene",
       "elsewhere/SCENE.raw", true},
      {"the folder owner's folder link on the way", 01777, true, true, "project", "elsewhere", nullptr,
       "project/scene", "elsewhere/SCENE.raw", true},
      {"another's folder link in a folder that is not sticky", 0777, false, true, "project", "elsewhere", nullptr,
       "project/scene", "elsewhere/SCENE.raw", true},
  };
  const Scene s = scene_of(3);
  const std::string secret = "a file of the user's own, elsewhere\r\n";
  for (const Case& c : cases) {
    TempDir home;
    const fs::path shared = home / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    if (c.folder_is_others) {
      ASSERT_EQ(::chown(shared.c_str(), kOther, kOther), 0);
    }
    const bool scene_link = std::string_view(c.link) == "scene.pov";
    const fs::path target = home / "target";
    write_file(target, scene_link ? s.pov : secret);
    fs::create_directory(home / "elsewhere");
    write_file(home / "elsewhere" / "scene.pov", s.pov);
    write_file(home / "elsewhere" / "SCENE.raw", secret);
    if (!scene_link) write_file(shared / "scene.pov", s.pov);
    if (c.own_raw != nullptr) fs::create_symlink(c.own_raw, shared / "SCENE.raw");
    const fs::path aim = home / c.aim;
    const fs::path link = shared / c.link;
    if (c.link_is_others) {
      ASSERT_TRUE(as_user(kOther, [&] { return ::symlink(aim.c_str(), link.c_str()) == 0; })) << c.what;
    } else {
      fs::create_symlink(aim, link);
    }
    RunOptions o;
    o.arguments = {c.argument};
    o.directory = shared;
    o.alarm_seconds = 30;
    const RunResult r = run_facetup(o);
    const fs::path written = home / c.written;
    if (c.followed) {
      EXPECT_EQ(r.exit_status, 0) << c.what << ": " << r.stdout_bytes;
      EXPECT_EQ(read_file(written), s.raw) << c.what;
    } else {
      EXPECT_EQ(r.exit_status, 75) << c.what << ": " << r.stdout_bytes;
      EXPECT_TRUE(ends_with_report(r.stdout_bytes, "Path/File access error")) << c.what;
      EXPECT_EQ(read_file(target), scene_link ? s.pov : secret) << c.what;
      if (scene_link) {
        EXPECT_FALSE(fs::exists(written)) << c.what;
      } else {
        EXPECT_EQ(read_file(written), secret) << c.what;
      }
    }
  }
}

TEST(Surroundings, LinksThatLeadNowhere) {
  struct Case {
    const char* what;
    const char* link;    // the name the link has
    const char* target;  // where it points
    int error;           // 0: converted
  };
  const Case cases[] = {
      // As the shell's `>` does: the file the link names is made.
      {"a raw file's link to a file not there yet", "SCENE.raw", "made.raw", 0},
      {"a raw file's link into a missing folder", "SCENE.raw", "missing/made.raw", 76},
      {"a scene's link into a missing folder", "scene.pov", "missing/scene.pov", 76},
      {"a scene's link to a file not there", "scene.pov", "gone.pov", 53},
      {"a raw file's link round a loop", "SCENE.raw", "SCENE.raw", 75},
      {"a scene's link round a loop", "scene.pov", "loop.pov", 75},
  };
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
    TempDir dir;
    if (std::string_view(c.link) != "scene.pov") write_file(dir / "scene.pov", s.pov);
    fs::create_symlink(c.target, dir / c.link);
    if (std::string_view(c.target) == "loop.pov") fs::create_symlink(c.link, dir / "loop.pov");
    RunOptions o;
    o.arguments = {"scene"};
    o.directory = dir.path();
    o.alarm_seconds = 30;
    const RunResult r = run_facetup(o);
    EXPECT_EQ(r.exit_status, c.error) << c.what << ": " << r.stdout_bytes;
    if (c.error == 0) {
      EXPECT_EQ(read_file(dir / c.target), s.raw) << c.what;
    } else {
      const char* text = c.error == 76 ? "Path not found" : c.error == 75 ? "Path/File access error" : "File not found";
      EXPECT_TRUE(ends_with_report(r.stdout_bytes, text)) << c.what << ": " << r.stdout_bytes;
    }
  }
}

TEST(Surroundings, ARawFileLinkedToAStandardStreamTakesTheRawData) {
  // The system's own links (/dev/stderr to /proc/self/fd/2, and that to a
  // pipe) are followed as the kernel follows them.
  const Scene s = scene_of(3);
  TempDir dir;
  write_file(dir / "scene.pov", s.pov);
  fs::create_symlink("/dev/stderr", dir / "SCENE.raw");
  const int status = shell(in_folder(dir, "{ '" + std::string(FACETUP_BINARY) +
                                              "' scene 2>&1 > out.txt < /dev/null; echo $? > status.txt; } | cat > got.txt"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir / "status.txt"), "0\n") << read_file(dir / "out.txt");
  EXPECT_EQ(read_file(dir / "got.txt"), s.raw);
}

}  // namespace
