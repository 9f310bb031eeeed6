// The Windows host's own answers, on real files: drives and their current
// folders, the one file behind two names, the read-only attribute.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "host/native_host.h"
#include "host/win32_support.h"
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
  EXPECT_TRUE(h.give_back_room(w.value));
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
  EXPECT_TRUE(h.give_back_room(device.value));
  EXPECT_TRUE(h.allocations.empty());
  h.close(device.value);
}

TEST(Win32Host, RoomIsSetAsideOnlyFarFromAFullDisk) {
  TempDir dir;
  write_file(dir / "out.raw", std::string(100, 'x'));
  testing_support::FakeHost h;
  const auto w = h.open_for_writing(host_path(dir / "out.raw"));
  ASSERT_TRUE(w.ok());
  // (The disk's own free room, as the test above has it, is far more.)
  const struct {
    std::uint64_t free;
    bool set_aside;
  } cases[] = {{0, false}, {4096 + host::kFreeBeyondRoom - 1, false}, {4096 + host::kFreeBeyondRoom, true}};
  for (const auto& c : cases) {
    h.free_room = c.free;
    h.allocations.clear();
    EXPECT_EQ(h.set_room_aside(w.value, 100, 4096), c.set_aside) << c.free;
    // Near full, nothing is even asked of the disk.
    EXPECT_EQ(h.allocations.empty(), !c.set_aside) << c.free;
    EXPECT_TRUE(h.give_back_room(w.value));
  }
  h.close(w.value);
  EXPECT_EQ(testing_support::read_file(dir / "out.raw"), std::string(100, 'x'));
}

TEST(Win32Host, DeviceNamesNameTheirDevicesInEveryFolderWhateverThePathsLength) {
  TempDir dir;
  // Beyond Windows' ordinary limit of 260 characters the path goes to
  // Windows in its long form, which knows no device names.
  const fs::path deep = testing_support::folder_of_length(dir.path(), 300);
  ASSERT_TRUE(fs::is_directory(deep));
  host::Win32Host h(0, nullptr);
  for (const fs::path& folder : {dir.path(), deep}) {
    for (const char* name : {"NUL", "NUL.POV", "nul.raw", "Nul .txt"}) {
      const std::string path = host_path(folder / name);
      const auto in = h.open_for_reading(path);
      ASSERT_TRUE(in.ok()) << path << ": " << static_cast<int>(in.fault);
      EXPECT_TRUE(h.is_character_device(in.value)) << path;
      char byte = 0;
      EXPECT_EQ(h.read(in.value, &byte, 1).value, 0u) << path;
      h.close(in.value);
      const auto out = h.open_for_writing(path);
      ASSERT_TRUE(out.ok()) << path;
      EXPECT_EQ(h.write(out.value, "abc", 3).value, 3u) << path;
      h.close(out.value);
    }
    // In a folder that is not there, as on the old system, the path is not found.
    EXPECT_EQ(h.open_for_reading(host_path(folder / "none" / "NUL.POV")).fault, host::Fault::path_not_found);
    // Names that only look like a device's are files.
    for (const char* name : {"NULL.POV", "XNUL.POV", "COM0.POV", "COM10.POV", "LPT.RAW", "CONS.POV"})
      EXPECT_EQ(h.open_for_reading(host_path(folder / name)).fault, host::Fault::not_found) << name;
  }
}

// A pipe whose writer, held here, sends nothing until told.
class SilentPipe {
 public:
  SilentPipe() : name_(L"\\\\.\\pipe\\facetup-test-" + std::to_wstring(::GetCurrentProcessId())) {
    pipe_ = ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  }
  ~SilentPipe() { close(); }
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  std::string name() const { return host::win32::utf8(name_); }
  bool made() const { return pipe_ != INVALID_HANDLE_VALUE; }
  void send(std::string_view bytes) {
    DWORD put = 0;
    ::ConnectNamedPipe(pipe_, nullptr);  // the reader has connected already
    ::WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  }
  void close() {
    if (pipe_ != INVALID_HANDLE_VALUE) ::CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  std::wstring name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

// The host's read, made on a thread of the test's own: nothing when it has
// not come back within five seconds (the thread is then left to the end of
// the process).
std::optional<host::Result<std::size_t>> read_within_seconds(host::Host& h, host::Handle handle, char* buffer,
                                                             std::size_t count) {
  auto answer = std::make_shared<std::promise<host::Result<std::size_t>>>();
  auto future = answer->get_future();
  std::thread([&h, handle, buffer, count, answer] { answer->set_value(h.read(handle, buffer, count)); }).detach();
  if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST(Win32Host, AReadThatWaitsForeverIsEndedByAStopAndGoesOnAfterIt) {
  SilentPipe pipe;
  ASSERT_TRUE(pipe.made());
  host::Win32Host h(0, nullptr);
  const auto in = h.open_for_reading(pipe.name());
  ASSERT_TRUE(in.ok());
  EXPECT_TRUE(h.read_may_wait(in.value));
  // A stop (a closed console window, Ctrl-Break) comes while the read waits.
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::SetEvent(host::win32::stop_event());
  });
  char buffer[16] = {};
  const auto stopped = read_within_seconds(h, in.value, buffer, sizeof buffer);
  stop.join();
  ASSERT_TRUE(stopped) << "the read was not ended by the stop";
  EXPECT_EQ(stopped->fault, host::Fault::interrupted);
  ::ResetEvent(host::win32::stop_event());
  // The read broken off goes on: what comes next is the next read's.
  pipe.send("scene");
  const auto sent = read_within_seconds(h, in.value, buffer, sizeof buffer);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(sent->ok());
  EXPECT_EQ(std::string(buffer, sent->value), "scene");
  // Its writer gone: the end.
  pipe.close();
  const auto end = read_within_seconds(h, in.value, buffer, sizeof buffer);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ok());
  EXPECT_EQ(end->value, 0u);
  h.close(in.value);
}

}  // namespace
