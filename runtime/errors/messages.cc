/*
 * Finds the text for an error report by a linear search through a table built at compile time.
 * Numbers 1 to 255 are shifted to keys of their own, while bookkeeping and start-up numbers serve
 * as keys unchanged; table and lookup must follow the same rule to meet.
 */
#include "runtime/errors/messages.h"

#include <array>

namespace runtime {
namespace {

struct Message {
  int key;  // 0x1000 + n for a numbered error, the number itself otherwise
  std::string_view text;
};

// Gives 0x1001 to 0x10FF for 1 to 255, clear of the unshifted keys, which start at 0x9000.
constexpr int numbered(int n) { return 0x1000 + n; }

// The array's size is deduced from its entries, so a new message needs no count changed.
constexpr std::array kCatalogue{
    Message{numbered(kIllegalFunctionCall), "Illegal function call"},
    Message{numbered(kOverflow), "Overflow"},
    Message{numbered(kOutOfMemory), "Out of memory"},
    Message{numbered(kDivisionByZero), "Division by zero"},
    Message{numbered(kTypeMismatch), "Type mismatch"},
    Message{numbered(kOutOfStringSpace), "Out of string space"},
    Message{numbered(kStringFormulaTooComplex), "String formula too complex"},
    Message{numbered(kDeviceTimeout), "Device timeout"},
    Message{numbered(kDeviceFault), "Device fault"},
    Message{numbered(kOutOfPaper), "Out of paper"},
    Message{numbered(kBadFileNameOrNumber), "Bad file name or number"},
    Message{numbered(kFileNotFound), "File not found"},
    Message{numbered(kBadFileMode), "Bad file mode"},
    Message{numbered(kFileAlreadyOpen), "File already open"},
    Message{numbered(kDeviceIoError), "Device I/O error"},
    Message{numbered(kDiskFull), "Disk full"},
    Message{numbered(kInputPastEndOfFile), "Input past end of file"},
    Message{numbered(kBadFileName), "Bad file name"},
    Message{numbered(kTooManyFiles), "Too many files"},
    Message{numbered(kDeviceUnavailable), "Device unavailable"},
    Message{numbered(kPermissionDenied), "Permission denied"},
    Message{numbered(kDiskNotReady), "Disk not ready"},
    Message{numbered(kDiskMediaError), "Disk-media error"},
    Message{numbered(kPathFileAccessError), "Path/File access error"},
    Message{numbered(kPathNotFound), "Path not found"},
    Message{kStringSpaceCorrupt, "String space corrupt"},
    Message{kOutOfStackSpace, "Out of stack space"},
    Message{kRequiresNewerSystem, "Requires DOS 2.10 or later"},
    Message{kStartupOutOfMemory, "Out of memory"},
};

}  // namespace

std::string_view message_text(int error_number) {
  // Error 11 becomes 0x100B and finds "Division by zero"; 0x9000 stays as it is. 0 and 256 also
  // stay unshifted and match no entry.
  const int key = (error_number >= 1 && error_number <= 255) ? numbered(error_number) : error_number;
  for (const Message& m : kCatalogue) {
    // The view points at a string literal, so it stays valid after the return.
    if (m.key == key) return m.text;
  }
  return kUnprintable;
}

}  // namespace runtime
