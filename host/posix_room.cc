// Room on the disk set aside ahead of writing, so that many blocks can be
// written at once where the disk is sure to take them all.
#include <fcntl.h>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/interrupted.h"
#include "host/posix_host.h"

namespace host {
namespace {

bool within_file_size_limit(std::uint64_t end) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY || end <= limit.rlim_cur;
}

// Whether the disk has kFreeBeyondRoom free beyond `count` more bytes.
bool far_from_full(Handle h, std::size_t count) {
  struct statvfs fs{};
  if (again_if_interrupted([&] { return ::fstatvfs(h, &fs); }) != 0) return false;
  const auto free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return free >= count + kFreeBeyondRoom;
}

}  // namespace

bool PosixHost::set_room_aside(Handle h, std::uint64_t offset, std::size_t count) {
  if (!within_file_size_limit(offset + count) || !far_from_full(h, count)) return false;
  // Allocated beyond the end without moving it: readers see the same file,
  // other writers cannot take the room, and a quota counts it. A refusal
  // (too little room, a file system that cannot, a pipe or a device) is
  // only a no.
  if (again_if_interrupted([&] {
        return ::fallocate(h, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(count));
      }) == 0)
    return true;
  // A refused allocation may have kept part of the range: given back, so
  // that the writes that follow find the disk as it was.
  give_back_room(h);
  return false;
}

bool PosixHost::give_back_room(Handle h) {
  // Cutting a file to its own length frees what lies allocated beyond it.
  // A cut that fails changes nothing: the room stays.
  struct stat st{};
  if (!status_of(h, &st)) return false;
  if (!S_ISREG(st.st_mode)) return true;
  return again_if_interrupted([&] { return ::ftruncate(h, st.st_size); }) == 0;
}

}  // namespace host
