// Writing to files: 512-byte blocks, late truncation, line ends, closing,
// and what a failing write leaves behind. The rules of a block's own write
// are shown with every block written on its own; gathered_writes_test.cc
// shows the blocks gathered into larger writes.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/channel_fixture.h"

namespace {

using runtime::After;
using runtime::ChannelMode;
using testing_support::ChannelRig;
using testing_support::write_file;
using testing_support::error_of;

// Every block in a write of its own, as the rules have it.
const runtime::RuntimeOptions kBlockByBlock{.shortcuts = false};

void write_text(ChannelRig& rig, int number, const std::string& s, After after = After::join) {
  rig.rt.channels.select_output(number);
  rig.rt.channels.write_item(rig.text(s), after);
  if (after == After::join) rig.rt.channels.end_statement();
}

TEST(BlockWriting, OneWritePer512ByteBlockAndTheRestAtClose) {
  ChannelRig rig(kBlockByBlock);
  rig.open("out.raw", ChannelMode::output, 2);
  std::string all;
  for (int i = 0; i < 13; ++i) {
    const std::string item(100, static_cast<char>('a' + i));
    write_text(rig, 2, item);
    all += item;
  }
  // A full block waits until the next byte comes, so two are out.
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{512, 512}));
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{512, 512, 276}));
  EXPECT_EQ(rig.file("out.raw"), all);
}

TEST(BlockWriting, AFullLastBlockIsWrittenAtClose) {
  ChannelRig rig(kBlockByBlock);
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, std::string(1024, 'x'));
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{512}));
  rig.rt.channels.close_all_channels();
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{512, 512}));
}

TEST(LateTruncation, OldContentsStayUntilTheFirstBlock) {
  ChannelRig rig(kBlockByBlock);
  const std::string old(2000, 'o');
  write_file(rig.dir / "out.raw", old);
  rig.open("OUT.RAW", ChannelMode::output, 2);
  EXPECT_EQ(rig.file("out.raw"), old);
  write_text(rig, 2, std::string(512, 'n'));
  EXPECT_EQ(rig.file("out.raw"), old);
  write_text(rig, 2, "m");
  EXPECT_EQ(rig.file("out.raw"), std::string(512, 'n'));
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.file("out.raw"), std::string(512, 'n') + "m");
}

TEST(LateTruncation, OutputNeverWrittenEndsEmptyAtCloseAndAtProgramEnd) {
  for (const bool by_program_end : {false, true}) {
    ChannelRig rig;
    write_file(rig.dir / "out.raw", "an older and longer file");
    rig.open("out.raw", ChannelMode::output, 2);
    if (by_program_end)
      error_of([&] { rig.rt.errors.end_program(); });
    else
      rig.rt.channels.close_channels({2});
    EXPECT_EQ(rig.file("out.raw"), "") << by_program_end;
    EXPECT_TRUE(rig.host.write_sizes.empty());
  }
}

TEST(LateTruncation, AFailingCloseAtTheProgramEndIsReportedAtTheEndsOwnPlace) {
  // Ended by ESC, say, with the raw file's last block still to write: no
  // statement of the converter's made that close.
  ChannelRig rig;
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, "last block");
  rig.host.on_write = [](host::Handle, std::string_view b) -> std::optional<host::Result<std::size_t>> {
    return host::Result<std::size_t>{b.size() / 2, host::Fault::none};
  };
  EXPECT_EQ(error_of([&] { rig.rt.errors.end_program(); }), 61);
  EXPECT_EQ(rig.host.stdout_bytes, "\r\nDisk full in module FACETUP  at address 0028:002D\r\n");
}

TEST(LineEnds, NothingIsEverAdded) {
  ChannelRig rig;
  rig.open("out.raw", ChannelMode::output, 2);
  const std::string long_text(600, 'L');
  write_text(rig, 2, long_text, After::end_of_line);
  write_text(rig, 2, "", After::end_of_line);
  write_text(rig, 2, "v1");
  write_text(rig, 2, "    ");
  write_text(rig, 2, std::string("\x1a\x00\xff", 3));  // bytes go out unchanged, Ctrl-Z too
  rig.rt.channels.close_channels({2});
  EXPECT_EQ(rig.file("out.raw"), long_text + "\r\n\r\nv1    " + std::string("\x1a\x00\xff", 3));
}

TEST(LineEnds, ConsGoesToStandardOutputWithout0xFF) {
  ChannelRig rig;
  rig.open("CoNs:", ChannelMode::output, 3);
  write_text(rig, 3, "a\xff" "b", After::end_of_line);
  EXPECT_EQ(rig.host.stdout_bytes, "ab\r\n");
  EXPECT_TRUE(rig.host.write_sizes.empty());
}

TEST(LineEnds, DeviceByNameGetsBytesOneByOneAndNeverCtrlZ) {
  ChannelRig rig;
  std::string seen;
  rig.host.on_write = [&](host::Handle, std::string_view b) -> std::optional<host::Result<std::size_t>> {
    seen.append(b);
    return std::nullopt;
  };
  rig.open(testing_support::kNullDevice, ChannelMode::output, 3);
  write_text(rig, 3, "a\x1a" "b");
  EXPECT_EQ(seen, "ab");  // the statement's end wrote the waiting byte
  write_text(rig, 3, "c", After::end_of_line);
  EXPECT_EQ(seen, "abc\r\n");
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>(5, 1)));
}

// A caller's loop of lines looks its channel up once: only an output file
// written block by block takes lines straight into its blocks, and what it
// takes comes out as the same line written as an item.
TEST(LineEnds, OnlyAnOutputFileTakesLinesStraightIntoItsBlocks) {
  ChannelRig rig;
  write_file(rig.dir / "in.txt", "a,");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("out.raw", ChannelMode::output, 2);
  rig.open(testing_support::kNullDevice, ChannelMode::output, 3);
  auto& ch = rig.rt.channels;
  EXPECT_EQ(ch.line_channel(1), nullptr) << "an input file";
  EXPECT_EQ(ch.line_channel(3), nullptr) << "a device";
  EXPECT_EQ(ch.line_channel(4), nullptr) << "no channel";
  runtime::TextChannel* const out = ch.line_channel(2);
  ASSERT_NE(out, nullptr);
  char* const place = ch.line_room(*out, 5);
  ASSERT_NE(place, nullptr);
  std::memcpy(place, "abcde", 5);
  ch.end_line(*out, place, place + 5);
  ch.close_all_channels();
  EXPECT_EQ(rig.file("out.raw"), "abcde\r\n");

  ChannelRig plain(kBlockByBlock);
  plain.open("out.raw", ChannelMode::output, 2);
  EXPECT_EQ(plain.rt.channels.line_channel(2), nullptr) << "shortcuts off";
}

TEST(Closing, ListedNumbersOnlyAndUnknownOnesSkipped) {
  ChannelRig rig;
  rig.open("a.raw", ChannelMode::output, 2);
  rig.open("b.raw", ChannelMode::output, 3);
  write_text(rig, 2, "A");
  write_text(rig, 3, "B");
  rig.rt.channels.close_channels({7, 2, 300});
  EXPECT_EQ(rig.file("a.raw"), "A");
  EXPECT_EQ(rig.file("b.raw"), "");
  rig.rt.channels.close_channels({});
  EXPECT_EQ(rig.file("b.raw"), "B");
  // Both numbers are free again.
  rig.open("a.raw", ChannelMode::input, 2);
  rig.open("b.raw", ChannelMode::input, 3);
}

TEST(Closing, AFailedCloseReleasesFirstAndReportsOnce) {
  ChannelRig rig;
  rig.host.on_close = [](host::Handle) { return host::Fault::other; };
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, "kept");
  EXPECT_EQ(error_of([&] { rig.rt.channels.close_channels({2}); }), 75);
  EXPECT_EQ(rig.file("out.raw"), "kept");
  EXPECT_EQ(rig.host.stdout_bytes.find("Path/File access error"), rig.host.stdout_bytes.rfind("Path/File access error"));
}

TEST(DiskFull, ShortWriteIsDiskFullAndKeepsWhatTheDiskTook) {
  ChannelRig rig(kBlockByBlock);
  int writes = 0;
  rig.host.on_write = [&](host::Handle h, std::string_view b) -> std::optional<host::Result<std::size_t>> {
    if (++writes < 2) return std::nullopt;
    return rig.host.host::NativeHost::write(h, b.data(), 100);
  };
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, std::string(600, 'a'));
  EXPECT_EQ(error_of([&] { write_text(rig, 2, std::string(600, 'b')); }), 61);
  EXPECT_NE(rig.host.stdout_bytes.find("Disk full"), std::string::npos);
  // Released at once: the end of the program had nothing more to write.
  EXPECT_EQ(rig.host.write_sizes, (std::vector<std::size_t>{512, 512}));
  EXPECT_EQ(rig.file("out.raw"), std::string(512, 'a') + std::string(88, 'a') + std::string(12, 'b'));
}

#if !defined(_WIN32)
// The real thing: a file-size limit in a child process, as a full disk.
TEST(DiskFull, FileSizeLimitIsDiskFullWithTheBytesWrittenKept) {
  testing_support::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    int status = 200;
    {
      ChannelRig rig;
      rig.host.work_in(dir.path().string());
      status = error_of([&] {
        rig.open("out.raw", ChannelMode::output, 2);
        for (int i = 0; i < 30; ++i) write_text(rig, 2, std::string(100, 'x'), After::end_of_line);
        rig.rt.channels.close_channels({2});
      });
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(testing_support::read_file(dir / "out.raw").size(), 1000u);
}
#endif  // !defined(_WIN32)

struct WriteFault {
  host::Fault fault;
  bool device;
  int error;
  bool released;  // no second attempt when the program's end closes it
};

TEST(WriteErrors, DeviceErrorTableAndRelease) {
  const WriteFault cases[] = {
      {host::Fault::access_denied, false, 75, false},
      {host::Fault::sharing_violation, false, 70, false},
      {host::Fault::write_protected, false, 70, true},
      {host::Fault::not_ready, false, 71, true},
      {host::Fault::io_error, false, 57, true},
      {host::Fault::bad_unit, false, 68, true},
      {host::Fault::no_space, false, 61, true},
      {host::Fault::other, true, 57, false},
      {host::Fault::not_ready, true, 24, true},
      {host::Fault::io_error, true, 57, true},
  };
  for (const WriteFault& c : cases) {
    ChannelRig rig(kBlockByBlock);
    rig.host.on_is_character_device = [&](host::Handle) { return c.device; };
    rig.host.on_write = [&](host::Handle, std::string_view) {
      return std::optional<host::Result<std::size_t>>(host::Result<std::size_t>{0, c.fault});
    };
    rig.open("out.raw", ChannelMode::output, 2);
    const int error = error_of([&] { write_text(rig, 2, std::string(600, 'x'), After::end_of_line); });
    EXPECT_EQ(error, c.error) << static_cast<int>(c.fault) << " device " << c.device;
    // Whether the channel stays open or not, the program's end does not
    // offer the refused bytes again: one write, one report.
    EXPECT_EQ(rig.host.write_sizes.size(), 1u) << static_cast<int>(c.fault) << " device " << c.device;
    const std::string& out = rig.host.stdout_bytes;
    EXPECT_EQ(out.find(" in module "), out.rfind(" in module ")) << static_cast<int>(c.fault) << ": " << out;
  }
}

// A stop signal is acted on at the next look, never inside the item that
// fills a block: that item is written whole, and the file closed with it.
TEST(StopSignal, TheOutputIsClosedWithWhatItHolds) {
  ChannelRig rig;
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, std::string(510, 's'));
  rig.host.stop_signal = SIGTERM;
  const auto ended = testing_support::run_to_end([&] {
    write_text(rig, 2, "more");
    rig.rt.console.poll_key();
  });
  ASSERT_TRUE(ended) << "the stop signal was not acted on";
  EXPECT_EQ(ended->signal, SIGTERM);
  EXPECT_EQ(rig.file("out.raw"), std::string(510, 's') + "more");
}

}  // namespace

namespace {

TEST(LineEnds, ScrnShowsOnTheScreenWithACarriageReturnOnly) {
  ChannelRig rig;
  rig.open("scrn:", ChannelMode::output, 5);
  write_text(rig, 5, "ab", After::end_of_line);
  rig.rt.console.flush();
  // The redirected screen writes the one 0x0D it is given as 0x0D 0x0A; a
  // file's line end would have come out twice as long.
  EXPECT_EQ(rig.host.stdout_bytes, "ab\r\n");
  EXPECT_TRUE(rig.host.write_sizes.empty());
}

TEST(LineEnds, NoChannelSelectedGoesToTheScreen) {
  ChannelRig rig;
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, "file");
  rig.rt.channels.write_item(rig.text("screen"), After::end_of_line);
  rig.rt.console.flush();
  rig.rt.channels.close_all_channels();
  EXPECT_EQ(rig.file("out.raw"), "file");
  EXPECT_EQ(rig.host.stdout_bytes, "screen\r\n");
}

}  // namespace

namespace {

TEST(StopSignal, ABlockReadActsOnItWithTheOutputClosed) {
  ChannelRig rig;
  write_file(rig.dir / "in.txt", "a,b\r\n");
  rig.open("in.txt", ChannelMode::input, 1);
  rig.open("out.raw", ChannelMode::output, 2);
  write_text(rig, 2, "written before the signal");
  rig.host.stop_signal = SIGTERM;
  const auto ended = testing_support::run_to_end([&] { rig.rt.channels.end_of_input(1); });
  ASSERT_TRUE(ended) << "the stop signal was not acted on";
  EXPECT_EQ(ended->signal, SIGTERM);
  EXPECT_EQ(rig.file("out.raw"), "written before the signal");
  EXPECT_EQ(rig.file("in.txt"), "a,b\r\n");
}

}  // namespace

namespace {

TEST(Column, CountsBytesFromTheLastCarriageReturnAcrossBlocks) {
  ChannelRig rig;
  rig.open("out.raw", ChannelMode::output, 2);
  rig.open(testing_support::kNullDevice, ChannelMode::output, 3);
  struct Step {
    std::string text;
    After after;
    int column;
  };
  const Step steps[] = {
      {"abc", After::join, 3},
      {"\t\x01x", After::join, 4},  // control bytes do not count
      {"line", After::end_of_line, 0},
      {std::string(300, 'y'), After::join, 300 % 256},
      {std::string(700, 'z'), After::join, 1000 % 256},  // across two blocks
      {"a\rbc", After::join, 2},
  };
  for (int number : {2, 3}) {
    EXPECT_EQ(rig.rt.channels.column(number), 0);
    for (const Step& s : steps) {
      write_text(rig, number, s.text, s.after);
      EXPECT_EQ(rig.rt.channels.column(number), s.column) << number << ": " << s.text.substr(0, 8);
    }
  }
  EXPECT_EQ(rig.rt.channels.column(9), -1);
}

}  // namespace
