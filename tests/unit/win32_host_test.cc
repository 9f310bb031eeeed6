// The Windows host's own answers, on real files: drives and their current
// folders, the one file behind two names, the read-only attribute.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/native_host.h"
#include "tests/support/fake_host.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// "X:/dir/..." as the host writes host paths.
std::string host_path(const fs::path& p) { return p.generic_string(); }

TEST(Win32Host, DrivesAndTheirCurrentFolders) {
  host::Win32Host h(0, nullptr);
  const char drive = h.current_drive();
  ASSERT_TRUE(drive >= 'A' && drive <= 'Z') << int{drive};
  EXPECT_TRUE(h.drive_present(drive));
  EXPECT_EQ(h.drive_root(drive), (std::string{drive, ':'}));
  const auto cwd = h.current_directory(drive);
  ASSERT_TRUE(cwd.ok());
  // The drive's letter and ':' in upper case, then '/' between the folders.
  EXPECT_EQ(cwd.value.substr(0, 3), (std::string{drive, ':', '/'}));
  EXPECT_EQ(cwd.value.find('\\'), std::string::npos) << cwd.value;
  std::string folder = cwd.value;  // perhaps with a '/' at its end
  if (folder.size() > 3 && folder.back() == '/') folder.pop_back();
  EXPECT_EQ(folder, fs::current_path().generic_string());
  // A letter with no drive behind it.
  char missing = '\0';
  for (char d = 'Y'; d >= 'D' && missing == '\0'; --d)
    if (!h.drive_present(d)) missing = d;
  ASSERT_NE(missing, '\0');
  EXPECT_EQ(h.current_directory(missing).fault, host::Fault::bad_unit);
  EXPECT_FALSE(h.drive_present('\0'));
}

TEST(Win32Host, OneFileBehindTwoSpellingsAndTheHandlesOfIt) {
  TempDir dir;
  write_file(dir / "scene.pov", "x");
  host::Win32Host h(0, nullptr);
  const auto a = h.open_for_reading(host_path(dir / "scene.pov"));
  const auto b = h.open_for_reading(host_path(dir / "SCENE.POV"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value, b.value);
  EXPECT_EQ(h.identity(a.value), h.identity(b.value));
  EXPECT_EQ(h.identity_of_path(host_path(dir / "Scene.Pov")), h.identity(a.value));
  EXPECT_FALSE(h.is_character_device(a.value));
  EXPECT_EQ(h.close(a.value), host::Fault::none);
  // A closed handle's place is taken again.
  const auto c = h.open_for_reading(host_path(dir / "scene.pov"));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.value, a.value);
  h.close(b.value);
  h.close(c.value);
  EXPECT_EQ(h.open_for_reading(host_path(dir / "none.pov")).fault, host::Fault::not_found);
  EXPECT_EQ(h.open_for_reading(host_path(dir / "no" / "none.pov")).fault, host::Fault::path_not_found);
}

TEST(Win32Host, WritingTruncatingAndTheReadOnlyAttribute) {
  TempDir dir;
  write_file(dir / "out.raw", "old contents");
  host::Win32Host h(0, nullptr);
  const auto w = h.open_for_writing(host_path(dir / "out.raw"));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(h.truncate(w.value), host::Fault::none);
  EXPECT_EQ(h.write(w.value, "new", 3).value, 3u);
  h.close(w.value);
  EXPECT_EQ(testing_support::read_file(dir / "out.raw"), "new");
  fs::permissions(dir / "out.raw", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(h.open_for_writing(host_path(dir / "out.raw")).fault, host::Fault::access_denied);
  EXPECT_TRUE(h.open_for_reading(host_path(dir / "out.raw")).ok());
}

TEST(Win32Host, RoomIsAllocatedAheadOfTheEndAndGivenBackToTheFilesLength) {
  TempDir dir;
  write_file(dir / "out.raw", std::string(100, 'x'));
  testing_support::FakeHost h;
  const auto w = h.open_for_writing(host_path(dir / "out.raw"));
  ASSERT_TRUE(w.ok());
  EXPECT_TRUE(h.set_room_aside(w.value, 100, 4096));
  h.give_back_room(w.value);
  // Room asked for anywhere but at the end is not what was asked for: the
  // allocation is given back at once.
  EXPECT_FALSE(h.set_room_aside(w.value, 40, 4096));
  EXPECT_EQ(h.allocations, (std::vector<std::uint64_t>{4196, 100, 4136, 100}));
  EXPECT_EQ(h.room_given_back, 2);
  // A disk that will not allocate: no room.
  h.allocation_refused = true;
  EXPECT_FALSE(h.set_room_aside(w.value, 100, 4096));
  h.close(w.value);
  EXPECT_EQ(testing_support::read_file(dir / "out.raw"), std::string(100, 'x'));
  // A device has no clusters to allocate: not even asked.
  h.allocation_refused = false;
  h.allocations.clear();
  const auto device = h.open_for_writing("NUL");
  ASSERT_TRUE(device.ok());
  EXPECT_FALSE(h.set_room_aside(device.value, 0, 4096));
  h.give_back_room(device.value);
  EXPECT_TRUE(h.allocations.empty());
  h.close(device.value);
}

}  // namespace
