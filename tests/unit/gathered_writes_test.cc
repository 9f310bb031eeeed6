// An output file's blocks gathered into large writes. Where the disk is sure
// to take a whole window (room set aside ahead, inside the file-size limit)
// its blocks go in one write; elsewhere each block goes on its own, so a
// full disk or a file-size limit is met at the same statement, with the same
// bytes kept and the same screen, as block by block. Whatever ends the
// program, what was gathered is written before the file is closed.
#include <gtest/gtest.h>
#include <signal.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/main_sequence.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/run_to_end.h"
#if !defined(_WIN32)
#include "tests/support/private_mounts.h"
#include "tests/support/shell.h"
#include "tests/support/small_disk.h"
#endif

namespace {

namespace fs = std::filesystem;
using runtime::After;
using runtime::ChannelMode;
using runtime::kBlockBytes;
using runtime::kWindowBytes;
using testing_support::ChannelRig;
using testing_support::FakeHost;
using testing_support::TempDir;
using testing_support::error_of;

const runtime::RuntimeOptions kBlockByBlock{.shortcuts = false};

// Writes `count` bytes to channel 2 in items of 100 (the last one shorter),
// each item's letter the next one; returns them.
std::string write_bytes(ChannelRig& rig, std::size_t count) {
  static int items = 0;
  std::string all;
  while (all.size() < count) {
    const std::string item(std::min<std::size_t>(100, count - all.size()), static_cast<char>('a' + items++ % 26));
    rig.rt.channels.select_output(2);
    rig.rt.channels.write_item(rig.text(item), After::join);
    rig.rt.channels.end_statement();
    all += item;
  }
  return all;
}

std::vector<std::size_t> blocks_alone(std::size_t n) { return std::vector<std::size_t>(n, kBlockBytes); }

std::vector<std::size_t> joined(std::initializer_list<std::vector<std::size_t>> parts) {
  std::vector<std::size_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

#if !defined(_WIN32)
// The bytes the file system holds for a file, beyond its length too.
std::uintmax_t allocated(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_blocks) * 512 : 0;
}
#endif


#define SKIP_WITHOUT_ROOM_ASIDE(dir) \
  if (!testing_support::room_can_be_set_aside(dir)) GTEST_SKIP() << "the temporary folder's file system cannot set room aside (fallocate)"

TEST(GatheredWrites, AWindowOfBlocksInOneWriteAndTheRestAtClose) {
  ChannelRig rig;
  SKIP_WITHOUT_ROOM_ASIDE(rig.dir);
  rig.open("out.raw", ChannelMode::output, 2);
  const std::string all = write_bytes(rig, 2 * kWindowBytes + 36 * kBlockBytes + 496);
  // Two whole windows and 36 blocks count as written (the next block waits
  // in the channel): two windows went out, 36 blocks wait in the third.
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{kWindowBytes, kWindowBytes}));
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{kWindowBytes, kWindowBytes, 36 * kBlockBytes + 496}));
  EXPECT_EQ(rig.host.room_asked_at, (std::vector<std::uint64_t>{0, kWindowBytes, 2 * kWindowBytes}));
  EXPECT_EQ(rig.file("out.raw"), all);
  // What the last window did not use went back.
  EXPECT_EQ(rig.host.room_given_back, 1);
#if defined(_WIN32)
  // Allocated a window ahead each time, then to the file's own length.
  EXPECT_EQ(rig.host.allocations, (std::vector<std::uint64_t>{kWindowBytes, 2 * kWindowBytes, 3 * kWindowBytes,
                                                               all.size()}));
#else
  EXPECT_LT(allocated(rig.dir / "out.raw"), all.size() + kWindowBytes / 2);
#endif
}

TEST(GatheredWrites, WhereRoomIsRefusedThatWindowGoesBlockByBlock) {
  ChannelRig rig;
  SKIP_WITHOUT_ROOM_ASIDE(rig.dir);
  rig.host.on_set_room_aside = [](host::Handle, std::uint64_t offset, std::size_t) -> std::optional<bool> {
    if (offset == kWindowBytes) return false;
    return std::nullopt;
  };
  rig.open("out.raw", ChannelMode::output, 2);
  const std::string all = write_bytes(rig, 3 * kWindowBytes + 6 * kBlockBytes + 320);
  rig.rt.channels.close_channels({2});
  // Three windows, 6 blocks and 320 bytes: the second window block by
  // block, the next one asked for again and gathered.
  EXPECT_EQ(rig.host.write_sizes,
            joined({{kWindowBytes}, blocks_alone(runtime::kWindowBlocks), {kWindowBytes}, {6 * kBlockBytes + 320}}));
  EXPECT_EQ(rig.host.room_asked_at, (std::vector<std::uint64_t>{0, kWindowBytes, 2 * kWindowBytes, 3 * kWindowBytes}));
  EXPECT_EQ(rig.file("out.raw"), all);
}

TEST(GatheredWrites, RoomThatCouldNotBeGivenBackIsNotSetAsideAgain) {
  // Memory short for the first window: its room goes back, and the next
  // window asks again. Where the file system does not give room back, no
  // more is set aside for the file, which would end with it for good.
  for (const bool given_back : {true, false}) {
    ChannelRig rig;
    SKIP_WITHOUT_ROOM_ASIDE(rig.dir);
    rig.host.refuse_room_for_pieces = true;
    rig.host.on_give_back_room = [&](host::Handle) { return std::optional<bool>(given_back); };
    rig.open("out.raw", ChannelMode::output, 2);
    const std::string all = write_bytes(rig, 3 * kWindowBytes + 100);
    rig.rt.channels.close_channels({2});
    EXPECT_EQ(rig.host.write_sizes, joined({blocks_alone(3 * runtime::kWindowBlocks), {100}})) << given_back;
    EXPECT_EQ(rig.host.room_asked_at, given_back ? (std::vector<std::uint64_t>{0, kWindowBytes, 2 * kWindowBytes,
                                                                                3 * kWindowBytes})
                                                 : (std::vector<std::uint64_t>{0}))
        << given_back;
    EXPECT_EQ(rig.host.room_given_back, given_back ? 4 : 1) << given_back;
    EXPECT_EQ(rig.file("out.raw"), all) << given_back;
  }
}

TEST(GatheredWrites, SwitchedOffEveryBlockIsAWriteOfItsOwn) {
  ChannelRig rig(kBlockByBlock);
  rig.open("out.raw", ChannelMode::output, 2);
  const std::string all = write_bytes(rig, 70'000);
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.host.write_sizes, joined({blocks_alone(136), {368}}));
  EXPECT_TRUE(rig.host.room_asked_at.empty());
  EXPECT_EQ(rig.file("out.raw"), all);
}

TEST(GatheredWrites, TheColumnIsCountedAsBlockByBlock) {
  // The gathered blocks' column is counted when their window goes: items
  // with carriage returns and control bytes, and stretches without a
  // carriage return longer than a block and than a window.
  ChannelRig gathering;
  SKIP_WITHOUT_ROOM_ASIDE(gathering.dir);
  ChannelRig alone(kBlockByBlock);
  struct Stretch {
    std::string item;
    std::size_t times;
  };
  const Stretch stretches[] = {{"abc\r\n", 1},       {std::string(100, 'x'), 7},  {"\t\x01y", 1},
                               {std::string(250, 'z'), 280}, {"\rb", 1},              {"w\rvv", 900},
                               {"\r\n" + std::string(200, 'u'), 327}, {std::string(128, 't'), 4}, {"s\r", 1}};
  std::string all;
  const auto column_by_rule = [&] {
    unsigned char column = 0;
    for (const char b : all)
      column = b == '\r' ? 0 : static_cast<unsigned char>(column + (static_cast<unsigned char>(b) >= 0x20));
    return int{column};
  };
  for (ChannelRig* rig : {&gathering, &alone}) rig->open("out.raw", ChannelMode::output, 2);
  for (int round = 0; round < 2; ++round) {
    for (const Stretch& s : stretches) {
      for (std::size_t i = 0; i < s.times; ++i) {
        all += s.item;
        for (ChannelRig* rig : {&gathering, &alone}) {
          rig->rt.channels.select_output(2);
          rig->rt.channels.write_item(rig->text(s.item), After::join);
          rig->rt.channels.end_statement();
        }
      }
      for (ChannelRig* rig : {&gathering, &alone})
        EXPECT_EQ(rig->rt.channels.column(2), column_by_rule()) << (rig == &alone) << " after " << all.size();
    }
  }
  for (ChannelRig* rig : {&gathering, &alone}) {
    rig->rt.channels.close_channels({2});
    EXPECT_EQ(rig->file("out.raw"), all);
  }
  EXPECT_NE(std::count(gathering.host.write_sizes.begin(), gathering.host.write_sizes.end(), kWindowBytes), 0);
}

TEST(GatheredWrites, EveryEndWritesWhatWasGathered) {
  enum class End { close, end_program, error_elsewhere, stop_signal };
  for (const End end : {End::close, End::end_program, End::error_elsewhere, End::stop_signal}) {
    ChannelRig rig;
    SKIP_WITHOUT_ROOM_ASIDE(rig.dir);
    rig.open("out.raw", ChannelMode::output, 2);
    // A window written, 11 blocks gathered, a full block waiting.
    std::string all = write_bytes(rig, kWindowBytes + 12 * kBlockBytes);
    ASSERT_EQ(rig.host.write_sizes.size(), 1u);
    testing_support::ProcessEnded ended{};
    const auto run = [&](auto body) { ended = testing_support::run_to_end(body).value(); };
    switch (end) {
      case End::close:
        rig.rt.channels.close_channels({2});
        break;
      case End::end_program:  // ESC, the end of the scene
        run([&] { rig.rt.errors.end_program(); });
        break;
      case End::error_elsewhere:  // a vertex without ">"
        run([&] { rig.rt.errors.raise_error(5); });
        EXPECT_EQ(ended.status, 5);
        break;
      case End::stop_signal:  // acted on at the next look, behind the item under way
        rig.host.stop_signal = SIGTERM;
        run([&] {
          all += write_bytes(rig, 1);
          rig.rt.console.poll_key();
        });
        EXPECT_EQ(ended.signal, SIGTERM);
        break;
    }
    EXPECT_EQ(rig.file("out.raw"), all) << static_cast<int>(end);
    EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{kWindowBytes, all.size() - kWindowBytes}))
        << static_cast<int>(end);
    EXPECT_EQ(rig.host.room_given_back, 1) << static_cast<int>(end);
  }
}

// A shortage nobody could know before (another program filling the disk
// after all, a failing device) comes at the gathered write: the error of
// that write, at the statement that made it, with what the disk took kept.
TEST(GatheredWrites, AnUnforeseenShortageAtTheGatheredWrite) {
  struct Case {
    const char* what;
    host::Result<std::size_t> answer;  // to the second window's write
    int error;
    std::size_t kept;  // bytes of the second window the disk took
  };
  // Whether the channel is released at once or kept open, the program's end
  // does not offer the failed window again: the failure is reported once.
  const Case cases[] = {
      {"taken in part", {1000, host::Fault::none}, 61, 1000},
      {"a quota exhausted", {0, host::Fault::no_space}, 61, 0},
      {"the device failing", {0, host::Fault::io_error}, 57, 0},
      {"refused otherwise", {0, host::Fault::other}, 75, 0},
  };
  for (const Case& c : cases) {
    ChannelRig rig;
    SKIP_WITHOUT_ROOM_ASIDE(rig.dir);
    int writes = 0;
    rig.host.on_write = [&](host::Handle h, std::string_view b) -> std::optional<host::Result<std::size_t>> {
      if (++writes < 2) return std::nullopt;
      rig.host.host::NativeHost::write(h, b.data(), c.answer.value);
      return c.answer;
    };
    rig.open("out.raw", ChannelMode::output, 2);
    // Items of 100 bytes: the one that brings the second window's last block
    // out (its first byte beyond 2 windows) is where the write fails.
    std::size_t items = 0;
    std::string all;
    const int error = error_of([&] {
      for (;; ++items) all += write_bytes(rig, 100);
    });
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(items, 2 * kWindowBytes / 100) << c.what;
    EXPECT_EQ(rig.file("out.raw"), all.substr(0, kWindowBytes + c.kept)) << c.what;
    EXPECT_EQ(rig.host.write_sizes.size(), 2u) << c.what;
    EXPECT_EQ(rig.host.room_given_back, 1) << c.what;
  }
}

// The whole conversion under a file-size limit and on a full disk: faults
// made with Linux's resource limits and a tmpfs.
#if !defined(_WIN32)
// --- the whole conversion, for real, both ways --------------------------------

struct Ending {
  int status = -1;
  std::string raw;
  std::string screen;
  std::size_t writes = 0;  // file writes made
  std::vector<std::size_t> write_sizes;
  bool room_set_aside = false;  // ever, for a window
};

std::string triangle_scene(int triangles) {
  std::string s = "//  **  Name of Morrowdraft object: Part\r\n";
  for (int i = 1; i <= triangles; ++i) {
    const std::string n = std::to_string(i);
    s += "triangle { <" + n + " 0 0>, <0 " + n + " 0>, <0 0 " + n + ">\r\n}\r\n";
  }
  return s;
}

// Converts scene.pov in `dir` on the fake host, redirected; the raw file
// stays in `dir`. With `full_at` the fake disk takes that many bytes of
// file writes and refuses every write beyond them as a full disk would.
Ending convert_in(const fs::path& dir, bool gathered, std::optional<std::size_t> full_at = std::nullopt) {
  FakeHost host({"scene"});
  host.work_in(dir.string());
  host.clock_us = 0;
  std::size_t taken = 0;
  if (full_at)
    host.on_write = [&](host::Handle h, std::string_view b) -> std::optional<host::Result<std::size_t>> {
      const std::size_t room = *full_at - std::min(*full_at, taken);
      const std::size_t n = std::min(room, b.size());
      if (n > 0) host.host::NativeHost::write(h, b.data(), n);
      taken += n;
      if (n == 0) return host::Result<std::size_t>{0, host::Fault::no_space};
      return host::Result<std::size_t>{n, host::Fault::none};
    };
  runtime::RuntimeOptions options;
  options.shortcuts = gathered;
  runtime::Runtime rt(host, options);
  Ending e;
  e.status = testing_support::run_to_end([&] {
               rt.start();
               convert::run_facetup(rt);
             }).value().status;
  e.screen = host.stdout_bytes;
  e.writes = host.write_sizes.size();
  e.write_sizes = host.write_sizes;
  e.room_set_aside = !host.room_set_aside_at.empty();
  return e;
}

// The same in a child process under a file-size limit; the screen comes
// back through a pipe, which the limit does not bind.
Ending convert_under_limit(const std::string& scene, long limit, bool gathered) {
  TempDir dir;
  testing_support::write_file(dir / "scene.pov", scene);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &l);
    const Ending e = convert_in(dir.path(), gathered);
    const std::string report = std::to_string(e.status) + " " + std::to_string(e.writes) + "\n" + e.screen;
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t n = ::write(pipe_ends[1], report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Ending e;
  const std::size_t line_end = report.find('\n');
  if (line_end == std::string::npos) return e;
  std::sscanf(report.c_str(), "%d %zu", &e.status, &e.writes);
  e.screen = report.substr(line_end + 1);
  e.raw = testing_support::read_file(dir / "SCENE.raw");
  return e;
}

void expect_same(const Ending& gathered, const Ending& alone, const std::string& where) {
  EXPECT_EQ(gathered.status, alone.status) << where;
  EXPECT_EQ(gathered.raw, alone.raw) << where;
  // The count rows, the report and its address.
  EXPECT_EQ(gathered.screen, alone.screen) << where;
}

TEST(GatheredWrites, AFileSizeLimitIsMetAsBlockByBlock) {
  const std::string scene = triangle_scene(24000);  // a raw file of about 900 KB
  TempDir probe;
  SKIP_WITHOUT_ROOM_ASIDE(probe);
  struct Case {
    const char* what;
    long limit;
  };
  const long w = static_cast<long>(kWindowBytes);
  const Case cases[] = {
      {"inside the first window, a block taken in part", 1300},
      {"inside the first window, a block refused whole", 1024},
      {"a byte short of the first window", w - 1},
      {"at the first window's end", w},
      {"just inside the second window", w + 700},
      {"at the third window's end", 3 * w},
      {"inside the fourth window", 3 * w + 5 * 512 + 17},
  };
  for (const Case& c : cases) {
    const Ending gathered = convert_under_limit(scene, c.limit, true);
    const Ending alone = convert_under_limit(scene, c.limit, false);
    expect_same(gathered, alone, c.what);
    EXPECT_EQ(gathered.status, 61) << c.what;
    EXPECT_EQ(gathered.raw.size(), static_cast<std::size_t>(c.limit)) << c.what;
    if (c.limit >= 2 * w) {
      EXPECT_LT(gathered.writes, alone.writes / 10) << c.what;
    }
  }
  // Far from the limit nothing changes but the number of writes.
  const Ending gathered = convert_under_limit(scene, 100 * w, true);
  const Ending alone = convert_under_limit(scene, 100 * w, false);
  expect_same(gathered, alone, "far from the limit");
  EXPECT_EQ(gathered.status, 0);
  EXPECT_LT(gathered.writes, alone.writes / 10);
}

using testing_support::SmallDisk;

TEST(GatheredWrites, AFullDiskIsMetAsBlockByBlock) {
  TempDir dir;
  const std::string scene = triangle_scene(9000);  // about 480 KB, a raw file of about 340 KB
  // Room for the scene and some windows of the raw file, not all of it;
  // the second size leaves room that is no whole number of windows.
  for (const std::size_t extra : {kWindowBytes, kWindowBytes + 20 * 1024}) {
    SmallDisk disk(dir / ("disk" + std::to_string(extra)), (scene.size() / 4096 + 1) * 4096 + extra);
    if (!disk.mounted())
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.why() << "; needs root with CAP_SYS_ADMIN)";
    testing_support::write_file(dir / ("disk" + std::to_string(extra)) / "scene.pov", scene);
    const std::size_t free = disk.free_bytes();
    Ending runs[2];
    for (const bool gathered : {true, false}) {
      const fs::path where = dir / ("disk" + std::to_string(extra));
      Ending& e = runs[gathered ? 0 : 1];
      e = convert_in(where, gathered);
      e.raw = testing_support::read_file(where / "SCENE.raw");
      // Nothing stays set aside beyond the file's end.
      EXPECT_EQ(allocated(where / "SCENE.raw"), e.raw.size()) << gathered;
      fs::remove(where / "SCENE.raw");
    }
    const std::string where = std::to_string(extra) + " bytes left";
    expect_same(runs[0], runs[1], where);
    EXPECT_EQ(runs[0].status, 61) << where;
    EXPECT_EQ(runs[0].raw.size(), free) << where;
    // So near a full disk no room is set aside: every block its own write.
    EXPECT_EQ(runs[0].writes, runs[1].writes) << where;
  }
}

// An ext4 file system of 1 KiB blocks in an image of its own, where a full
// disk is not one fixed byte: ext4 takes a write's room when it writes the
// file back, not at the write, and what it counts as free meanwhile (room
// kept for blocks not yet written back, for the extents that will map them,
// given back after a journal commit) depends on when the kernel writes back.
// Two identical runs on fresh copies of one image may keep a block more or
// less. So what is compared is what the program makes sure of on any disk:
// near a full disk no room is set aside and every block is a write of its
// own, both ways; what is kept is the program's output up to a whole block;
// and the run is the one, block by block, on a disk that takes just as many
// bytes: error 61 at the statement whose block was refused, the same screen.
// A command of the system's, its words quoted; whether it succeeded.
bool command(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += "'" + w + "' ";
  return testing_support::shell(line + ">/dev/null 2>&1") == 0;
}

class Ext4Image {
 public:
  Ext4Image(const fs::path& dir, const std::string& scene)
      : made_(dir / "made.img"), image_(dir / "ext4.img"), where_(dir / "ext4") {
    fs::create_directory(where_);
    made_ok_ = testing_support::mounts_end_with_this_process() && command({"truncate", "-s", "16M", made_.string()}) &&
               command({"mkfs.ext4", "-q", "-F", "-b", "1024", "-m", "0", made_.string()}) && mount(made_);
    if (!made_ok_) return;
    testing_support::write_file(where_ / "scene.pov", scene);
    made_ok_ = unmount();
  }
  ~Ext4Image() { unmount(); }
  Ext4Image(const Ext4Image&) = delete;
  Ext4Image& operator=(const Ext4Image&) = delete;
  bool made() const { return made_ok_; }
  const fs::path& where() const { return where_; }
  // The file system as made, mounted, with all of its free room but `left`
  // bytes taken by a file.
  bool fresh_with_free(std::size_t left) {
    if (!unmount() || !command({"cp", made_.string(), image_.string()}) || !mount(image_)) return false;
    struct statvfs st{};
    if (::statvfs(where_.c_str(), &st) != 0) return false;
    const std::size_t free = st.f_bavail * st.f_frsize;
    return free > left && command({"fallocate", "-l", std::to_string(free - left), (where_ / "filler").string()});
  }

 private:
  bool mount(const fs::path& image) {
    // Without delayed allocation, so that a write's room is mostly taken at
    // the write rather than guessed at until writeback; the comparison
    // above does not count on the disk being full at one fixed byte.
    mounted_ = command({"mount", "-o", "loop,nodelalloc", image.string(), where_.string()});
    return mounted_;
  }
  bool unmount() {
    if (mounted_) mounted_ = !command({"umount", where_.string()});
    return !mounted_;
  }
  fs::path made_;
  fs::path image_;
  fs::path where_;
  bool made_ok_ = false;
  bool mounted_ = false;
};

TEST(GatheredWrites, AFullExt4DiskOfSmallBlocksIsMetAsBlockByBlock) {
  TempDir dir;
  const std::string scene = triangle_scene(30000);  // a raw file of about 1.1 MB
  Ext4Image disk(dir.path(), scene);
  if (!disk.made()) GTEST_SKIP() << "an ext4 image cannot be made and mounted here (needs mkfs.ext4, root, a loop device)";
  TempDir roomy;
  testing_support::write_file(roomy / "scene.pov", scene);
  ASSERT_EQ(convert_in(roomy.path(), false).status, 0);
  const std::string whole = testing_support::read_file(roomy / "SCENE.raw");
  for (std::size_t left = 150 * 1024; left < 1050 * 1024; left += 57 * 1024 + 512) {
    for (const bool gathered : {true, false}) {
      const std::string where = std::to_string(left) + " bytes left, " + (gathered ? "gathered" : "block by block");
      ASSERT_TRUE(disk.fresh_with_free(left)) << where;
      Ending e = convert_in(disk.where(), gathered);
      e.raw = testing_support::read_file(disk.where() / "SCENE.raw");
      EXPECT_FALSE(e.room_set_aside) << where;
      EXPECT_EQ(e.write_sizes, blocks_alone(e.writes)) << where;
      // The disk takes whole blocks, fewer than the output holds and no
      // more than it had free.
      EXPECT_EQ(e.raw.size() % kBlockBytes, 0u) << where;
      EXPECT_LE(e.raw.size(), left) << where;
      EXPECT_LT(e.raw.size(), whole.size()) << where;
      // Then the run is the one block by block on a disk that takes just
      // as many bytes: error 61 at the statement whose block was refused,
      // the output up to there kept, the same screen.
      Ending expected = convert_in(roomy.path(), false, e.raw.size());
      expected.raw = testing_support::read_file(roomy / "SCENE.raw");
      EXPECT_EQ(expected.raw, whole.substr(0, e.raw.size())) << where;
      EXPECT_EQ(e.status, 61) << where;
      expect_same(e, expected, where);
    }
  }
}

#endif  // !defined(_WIN32)

}  // namespace
