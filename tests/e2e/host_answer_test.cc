// Answers of the host that are not a plain file: a named pipe with a reader
// as the raw file, a failing system call on the way to the raw file.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "runtime/runtime.h"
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

TEST(HostAnswers, AnInterruptedLookUpOfALetterCaseIsMadeAgain) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // A signal without restarting breaks off the calls that find a name in
  // another letter case (on a network or FUSE file system it may): each
  // is made again, and the names are found as they would be otherwise.
  struct Case {
    const char* what;
    const char* scene_name;
    const char* raw_name;   // an older raw file in another letter case, or the name a new one takes
    std::string injection;  // strace's options; `@` stands for the folder
  };
  const Case cases[] = {
      {"the scene's listing read", "scene.pov", "SCENE.raw", "-e inject=getdents64:error=EINTR:when=1"},
      {"the scene's listing opened", "scene.pov", "SCENE.raw", "-P @ -e inject=openat:error=EINTR:when=1"},
      {"the scene's name looked at", "scene.pov", "SCENE.raw",
       "-P @/SCENE.pov -e inject=lstat,newfstatat:error=EINTR:when=1"},
      // The scene in its exact spelling: the raw file's look-up lists alone.
      {"the raw file's listing read", "SCENE.pov", "SCENE.raw", "-e inject=getdents64:error=EINTR:when=1"},
      {"the raw file's name looked at", "SCENE.pov", "scene.raw",
       "-P @/SCENE.raw -e inject=lstat,newfstatat:error=EINTR:when=1"},
  };
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / c.scene_name, s.pov);
    const bool older_raw = std::string_view(c.raw_name) != "SCENE.raw";
    if (older_raw) write_file(dir / c.raw_name, "an older raw file\r\n");
    std::string injection = c.injection;
    if (const std::size_t at = injection.find('@'); at != std::string::npos) injection.replace(at, 1, dir.path().string());
    const std::string command = "cd '" + dir.path().string() + "' && strace -f -o trace.txt " + injection + " '" +
                                FACETUP_BINARY + "' scene < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    const std::string trace = read_file(dir / "trace.txt");
    EXPECT_NE(trace.find("EINTR (Interrupted system call) (INJECTED)"), std::string::npos) << c.what << ": " << trace;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << ": " << read_file(dir / "out.txt") << read_file(dir / "err.txt");
    EXPECT_EQ(read_file(dir / c.raw_name), s.raw) << c.what;
    if (older_raw) {
      EXPECT_FALSE(fs::exists(dir / "SCENE.raw")) << c.what << ": a second raw file";
    }
  }
}

TEST(HostAnswers, EveryInterruptedCallOnTheFilesIsMadeAgain) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // Every other call of each kind the program makes is broken off by a
  // signal (as on a network or FUSE file system it may be): each is made
  // again, and the run converts as it would otherwise. The scene is reached
  // through a link and an older raw file is there, so that the link is
  // read and the raw file cut; the raw file is large enough to be written
  // in windows set aside ahead.
  const char* const calls[] = {"openat", "newfstatat", "fcntl",   "read",       "writev",     "write",
                               "ftruncate", "fallocate", "fstatfs", "readlinkat", "getdents64"};
  const Scene s = scene_of(12000);
  for (const std::string call : calls) {
    // Block by block, as the plain rules write, no room is set aside and
    // no blocks go out together.
    if (!runtime::kShortcutsByDefault && (call == "writev" || call == "fallocate")) continue;
    TempDir dir;
    write_file(dir / "the_scene", s.pov);
    fs::create_symlink("the_scene", dir / "scene.pov");
    write_file(dir / "SCENE.raw", "an older raw file\r\n");
    // The program's own files only: the loader's and the library's calls
    // before the program runs are no concern of its.
    std::string only;
    for (const char* name : {"", "scene.pov", "the_scene", "SCENE.raw", "out.txt"})
      only += " -P '" + (dir / name).string() + "'";
    const std::string command = "cd '" + dir.path().string() + "' && strace -f -o trace.txt" + only +
                                " -e inject=" + call + ":error=EINTR:when=1+2 '" + FACETUP_BINARY +
                                "' scene < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << call;
    const std::string trace = read_file(dir / "trace.txt");
    EXPECT_NE(trace.find("EINTR (Interrupted system call) (INJECTED)"), std::string::npos) << call << ": not made";
    EXPECT_EQ(WEXITSTATUS(status), 0) << call << ": " << read_file(dir / "out.txt").substr(0, 200);
    EXPECT_TRUE(read_file(dir / "SCENE.raw") == s.raw) << call;
    EXPECT_TRUE(read_file(dir / "the_scene") == s.pov) << call;
  }
}

// A chain of folders whose path is longer than the host's limit: made, used
// and removed through folder descriptors, since no single path reaches its
// end.
class DeepFolder {
 public:
  static constexpr int kDepth = 24;
  static constexpr const char* kName =
      "a_folder_name_of_two_hundred_characters_......................................................"
      "......................................................................................end";

  explicit DeepFolder(const fs::path& base) : base_(base) {
    int fd = ::open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (int i = 0; i < kDepth && fd >= 0; ++i) {
      ::mkdirat(fd, kName, 0700);
      const int next = ::openat(fd, kName, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
      if (i == kDepth - 2) parent_ = ::dup(next);
      ::close(fd);
      fd = next;
    }
    deepest_ = fd;
  }
  ~DeepFolder() {
    ::close(deepest_);
    ::close(parent_);
    const int fd = ::open(base_.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    remove_tree(fd, kName);
    ::close(fd);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  int deepest() const { return deepest_; }
  int parent() const { return parent_; }
  static void put(int folder, const char* name, const std::string& bytes) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) bytes.size();
    ::close(fd);
  }
  static std::string get(int folder, const char* name) {
    std::string bytes;
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
  }

 private:
  static void remove_tree(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    std::vector<std::string> files, folders;
    while (const dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      (e->d_type == DT_DIR ? folders : files).push_back(entry);
    }
    for (const std::string& f : files) ::unlinkat(fd, f.c_str(), 0);
    for (const std::string& f : folders) remove_tree(fd, f.c_str());
    ::closedir(d);
    ::unlinkat(folder, name, AT_REMOVEDIR);
  }

  fs::path base_;
  int deepest_ = -1;
  int parent_ = -1;
};

TEST(HostAnswers, ACurrentFolderLongerThanTheHostsLimit) {
  struct Case {
    const char* argument;
    bool in_parent;  // the scene lies in the folder above the current one
  };
  const Case cases[] = {{"scene", false}, {"..\\scene", true}};
  const Scene s = scene_of(3);
  for (const Case& c : cases) {
    TempDir dir;
    DeepFolder deep(dir.path());
    ASSERT_GE(deep.deepest(), 0);
    const int where = c.in_parent ? deep.parent() : deep.deepest();
    DeepFolder::put(where, "scene.pov", s.pov);
    const fs::path out = dir / "out.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      if (::fchdir(deep.deepest()) != 0) ::_exit(120);
      ::alarm(20);
      ::execl(FACETUP_BINARY, FACETUP_BINARY, c.argument, static_cast<char*>(nullptr));
      ::_exit(121);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.argument;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.argument << ": " << read_file(out);
    EXPECT_EQ(DeepFolder::get(where, "SCENE.raw"), s.raw) << c.argument;
    EXPECT_EQ(DeepFolder::get(where, "scene.pov"), s.pov) << c.argument;
  }
}

}  // namespace
