// The record of one open channel.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

namespace runtime {

enum class ChannelMode { input, output };

inline constexpr int kMaxChannel = 255;
inline constexpr std::size_t kBlockBytes = 512;
// A file read through the host is read in big pieces; written data still go
// out in blocks of kBlockBytes.
inline constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Bytes behind a buffer's capacity that never hold data but may be read or
// written over: short texts go in and out of buffers in whole fixed-size
// moves (see StringValue::store_from_padded).
inline constexpr std::size_t kBufferSlack = 64;
// What ends a line written to a file (the screen's lines end in a carriage
// return alone).
inline constexpr std::string_view kFileLineEnd = "\r\n";
// A Ctrl-Z ends a file's data for good (a device may send it as a byte).
inline constexpr char kCtrlZ = 0x1A;
// The longest raw text of a field: one more would pass the longest value.
inline constexpr std::size_t kMaxRawText = 32766;

// An output file's blocks are handed to the host this many at a time
// where the disk is sure to take them (see GatheredBlocks). At 256 KiB the
// file system's fixed cost of a write and of setting room aside comes a
// quarter as often as at 64 KiB; larger windows gained nothing more.
inline constexpr std::size_t kWindowBlocks = 512;
inline constexpr std::size_t kWindowBytes = kWindowBlocks * kBlockBytes;

// Blocks of an output file that count as written but wait to go to the host
// in one write. A block joins only while room for the whole window has been
// set aside ahead, so a full disk or a file-size limit that can be known is
// met at the write of its own block, as block by block; where room cannot
// be set aside the blocks go one by one. Whatever ends the program closes
// the file, which writes what waits here first.
//
// A block joins where it lies: the channel's block buffer is swapped for a
// spare one of the window's, so that no byte is copied on the way.
struct GatheredBlocks {
  // kWindowBlocks buffers of a block (and its slack), from the first window
  // on; the first fill / kBlockBytes of them (rounded up) hold the blocks.
  std::array<std::unique_ptr<char[]>, kWindowBlocks> blocks;
  std::size_t fill = 0;            // waiting to be written
  std::uint64_t written = 0;       // what the host has taken: the file's length
  std::uint64_t sure_up_to = 0;    // a block that ends here or before may wait
  std::uint64_t next_look = 0;     // where room is asked for again
  bool room_set_aside = false;     // some may be left over when the file is closed
  // Room set aside could not be given back: none is set aside again, so
  // that the file does not end with room allocated beyond it for good.
  bool room_stays = false;

  // Whether a block that the channel's buffer fills now would only join
  // the window begun, with no write on the way that could fail: room was
  // set aside for the whole window when its first block came, and this one
  // does not fill it (the full window's write comes when it is full).
  bool next_block_joins() const { return fill > 0 && fill + kBlockBytes < kWindowBytes; }

  std::size_t pieces() const { return (fill + kBlockBytes - 1) / kBlockBytes; }
  std::string_view piece(std::size_t i) const {
    return {blocks[i].get(), std::min(kBlockBytes, fill - i * kBlockBytes)};
  }
};

// What a channel is bound to: a file (or a device the host knows by name),
// or one of the reserved device names.
enum class Device { file, cons, scrn, kybd };

struct TextChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::input;
  Device device = Device::file;
  host::Handle handle = -1;
  bool char_device = false;
  // A pipe or a device may keep a read waiting; the screen is brought up
  // to date first, so that it shows how far the program has come.
  bool may_wait = false;
  // The end-of-data flag: cleared for good once the end of the data or a
  // Ctrl-Z byte has been met.
  bool data_left = true;
  // An output file keeps its old contents until its first block is written.
  bool truncate_pending = false;
  // A file (not a device) opened for output: its items go into its blocks.
  bool block_output = false;
  // The system refused a write (or the cut before it) and the channel
  // stayed open: closing it at the program's end does not offer the same
  // bytes again, so the failure is reported once.
  bool refused = false;
  // Every channel's width is unlimited (255), so no line written is ever
  // broken. The column (bytes of 0x20 or above since the last carriage
  // return, modulo 256) is still kept: for a file up to the start of the
  // bytes waiting (gathered, then in its block), counted once per write to
  // the host rather than once per item.
  unsigned char column = 0;

  // Input: bytes [pos, fill) are still to be handed out. Output: [0, fill)
  // wait to be written. A file read through this host may use a larger
  // buffer than the old 512 bytes; nobody can tell.
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t fill = 0;
  std::size_t pos = 0;
  GatheredBlocks gathered;  // an output file's blocks not yet handed to the host

  // The keyboard has no buffer; a byte looked at and pushed back waits here.
  int pushed_back = -1;
  // A carriage return ended the last field and the byte after it is unread
  // (the keyboard): a line feed there is still part of that line end.
  bool line_feed_may_follow = false;

  std::string path;                       // the resolved text it was opened by
  std::string host_path;                  // where the host found it, for telling the user
  // Input: the bytes of the file that came before the buffer's.
  std::uint64_t read_before = 0;
  std::optional<host::FileId> identity;   // the file itself
  std::size_t room = 0;                   // taken from the string area

  // Everything but the keyboard was opened by name, and reading one
  // swallows the line feed after a carriage return.
  bool opened_by_name() const { return device == Device::file; }
};

}  // namespace runtime
