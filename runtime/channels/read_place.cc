#include "runtime/channels/read_place.h"

#include <algorithm>
#include <memory>

namespace runtime {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// The line, as an editor counts them (a CR LF, a CR or an LF alone ends
// one), of the last byte before `offset` that is no line end and no blank.
std::uint64_t line_of_last_byte(host::Host& host, const std::string& path, const host::FileId& identity,
                                std::uint64_t offset) {
  const host::Result<host::Handle> h = host.open_for_reading(path);
  if (!h.ok()) return 0;
  std::uint64_t line = 1;
  std::uint64_t line_of_last = 1;
  bool after_cr = false;
  bool complete = host.identity(h.value) == identity;
  const auto piece = std::make_unique<char[]>(kPiece);
  for (std::uint64_t left = offset; complete && left > 0;) {
    const auto got = host.read(h.value, piece.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
    if (!got.ok() || got.value == 0) {
      complete = false;
      break;
    }
    for (std::size_t i = 0; i < got.value; ++i) {
      const char b = piece[i];
      if (b == '\r') {
        ++line;
      } else if (b == '\n') {
        if (!after_cr) ++line;
      } else if (b != ' ' && b != '\t') {
        line_of_last = line;
      }
      after_cr = b == '\r';
    }
    left -= got.value;
  }
  host.close(h.value);
  return complete ? line_of_last : 0;
}

}  // namespace

ReadPlace place_read_to(host::Host& host, const TextChannel& c) {
  ReadPlace place;
  place.host_path = c.host_path;
  place.offset = c.read_before + c.pos;
  // A pipe or a device gives its bytes once.
  if (c.device == Device::file && !c.char_device && !c.may_wait && c.identity)
    place.line = line_of_last_byte(host, c.host_path, *c.identity, place.offset);
  return place;
}

}  // namespace runtime
