// How names become paths: the drive, the current directory, the naming
// rules and the limit.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/channel_fixture.h"

namespace {

using testing_support::ChannelRig;
using testing_support::error_of;

// Resolves one name after another against a simulated host and compares the error number and, on
// success, both the text of the path and its location on the host. Most tests list rows and pass
// them through check, which builds a fresh rig with the single drive C and a given current
// directory, then hands over to expect_resolves. Tests that need several drives, a failing host or
// a bare error number set up the rig themselves. The host's drives and directories must be set
// before the name is resolved, since the result depends on them.
struct PathCase {
  std::string name;
  std::string text;       // the resolved text, or empty with an error
  std::string host_path;  // where it lies on the host
  // Zero stands for success, so rows that should resolve leave it out.
  int error = 0;
};

// The one drive C over the host's root folder, as on Linux.
void in_directory(ChannelRig& rig, const std::string& cwd) {
  rig.host.drives = "C";
  rig.host.run_in(cwd);
}

// The error is compared for each case, the two paths only when success is expected: after a
// failure got is still default-constructed and has nothing to compare.
void expect_resolves(ChannelRig& rig, const PathCase& c) {
  runtime::ResolvedPath got;
  const int error = error_of([&] { got = rig.rt.channels.resolve_path(rig.text(c.name)); });
  EXPECT_EQ(error, c.error) << c.name;
  if (c.error == 0) {
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.host_path, c.host_path) << c.name;
  }
}

void check(const std::string& cwd, const PathCase& c) {
  ChannelRig rig;
  in_directory(rig, cwd);
  expect_resolves(rig, c);
}

TEST(ResolvePath, NamesInTheCurrentDirectory) {
  // The text upper-cases the name's ASCII letters but keeps the directory's own case, and the byte
  // \xe9 passes unchanged. The host path keeps the name's case and turns either separator into
  // "/". So "sub/x\y.z" gives SUB/X\Y.Z in the text and sub/x/y.z on the host.
  const PathCase cases[] = {
      {"scene.pov", "C:\\work\\Dir\\SCENE.POV", "/work/Dir/scene.pov"},
      {"c:Scene", "C:\\work\\Dir\\SCENE", "/work/Dir/Scene"},
      {"a b.x y", "C:\\work\\Dir\\A B.X Y", "/work/Dir/a b.x y"},
      {"sub/x\\y.z", "C:\\work\\Dir\\SUB/X\\Y.Z", "/work/Dir/sub/x/y.z"},
      {"sub\\\\x", "C:\\work\\Dir\\SUB\\X", "/work/Dir/sub/x"},
      {"", "C:\\work\\Dir\\", "/work/Dir/"},
      {"C:", "C:\\work\\Dir\\", "/work/Dir/"},
      {"sub\\", "C:\\work\\Dir\\SUB\\", "/work/Dir/sub/"},
      {".\\x", "C:\\work\\Dir\\X", "/work/Dir/x"},
      {"..\\x", "C:\\work\\X", "/work/x"},
      {"a\\..\\b\\.\\c", "C:\\work\\Dir\\B\\C", "/work/Dir/b/c"},
      {"..\\..\\x", "C:\\X", "/x"},
      {"\xe9t\xe9.p", "C:\\work\\Dir\\\xe9T\xe9.P", "/work/Dir/\xe9t\xe9.p"},
  };
  for (const PathCase& c : cases) check("/work/Dir", c);
}

TEST(ResolvePath, AbsoluteNamesAndDrives) {
  // An absolute name ignores /work/Dir. Two ".." reach the root from there, so a third is refused
  // with 64, while a drive the host lacks gives 68.
  const PathCase cases[] = {
      {"\\tmp\\a.b", "C:\\TMP\\A.B", "/tmp/a.b"},
      {"/tmp/x", "C:/TMP/X", "/tmp/x"},
      {"c:\\Tmp", "C:\\TMP", "/Tmp"},
      {"\\", "C:\\", "/"},
      {"d:x", "", "", 68},
      {"A:\\x", "", "", 68},
      {"\\..\\x", "", "", 64},
      {"..\\..\\..\\x", "", "", 64},
  };
  for (const PathCase& c : cases) check("/work/Dir", c);
  // With the root as current directory, no second separator may appear before the name.
  check("/", {"x", "C:\\X", "/x"});
}

TEST(ResolvePath, EightThreeRules) {
  // Without a dot, the ninth character starts the extension and whatever follows the eleventh is
  // dropped. That is why "abcdefghi.txt" fails: "i" has already opened an extension when the dot
  // comes. A trailing dot stays in the text but not in the host path.
  const PathCase cases[] = {
      {"abcdefgh.ijk", "C:\\ABCDEFGH.IJK", "/abcdefgh.ijk"},
      {"abcdefghi", "C:\\ABCDEFGH.I", "/abcdefgh.i"},
      {"abcdefghijklm", "C:\\ABCDEFGH.IJK", "/abcdefgh.ijk"},
      {"a.txtx", "C:\\A.TXT", "/a.txt"},
      {"abcdefghi.txt", "", "", 64},
      {"a.b.c", "", "", 64},
      {"abcdefghij\\x", "C:\\ABCDEFGH.IJ\\X", "/abcdefgh.ij/x"},
      {"a.", "C:\\A.", "/a"},
      {"abcdefgh.\\x", "C:\\ABCDEFGH.\\X", "/abcdefgh/x"},
  };
  for (const PathCase& c : cases) check("/", c);
}

TEST(ResolvePath, ForbiddenCharactersAndDots) {
  // The literal "a\x01" "b" is split because a hex escape takes in every hex digit after it, and
  // "b" is one.
  for (const char* name : {"a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b", "a]b", "a|b", "a\"b", "ab:c",
                           "a\x01" "b", "a\tb", "...", ".x", "..x", "a\\...\\b", "a\\.b"}) {
    check("/work/Dir", {name, "", "", 64});
  }
}

TEST(ResolvePath, WildcardsAreMarkedNotRefused) {
  ChannelRig rig;
  EXPECT_TRUE(rig.rt.channels.resolve_path(rig.text("*.pov")).wildcard);
  EXPECT_TRUE(rig.rt.channels.resolve_path(rig.text("a?")).wildcard);
  EXPECT_FALSE(rig.rt.channels.resolve_path(rig.text("a")).wildcard);
}

TEST(ResolvePath, LimitCountsWhatTheNameAdds) {
  std::string name;
  // Fourteen parts of nine bytes make 126, which is accepted. One byte more is refused, from the
  // root and from the 402-byte directory alike, so the directory's length does not count.
  for (int i = 0; i < 14; ++i) name += "AAAAAAAA\\";  // "C:" and this: 129
  const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  for (const std::string& cwd : {std::string("/"), deep}) {
    ChannelRig rig;
    in_directory(rig, cwd);
    EXPECT_EQ(error_of([&] { rig.rt.channels.resolve_path(rig.text(name)); }), 0) << cwd.size();
  }
  for (const std::string& cwd : {std::string("/"), deep}) {
    ChannelRig rig;
    in_directory(rig, cwd);
    EXPECT_EQ(error_of([&] { rig.rt.channels.resolve_path(rig.text(name + "A")); }), 64) << cwd.size();
  }
  // The same limit for an absolute name.
  ChannelRig rig;
  EXPECT_EQ(error_of([&] { rig.rt.channels.resolve_path(rig.text("\\" + name + "A")); }), 64);
}

// Drive letters as on Windows: each drive has its own current directory.
TEST(ResolvePath, DrivesWithTheirOwnCurrentDirectories) {
  // D is the current drive, so names without a letter go there. F is present but its directory
  // can't be read: "f:x" fails with 68, while "f:\x" resolves because it needs no current
  // directory.
  const PathCase cases[] = {
      {"x", "D:\\data\\X", "D:/data/x"},
      {"c:x", "C:\\work\\Dir\\X", "C:/work/Dir/x"},
      {"C:..\\y", "C:\\work\\Y", "C:/work/y"},
      {"\\x", "D:\\X", "D:/x"},
      {"c:\\", "C:\\", "C:/"},
      {"e:x", "E:\\X", "E:/x"},
      {"e:..", "", "", 64},
      {"q:x", "", "", 68},
      {"q:\\x", "", "", 68},
      {"f:x", "", "", 68},
      {"f:\\x", "F:\\X", "F:/x"},
  };
  for (const PathCase& c : cases) {
    ChannelRig rig;
    rig.host.drives = "CDEF";
    rig.host.drive = 'D';
    rig.host.lettered_roots = true;
    rig.host.on_drive_directory = [](char d) -> std::optional<host::Result<std::string>> {
      switch (d) {
        case 'C': return host::Result<std::string>{"C:/work/Dir"};
        case 'D': return host::Result<std::string>{"D:/data"};
        case 'E': return host::Result<std::string>{"E:/"};
        default: return host::Result<std::string>{{}, host::Fault::not_ready};  // no medium
      }
    };
    expect_resolves(rig, c);
  }
}

TEST(ResolvePath, UnreadableCurrentDirectoryIsDeviceUnavailable) {
  ChannelRig rig;
  // A relative name needs the current directory, so the host's not_found surfaces as 68.
  rig.host.on_current_directory = []() -> std::optional<host::Result<std::string>> {
    return host::Result<std::string>{{}, host::Fault::not_found};
  };
  EXPECT_EQ(error_of([&] { rig.rt.channels.resolve_path(rig.text("x")); }), 68);
}

}  // namespace
