#include "runtime/channels/host_errors.h"

#include <array>
#include <cstddef>

namespace runtime {
namespace {

using host::Fault;

// Two answers depend on the system's version, as they always have:
// a refusal that the system (version 3 or later) names a sharing or lock
// violation is 70, otherwise 75; a refused create is 67 on a system older
// than version 3 (it could not say more), otherwise 75.
constexpr int kCreateIt = 0;
constexpr int kSharing = -1;
constexpr int kCreateRefused = -2;

constexpr std::size_t kCalls = 7;

struct Row {
  Fault fault;
  std::array<int, kCalls> error;  // in the order of HostCall
};

//                                  open in  open out  create  reopen  read  write  close
constexpr Row kTable[] = {
    {Fault::not_found,              {{53, kCreateIt, 53, 53, 75, 75, 75}}},
    {Fault::path_not_found,         {{76, 76, 67, 67, 75, 75, 75}}},
    {Fault::access_denied,          {{75, 75, kCreateRefused, 75, 75, 75, 75}}},
    {Fault::sharing_violation,      {{kSharing, kSharing, kCreateRefused, kSharing, kSharing, kSharing, kSharing}}},
    {Fault::lock_violation,         {{kSharing, kSharing, kCreateRefused, kSharing, kSharing, kSharing, kSharing}}},
    {Fault::no_directory_entry,     {{75, 75, 67, 75, 75, 75, 75}}},
    // The device-error path: a read-only file system is the old
    // write-protected disk.
    {Fault::write_protected,        {{70, 70, 70, 70, 70, 70, 70}}},
    // No room for a new file (no free inode, the quota used up) is a full
    // disk as much as a block the disk will not take.
    {Fault::no_space,               {{53, 61, 61, 61, 75, 61, 61}}},
    {Fault::too_many_files,         {{67, 67, 67, 67, 75, 75, 75}}},
    {Fault::not_ready,              {{71, 71, 71, 71, 71, 71, 71}}},
    {Fault::io_error,               {{57, 57, 57, 57, 57, 57, 57}}},
    {Fault::bad_unit,               {{68, 68, 68, 68, 68, 68, 68}}},
    {Fault::out_of_memory,          {{7, 7, 7, 7, 7, 7, 7}}},
    {Fault::other,                  {{53, 67, 67, 67, 75, 75, 75}}},
};

bool at_least_3(host::Version v) { return v.major >= 3; }

// A character device answers every failed transfer with 57, except the
// device-error rows that name it otherwise.
int char_device_error(Fault fault) {
  switch (fault) {
    case Fault::not_ready:
      return 24;
    case Fault::bad_unit:
      return 68;
    case Fault::out_of_memory:
      return 7;
    default:
      return 57;
  }
}

}  // namespace

int error_for(HostCall call, Fault fault, host::Version version, bool char_device) {
  const bool transfer = call == HostCall::read || call == HostCall::write || call == HostCall::close;
  if (char_device && transfer) return char_device_error(fault);
  for (const Row& row : kTable) {
    if (row.fault != fault) continue;
    const int e = row.error[static_cast<std::size_t>(call)];
    if (e == kSharing) return at_least_3(version) ? 70 : 75;
    if (e == kCreateRefused) return at_least_3(version) ? 75 : 67;
    return e;
  }
  return error_for(call, Fault::other, version, char_device);
}

bool releases_channel(Fault fault) {
  switch (fault) {
    case Fault::write_protected:
    case Fault::not_ready:
    case Fault::io_error:
    case Fault::bad_unit:
    case Fault::no_space:
      return true;
    default:
      return false;
  }
}

}  // namespace runtime
