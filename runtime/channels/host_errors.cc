#include "runtime/channels/host_errors.h"

#include <array>
#include <cstddef>

#include "runtime/errors/error_numbers.h"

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

constexpr std::size_t kCalls = 6;

struct Row {
  Fault fault;
  std::array<int, kCalls> error;  // in the order of HostCall
};

// The short names keep the table one row a fault: error numbers as the
// old system gave them (runtime/errors/error_numbers.h).
constexpr int kNotFound = kFileNotFound;
constexpr int kNoPath = kPathNotFound;
constexpr int kTooMany = kTooManyFiles;
constexpr int kAccess = kPathFileAccessError;
constexpr int kProtected = kPermissionDenied;
constexpr int kFull = kDiskFull;
constexpr int kNotReady = kDiskNotReady;
constexpr int kIo = kDeviceIoError;
constexpr int kNoUnit = kDeviceUnavailable;
constexpr int kMemory = kOutOfMemory;

//                                open in     open out    create          read        write       close
constexpr Row kTable[] = {
    {Fault::not_found,          {{kNotFound,  kCreateIt,  kNotFound,      kAccess,    kAccess,    kAccess}}},
    {Fault::path_not_found,     {{kNoPath,    kNoPath,    kNoPath,        kAccess,    kAccess,    kAccess}}},
    {Fault::access_denied,      {{kAccess,    kAccess,    kCreateRefused, kAccess,    kAccess,    kAccess}}},
    {Fault::sharing_violation,  {{kSharing,   kSharing,   kCreateRefused, kSharing,   kSharing,   kSharing}}},
    {Fault::lock_violation,     {{kSharing,   kSharing,   kCreateRefused, kSharing,   kSharing,   kSharing}}},
    {Fault::no_directory_entry, {{kAccess,    kAccess,    kTooMany,       kAccess,    kAccess,    kAccess}}},
    // The device-error path: a read-only file system is the old
    // write-protected disk.
    {Fault::write_protected,    {{kProtected, kProtected, kProtected,     kProtected, kProtected, kProtected}}},
    // No room for a new file (no free inode, the quota used up) is a full
    // disk as much as a block the disk will not take, or takes only in part.
    {Fault::no_space,           {{kNotFound,  kFull,      kFull,          kAccess,    kFull,      kFull}}},
    {Fault::too_many_files,     {{kTooMany,   kTooMany,   kTooMany,       kAccess,    kAccess,    kAccess}}},
    {Fault::not_ready,          {{kNotReady,  kNotReady,  kNotReady,      kNotReady,  kNotReady,  kNotReady}}},
    {Fault::io_error,           {{kIo,        kIo,        kIo,            kIo,        kIo,        kIo}}},
    {Fault::bad_unit,           {{kNoUnit,    kNoUnit,    kNoUnit,        kNoUnit,    kNoUnit,    kNoUnit}}},
    {Fault::out_of_memory,      {{kMemory,    kMemory,    kMemory,        kMemory,    kMemory,    kMemory}}},
    {Fault::other,              {{kNotFound,  kTooMany,   kTooMany,       kAccess,    kAccess,    kAccess}}},
};

bool at_least_3(host::Version v) { return v.major >= 3; }

// A character device answers every failed transfer with 57, except the
// device-error rows that name it otherwise.
int char_device_error(Fault fault) {
  switch (fault) {
    case Fault::not_ready:
      return kDeviceTimeout;
    case Fault::bad_unit:
      return kDeviceUnavailable;
    case Fault::out_of_memory:
      return kOutOfMemory;
    default:
      return kDeviceIoError;
  }
}

}  // namespace

int error_for(HostCall call, Fault fault, host::Version version, bool char_device) {
  const bool transfer = call == HostCall::read || call == HostCall::write || call == HostCall::close;
  if (char_device && transfer) return char_device_error(fault);
  for (const Row& row : kTable) {
    if (row.fault != fault) continue;
    const int e = row.error[static_cast<std::size_t>(call)];
    if (e == kSharing) return at_least_3(version) ? kPermissionDenied : kPathFileAccessError;
    if (e == kCreateRefused) return at_least_3(version) ? kPathFileAccessError : kTooManyFiles;
    return e;
  }
  return error_for(call, Fault::other, version, char_device);
}

int error_for_short_write(host::Version version, bool char_device) {
  return error_for(HostCall::write, Fault::no_space, version, char_device);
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
