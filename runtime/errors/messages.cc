#include "runtime/errors/messages.h"

#include <array>

namespace runtime {
namespace {

struct Message {
  int key;  // 0x1000 + n for a numbered error, the number itself otherwise
  std::string_view text;
};

constexpr int numbered(int n) { return 0x1000 + n; }

constexpr std::array kCatalogue{
    Message{numbered(5), "Illegal function call"},
    Message{numbered(6), "Overflow"},
    Message{numbered(7), "Out of memory"},
    Message{numbered(11), "Division by zero"},
    Message{numbered(13), "Type mismatch"},
    Message{numbered(14), "Out of string space"},
    Message{numbered(16), "String formula too complex"},
    Message{numbered(24), "Device timeout"},
    Message{numbered(25), "Device fault"},
    Message{numbered(27), "Out of paper"},
    Message{numbered(52), "Bad file name or number"},
    Message{numbered(53), "File not found"},
    Message{numbered(54), "Bad file mode"},
    Message{numbered(55), "File already open"},
    Message{numbered(57), "Device I/O error"},
    Message{numbered(61), "Disk full"},
    Message{numbered(62), "Input past end of file"},
    Message{numbered(64), "Bad file name"},
    Message{numbered(67), "Too many files"},
    Message{numbered(68), "Device unavailable"},
    Message{numbered(70), "Permission denied"},
    Message{numbered(71), "Disk not ready"},
    Message{numbered(72), "Disk-media error"},
    Message{numbered(75), "Path/File access error"},
    Message{numbered(76), "Path not found"},
    Message{kStringSpaceCorrupt, "String space corrupt"},
    Message{kOutOfStackSpace, "Out of stack space"},
    Message{kRequiresNewerSystem, "Requires DOS 2.10 or later"},
    Message{kStartupOutOfMemory, "Out of memory"},
};

}  // namespace

std::string_view message_text(int error_number) {
  const int key = (error_number >= 1 && error_number <= 255) ? numbered(error_number) : error_number;
  for (const Message& m : kCatalogue) {
    if (m.key == key) return m.text;
  }
  return kUnprintable;
}

}  // namespace runtime
