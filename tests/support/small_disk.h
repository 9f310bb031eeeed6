// A small tmpfs mounted for a test: its disk really fills up, and it is
// never far enough from full for room to be set aside ahead of writing.
// It is mounted only where it goes when the test process ends.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/private_mounts.h"

namespace testing_support {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& where, std::size_t bytes) : where_(where) {
    std::filesystem::create_directory(where_);
    if (!mounts_end_with_this_process()) {
      why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& why() const { return why_; }
  const std::filesystem::path& where() const { return where_; }
  std::size_t free_bytes() const {
    struct statvfs st{};
    return ::statvfs(where_.c_str(), &st) == 0 ? st.f_bavail * st.f_frsize : 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testing_support
