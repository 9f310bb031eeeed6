// Opening channels on real files: numbers, modes, reserved devices, the
// lookup without regard to letter case, and the same-file refusal.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "tests/support/channel_fixture.h"

namespace {

using runtime::After;
using runtime::ChannelMode;
using testing_support::ChannelRig;
using testing_support::write_file;
using testing_support::error_of;
namespace fs = std::filesystem;

std::string first_field(ChannelRig& rig, int number) {
  rig.rt.channels.select_input(number);
  runtime::StringValue v;
  v = rig.rt.channels.read_field();
  rig.rt.channels.end_statement();
  return std::string(v.bytes());
}

TEST(OpenChannel, NumbersAndNames) {
  struct Case {
    const char* name;
    int number;
    int error;
  };
  const Case cases[] = {
      {"", 1, 52}, {"in.txt", 0, 52}, {"in.txt", 256, 52}, {"*.txt", 1, 64}, {"in?.txt", 1, 64},
      {"in.txt", 255, 0}, {"a,b", 0, 64},  // the name is looked at before the number
  };
  for (const Case& c : cases) {
    ChannelRig rig;
    write_file(rig.dir / "in.txt", "x");
    EXPECT_EQ(error_of([&] { rig.open(c.name, ChannelMode::input, c.number); }), c.error) << c.name;
  }
  ChannelRig rig;
  write_file(rig.dir / "in.txt", "x");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("in.txt", ChannelMode::input, 2);  // input twice is allowed
  EXPECT_EQ(error_of([&] { rig.open("in.txt", ChannelMode::input, 1); }), 55);
}

TEST(OpenChannel, MissingFileAndMissingDirectory) {
  struct Case {
    const char* name;
    ChannelMode mode;
    int error;
  };
  const Case cases[] = {
      {"nofile.txt", ChannelMode::input, 53},
      {"nodir\\x.txt", ChannelMode::input, 76},
      {"nodir\\x.txt", ChannelMode::output, 76},
      {"in.txt\\x.txt", ChannelMode::input, 76},  // a file where a directory should be
      {"sub", ChannelMode::input, 75},             // a directory where a file should be
      {"sub", ChannelMode::output, 75},
  };
  for (const Case& c : cases) {
    ChannelRig rig;
    write_file(rig.dir / "in.txt", "x");
    fs::create_directory(rig.dir / "sub");
    EXPECT_EQ(error_of([&] { rig.open(c.name, c.mode, 1); }), c.error) << c.name;
  }
}

TEST(OpenChannel, ModesOfChannelsAndReservedDevices) {
  struct Case {
    const char* name;
    ChannelMode mode;
    int error;
  };
  const Case cases[] = {
      {"PIPE:", ChannelMode::input, 68}, {"pipe:", ChannelMode::output, 68}, {"com1:9600,n,8,1", ChannelMode::output, 68},
      {"Com2:", ChannelMode::input, 68}, {"LPT1:", ChannelMode::output, 68}, {"lpt3:", ChannelMode::output, 68},
      {"cons:", ChannelMode::input, 54}, {"SCRN:", ChannelMode::input, 54}, {"KYBD:", ChannelMode::output, 54},
      {"cons:", ChannelMode::output, 0}, {"scrn:", ChannelMode::output, 0}, {"kybd:", ChannelMode::input, 0},
  };
  for (const Case& c : cases) {
    ChannelRig rig;
    EXPECT_EQ(error_of([&] { rig.open(c.name, c.mode, 1); }), c.error) << c.name;
  }
  // A name like a device without the colon is an ordinary file.
  ChannelRig rig;
  rig.open("cons", ChannelMode::output, 1);
  rig.rt.channels.close_channels({1});
  EXPECT_TRUE(fs::exists(rig.dir / "cons"));
}

TEST(OpenChannel, WrongModeForTheStatement) {
  ChannelRig rig;
  write_file(rig.dir / "in.txt", "x");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("out.raw", ChannelMode::output, 2);
  rig.open("cons:", ChannelMode::output, 3);
  auto& ch = rig.rt.channels;
  EXPECT_EQ(error_of([&] { ch.select_output(1); }), 54);
  ChannelRig r2;
  r2.open("out.raw", ChannelMode::output, 2);
  EXPECT_EQ(error_of([&] { r2.rt.channels.select_input(2); }), 62);
  ChannelRig r3;
  r3.open("out.raw", ChannelMode::output, 2);
  EXPECT_EQ(error_of([&] { r3.rt.channels.end_of_input(2); }), 54);
  ChannelRig r4;
  r4.open("cons:", ChannelMode::output, 3);
  EXPECT_EQ(error_of([&] { r4.rt.channels.end_of_input(3); }), 54);
  ChannelRig r5;
  EXPECT_EQ(error_of([&] { r5.rt.channels.end_of_input(9); }), 52);
  ChannelRig r6;
  EXPECT_EQ(error_of([&] { r6.rt.channels.select_output(0); }), 52);
}

TEST(OpenChannel, FoundWithoutRegardToLetterCaseExactSpellingFirst) {
  ChannelRig rig;
  fs::create_directory(rig.dir / "Sub");
  write_file(rig.dir / "Sub" / "scene.pov", "lower");
  rig.open("SUB\\SCENE.POV", ChannelMode::input, 1);
  EXPECT_EQ(first_field(rig, 1), "lower");
#if !defined(_WIN32)
  // Two names that differ in letter case only (Windows' file systems hold
  // one of them).
  write_file(rig.dir / "Sub" / "Mixed.Pov", "mixed");
  write_file(rig.dir / "Sub" / "mixed.pov", "exact");
  rig.open("sub/mixed.pov", ChannelMode::input, 2);
  EXPECT_EQ(first_field(rig, 2), "exact");
  // Neither spelled so: the first in byte order.
  rig.open("SUB\\MIXED.POV", ChannelMode::input, 3);
  EXPECT_EQ(first_field(rig, 3), "mixed");
#endif
}

TEST(OpenChannel, ANewFileTakesTheSpellingGiven) {
  ChannelRig rig;
  fs::create_directory(rig.dir / "Out");
  rig.open("out\\SCENE.raw", ChannelMode::output, 2);
  rig.rt.channels.close_channels({2});
  EXPECT_TRUE(fs::exists(rig.dir / "Out" / "SCENE.raw"));
  EXPECT_EQ(std::distance(fs::directory_iterator(rig.dir / "Out"), fs::directory_iterator()), 1);
}

TEST(OpenChannel, AnExistingOutputFileIsFoundWithoutRegardToCase) {
  ChannelRig rig;
  write_file(rig.dir / "scene.raw", "old");
  rig.open("SCENE.RAW", ChannelMode::output, 2);
  rig.rt.channels.select_output(2);
  rig.rt.channels.write_item(rig.text("new"), After::end_of_line);
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.file("scene.raw"), "new\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(rig.dir.path()), fs::directory_iterator()), 1);
}

#if !defined(_WIN32)
// A folder whose absolute name keeps to the naming rules, so that it can be
// named absolutely: /tmp/fcXXXXXX.
class ShortFolder {
 public:
  ShortFolder() {
    std::string pattern = "/tmp/fcXXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ShortFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SameFile, OutputOverAnOpenFileIsRefusedAndTheFileUntouched) {
  const std::string names[] = {"SCENE.POV", "scene.Pov", "link.pov", "sym.pov", "sub\\..\\scene.pov", "(absolute)"};
  for (const std::string& given : names) {
    ShortFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ChannelRig rig;
    rig.host.work_in(folder.path());
    const fs::path dir = folder.path();
    const std::string contents = "the scene, which must stay as it is\r\n";
    write_file(dir / "scene.pov", contents);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "scene.pov", dir / "link.pov");
    fs::create_symlink(dir / "scene.pov", dir / "sym.pov");
    const std::string name = given == "(absolute)" ? "C:" + folder.path() + "/scene.pov" : given;
    rig.open("scene.pov", ChannelMode::input, 1);
    EXPECT_EQ(error_of([&] { rig.open(name, ChannelMode::output, 2); }), 55) << name;
    EXPECT_EQ(testing_support::read_file(dir / "scene.pov"), contents) << name;
  }
  // Another file is fine.
  ChannelRig rig;
  write_file(rig.dir / "scene.pov", "x");
  rig.open("scene.pov", ChannelMode::input, 1);
  rig.open("scene.raw", ChannelMode::output, 2);
}

#endif  // !defined(_WIN32)

TEST(SameFile, AnOutputFileCannotBeOpenedForOutputTwice) {
  ChannelRig rig;
  rig.open("a.raw", ChannelMode::output, 2);
  EXPECT_EQ(error_of([&] { rig.open("A.RAW", ChannelMode::output, 3); }), 55);
}

// Standard input and output are files opened for the program before it
// started: a channel on either would share it with the program's own use.
TEST(SameFile, TheFilesOfStandardInputAndOutputAreOpenAlready) {
  struct Case {
    const char* what;
    ChannelMode mode;
    bool stdin_is_it;   // the file is standard input's
    bool stdout_is_it;  // the file is standard output's
    int error;
  };
  const Case cases[] = {
      {"output into standard output's file", ChannelMode::output, false, true, 55},
      {"input from standard input's file", ChannelMode::input, true, false, 55},
      {"output into another file", ChannelMode::output, true, false, 0},
      {"input from another file", ChannelMode::input, false, true, 0},
  };
  for (const Case& c : cases) {
    ChannelRig rig;
    const std::string contents = "what the stream holds\r\n";
    write_file(rig.dir / "F.TXT", contents);
    const auto id = rig.host.identity_of_path((rig.dir / "F.TXT").generic_string());
    ASSERT_TRUE(id.has_value());
    if (c.stdin_is_it) rig.host.stdin_file = id;
    if (c.stdout_is_it) rig.host.stdout_file = id;
    EXPECT_EQ(error_of([&] { rig.open("f.txt", c.mode, 1); }), c.error) << c.what;
    rig.rt.channels.close_all_channels();
    if (c.error != 0) {
      EXPECT_EQ(rig.file("F.TXT"), contents) << c.what;
    }
  }
}

TEST(OpenChannel, ANewOutputFileIsKeptOpenFromItsMaking) {
  // Made and written through one open: no second open by name could meet
  // another file put there meanwhile.
  ChannelRig rig;
  int opens = 0;
  int makes = 0;
  rig.host.on_open_write = [&](const std::string&) {
    ++opens;
    return std::optional<host::Result<host::Handle>>();
  };
  rig.host.on_create = [&](const std::string&) {
    ++makes;
    return std::optional<host::Result<host::Handle>>();
  };
  rig.open("new.raw", ChannelMode::output, 2);
  rig.rt.channels.select_output(2);
  rig.rt.channels.write_item(rig.text("made"), After::end_of_line);
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(rig.file("new.raw"), "made\r\n");
}

TEST(OpenChannel, HostCharacterDeviceByName) {
  ChannelRig rig;
  rig.open(testing_support::kNullDevice, ChannelMode::input, 1);
  EXPECT_EQ(rig.rt.channels.end_of_input(1), -1);
  rig.rt.channels.close_channels({1});
  rig.open(testing_support::kNullDeviceOtherwise, ChannelMode::output, 2);
  rig.rt.channels.select_output(2);
  rig.rt.channels.write_item(rig.text("abc"), After::join);
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{1, 1}));
  rig.rt.channels.close_all_channels();
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{1, 1, 1}));
}

TEST(OpenChannel, NoRoomForTheRecordIsOutOfMemory) {
  // The smallest string area the program runs in holds three channels.
  ChannelRig rig(runtime::RuntimeOptions{2 * runtime::kChannelRecordBytes + 1024});
  write_file(rig.dir / "in.txt", "x");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("in.txt", ChannelMode::input, 2);
  rig.open("in.txt", ChannelMode::input, 3);
  EXPECT_EQ(error_of([&] { rig.open("in.txt", ChannelMode::input, 4); }), 7);
}

TEST(OpenChannel, ClosingGivesTheRoomBack) {
  ChannelRig rig;
  const std::size_t before = rig.rt.area.used();
  rig.open("out.raw", ChannelMode::output, 2);
  EXPECT_EQ(rig.rt.area.used(), before + runtime::kChannelRecordBytes);
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.rt.area.used(), before);
}

#if !defined(_WIN32)
// Runs `body` in a child process as a user whom permission bits stop (root
// is not stopped by them) and returns the status it ended with.
template <class F>
int as_ordinary_user(F&& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(201);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(OpenChannel, ReadOnlyFolderRefusesTheCreateAndAClosedOneTheOpen) {
  struct Case {
    const char* name;
    ChannelMode mode;
    int error;
    const char* made = nullptr;  // a file the open creates
  };
  const Case cases[] = {
      {"ro\\new.raw", ChannelMode::output, 75},   // no new entry in a read-only folder
      {"ro\\old.raw", ChannelMode::output, 75},   // a read-only file
      {"ro\\old.raw", ChannelMode::input, 0},     // which can still be read
      {"shut\\in.txt", ChannelMode::input, 75},   // a folder that refuses searching
      // A folder that may be searched but not listed: the exact spelling
      // opens; another spelling cannot be looked up, and the refused
      // listing is reported as what it is, not as a missing file.
      {"blind\\in.txt", ChannelMode::input, 0},
      {"blind\\IN.TXT", ChannelMode::input, 75},
      {"BLIND\\in.txt", ChannelMode::input, 0},  // its parent can be listed
      // A new file goes into it (a drop folder) as it is spelled, also
      // where another spelling of it may be there unseen.
      {"blind\\new.raw", ChannelMode::output, 0, "blind/new.raw"},
      {"blind\\IN.TXT", ChannelMode::output, 0, "blind/IN.TXT"},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    fs::create_directory(dir / "ro");
    write_file(dir / "ro" / "old.raw", "old");
    fs::create_directory(dir / "shut");
    write_file(dir / "shut" / "in.txt", "x");
    chmod((dir / "ro" / "old.raw").c_str(), 0444);
    chmod((dir / "ro").c_str(), 0555);
    chmod((dir / "shut").c_str(), 0);
    fs::create_directory(dir / "blind");
    write_file(dir / "blind" / "in.txt", "x");
    chmod((dir / "blind").c_str(), 0333);
    chmod(dir.path().c_str(), 0755);
    const int status = as_ordinary_user([&] {
      ChannelRig rig;
      rig.host.work_in(dir.path().string());
      return error_of([&] { rig.open(c.name, c.mode, 2); });
    });
    EXPECT_EQ(status, c.error) << c.name;
    EXPECT_EQ(testing_support::read_file(dir / "ro" / "old.raw"), "old");
    EXPECT_FALSE(fs::exists(dir / "ro" / "new.raw"));
    if (c.made != nullptr) {
      EXPECT_TRUE(fs::exists(dir / c.made)) << c.name;
      EXPECT_EQ(testing_support::read_file(dir / "blind" / "in.txt"), "x") << c.name;
    }
  }
}

TEST(OpenChannel, DeletedCurrentDirectoryIsDeviceUnavailable) {
  testing_support::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 200;
    {
      fs::create_directory(dir / "gone");
      if (chdir((dir / "gone").c_str()) == 0 && rmdir((dir / "gone").c_str()) == 0) {
        testing_support::FakeHost host;
        runtime::Runtime rt(host);
        rt.start();
        status = error_of([&] { rt.channels.open_channel(rt.strings.make("x.raw"), ChannelMode::output, 2); });
      }
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 68);
}

#endif  // !defined(_WIN32)

}  // namespace
