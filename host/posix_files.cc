// Files and directories.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "host/interrupted.h"
#include "host/letter_case.h"
#include "host/posix_host.h"

namespace host {
namespace {

Fault fault_from_errno(int e, const std::string* path = nullptr);

Result<std::string> working_directory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return {std::string(buffer.data()), Fault::none};
    if (errno != ERANGE) return {{}, fault_from_errno(errno)};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The path as the system can take it. The program names files by absolute
// paths; one longer than the host's limit (below a deep current folder) is
// given relative to the current folder instead, so that a deep folder does
// not make every name fail.
std::string reachable(const std::string& path) {
  if (path.size() < PATH_MAX || path[0] != '/') return path;
  const Result<std::string> cwd = working_directory();
  if (!cwd.ok()) return path;
  const auto here = components(cwd.value);
  const auto there = components(path);
  std::size_t common = 0;
  while (common < here.size() && common < there.size() && here[common] == there[common]) ++common;
  std::string relative;
  for (std::size_t i = common; i < here.size(); ++i) relative += "../";
  for (std::size_t i = common; i < there.size(); ++i) {
    relative += there[i];
    relative += '/';
  }
  if (relative.empty()) return ".";
  if (path.back() != '/') relative.pop_back();
  return relative;
}

bool is_directory(const std::string& path) {
  struct stat st{};
  const std::string reached = path.empty() ? "/" : reachable(path);
  return again_if_interrupted([&] { return ::stat(reached.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash);
}

// The last failure that fault_from_errno turned into a fault, kept for
// last_failure: the system's code and the fault it became.
int g_failed_errno = 0;
Fault g_failed_fault = Fault::none;

Fault fault_of_errno(int e, const std::string* path);

// The system's answer in the runtime's terms. `path` tells a missing file
// from a missing directory on the way to it.
Fault fault_from_errno(int e, const std::string* path) {
  g_failed_errno = e;
  g_failed_fault = fault_of_errno(e, path);
  return g_failed_fault;
}

Fault fault_of_errno(int e, const std::string* path) {
  switch (e) {
    case ENOENT:
      if (path != nullptr && !is_directory(parent_of(*path))) return Fault::path_not_found;
      return Fault::not_found;
    case ENOTDIR:
      return Fault::path_not_found;
    // Links that lead round in a ring name no file: a name that cannot be
    // followed, not a want of handles.
    case ELOOP:
    case EACCES:
    case EPERM:
    case EISDIR:
      return Fault::access_denied;
    case ETXTBSY:
    case EBUSY:
      return Fault::sharing_violation;
    case EMLINK:
      return Fault::no_directory_entry;
    case EROFS:
      return Fault::write_protected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Fault::no_space;
    case EMFILE:
    case ENFILE:
      return Fault::too_many_files;
    case EIO:
      return Fault::io_error;
    case ENXIO:
    case ENODEV:
      return Fault::bad_unit;
    case ENOMEM:
      return Fault::out_of_memory;
    default:
      return Fault::other;
  }
}

// Whether the folder a link lies in lets others plant links there: sticky
// and writable by others (/tmp). A link there is followed only when it is
// the user's own or the folder owner's, whatever the kernel's own setting
// for such links: one planted by another user could aim the program's
// writes at any file the user may write.
bool link_may_be_followed(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The same bound on links in a row as the kernel's.
constexpr int kMostLinksInARow = 40;

// Whether `folder` is in the system's own file system of processes, whose
// links to open files (/dev/stdout leads to /proc/self/fd/1, and that to a
// pipe) name no path: the kernel follows them, as no user can plant one.
bool in_process_file_system(int folder) {
  struct statfs fs{};
  return again_if_interrupted([&] { return ::fstatfs(folder, &fs); }) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Where the link `name` in `folder` leads, as it is written; false with
// errno when it cannot be read. An empty answer: the link changed while it
// was read, and is to be looked at anew.
bool aim_of_link(int folder, const std::string& name, const struct stat& link, std::string* aim) {
  std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
  const ssize_t n =
      again_if_interrupted([&] { return ::readlinkat(folder, name.c_str(), target.data(), target.size()); });
  if (n < 0) return false;
  // Longer than it was when looked at: changed meanwhile.
  if (n == 0 || static_cast<std::size_t>(n) >= target.size()) {
    aim->clear();
    return true;
  }
  aim->assign(target.data(), static_cast<std::size_t>(n));
  return true;
}

// The answer `fd` of a call, with `folder` closed and errno kept.
int closing(int folder, int fd) {
  const int e = errno;
  ::close(folder);
  errno = e;
  return fd;
}

// Opens the folder `path` (as reachable gives it: from the root folder or
// from the current one) for looking up names in it, following each link on
// the way one step at a time, each step checked as link_may_be_followed
// says (EACCES when one may not be). `links` counts the links followed, up
// to the kernel's bound. Answers -1 with errno when it cannot.
int open_checked_folder(const std::string& path, int* links) {
  int at = again_if_interrupted(
      [&] { return ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  // Still to be walked, the next one last.
  std::vector<std::string> ahead;
  const auto walk_next = [&ahead](std::string_view more) {
    const auto parts = components(more);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) ahead.emplace_back(*part);
  };
  walk_next(path);
  while (at >= 0 && !ahead.empty()) {
    const std::string name = std::move(ahead.back());
    ahead.pop_back();
    const int next = again_if_interrupted(
        [&] { return ::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC); });
    if (next >= 0) {
      ::close(at);
      at = next;
      continue;
    }
    struct stat link{};
    struct stat there{};
    if ((errno != ENOTDIR && errno != ELOOP) ||
        again_if_interrupted([&] { return ::fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        again_if_interrupted([&] { return ::fstat(at, &there); }) != 0)
      return closing(at, -1);
    // Each look counts against the bound, so that a name changed again and
    // again cannot keep the walk going.
    if (++*links > kMostLinksInARow) {
      errno = ELOOP;
      return closing(at, -1);
    }
    if (!S_ISLNK(link.st_mode)) {
      // A folder now, the name having changed under the open: looked at anew.
      if (S_ISDIR(link.st_mode)) {
        ahead.push_back(name);
        continue;
      }
      errno = ENOTDIR;
      return closing(at, -1);
    }
    if (!link_may_be_followed(link, there)) {
      errno = EACCES;
      return closing(at, -1);
    }
    if (in_process_file_system(at)) {
      const int reached =
          again_if_interrupted([&] { return ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
      ::close(at);
      at = reached;
      continue;
    }
    std::string aim;
    if (!aim_of_link(at, name, link, &aim)) return closing(at, -1);
    if (aim.empty()) {
      ahead.push_back(name);
      continue;
    }
    // The link's aim takes its place, from the root folder when absolute.
    if (aim.front() == '/') {
      ::close(at);
      at = again_if_interrupted([&] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    walk_next(aim);
  }
  return at;
}

// Opens `path` as ::open would, but follows every link on the way, the
// folders' and the one at its end, one step at a time, each step checked as
// link_may_be_followed says; a link that may not be followed is refused as
// a refused open is (EACCES). With O_CREAT the file is made by this one
// open and kept open: no later open by name can meet another file swapped
// in. A dangling link makes its target, as the shell's `>` does. Answers -1
// with errno, `*reached` being the name that failed (the target of the last
// link followed).
int open_following_checked_links(std::string path, int flags, bool (*stopping)(), std::string* reached) {
  for (int links = 0; links <= kMostLinksInARow; ++links) {
    *reached = path;
    const std::string name_reached = reachable(path);
    const auto slash = name_reached.find_last_of('/');
    std::string name = slash == std::string::npos ? name_reached : name_reached.substr(slash + 1);
    std::string folder_name = slash == std::string::npos ? "." : slash == 0 ? "/" : name_reached.substr(0, slash);
    // A name that ends in a separator, or in . or .., is a folder's and no
    // link of its own: the whole path is walked as folders.
    if (name.empty() || name == "." || name == "..") {
      folder_name = name_reached;
      // Not `= "."`: gcc 12 at -O3 misreads that as an overlapping copy.
      name.assign(1, '.');
    }
    const int folder = open_checked_folder(folder_name, &links);
    if (folder < 0) return -1;
    if (name == ".")
      return closing(folder,
                     again_if_interrupted([&] { return ::openat(folder, ".", flags, 0666); }, stopping));
    int fd =
        again_if_interrupted([&] { return ::openat(folder, name.c_str(), flags | O_NOFOLLOW, 0666); }, stopping);
    struct stat link{};
    struct stat there{};
    // A look-up alone (O_PATH) opens the link itself, where another open
    // fails with ELOOP.
    if (fd >= 0 && (flags & O_PATH) != 0 && status_of(fd, &link) && S_ISLNK(link.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = ELOOP;
    }
    if (fd >= 0 || errno != ELOOP ||
        again_if_interrupted([&] { return ::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        again_if_interrupted([&] { return ::fstat(folder, &there); }) != 0)
      return closing(folder, fd);
    // No link any more, the name having changed under the open: looked at anew.
    if (!S_ISLNK(link.st_mode)) {
      closing(folder, 0);
      continue;
    }
    if (!link_may_be_followed(link, there)) {
      errno = EACCES;
      return closing(folder, -1);
    }
    if (in_process_file_system(folder))
      return closing(folder,
                     again_if_interrupted([&] { return ::openat(folder, name.c_str(), flags, 0666); }, stopping));
    std::string aim;
    if (!aim_of_link(folder, name, link, &aim)) return closing(folder, -1);
    closing(folder, 0);
    if (!aim.empty()) path = aim.front() == '/' ? aim : parent_of(path) + "/" + aim;
  }
  errno = ELOOP;
  return -1;
}

// Takes the open file description lock that keeps two runs of the program
// from one file: a shared one for reading, an exclusive one for writing, so
// that neither can change or read what another is writing. A file system
// that keeps no locks is used without them, as it always was.
Fault lock_for_this_run(int fd, bool writing) {
  struct flock lock{};
  lock.l_type = static_cast<short>(writing ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  if (again_if_interrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0) return Fault::none;
  switch (errno) {
    case EAGAIN:
    case EACCES:
      // Kept as a lock conflict for last_failure, whichever the system said.
      g_failed_errno = EAGAIN;
      return g_failed_fault = Fault::sharing_violation;
    case EINVAL:
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
      return Fault::none;
    default:
      return fault_from_errno(errno);
  }
}

// `stopping` tells whether a stop signal has come: then an open that one
// broke off is not made again, so that a named pipe whose writer never
// comes cannot keep the program from ending.
Result<Handle> open_path(const std::string& path, int flags, bool (*stopping)()) {
  // An open for writing never waits: a named pipe that nobody reads would
  // hold the program for good. Without a reader it fails (ENXIO); once
  // open, writes wait as usual. (Opening one to read waits for its
  // writer, as a reader of a pipe should.)
  const int no_wait = (flags & O_ACCMODE) == O_WRONLY ? O_NONBLOCK : 0;
  std::string reached;
  const int fd = open_following_checked_links(path, flags | O_CLOEXEC | O_NOCTTY | no_wait, stopping, &reached);
  if (fd < 0) return {-1, errno == EINTR ? Fault::other : fault_from_errno(errno, &reached)};
  const auto refuse = [fd](Fault f) -> Result<Handle> {
    ::close(fd);
    return {-1, f};
  };
  struct stat st{};
  if (!status_of(fd, &st)) return refuse(fault_from_errno(errno));
  // A directory opens for reading here; the old system refused it.
  if (S_ISDIR(st.st_mode)) return refuse(fault_from_errno(EISDIR));
  if (S_ISREG(st.st_mode))
    if (const Fault f = lock_for_this_run(fd, (flags & O_ACCMODE) == O_WRONLY); f != Fault::none) return refuse(f);
  if (no_wait != 0) {
    // Flags made from a failed answer would set every flag there is.
    const int now = again_if_interrupted([&] { return ::fcntl(fd, F_GETFL); });
    if (now == -1 || again_if_interrupted([&] { return ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK); }) == -1)
      return refuse(fault_from_errno(errno));
  }
  return {fd, Fault::none};
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_letter(a[i]) != upper_letter(b[i])) return false;
  }
  return true;
}

enum class Presence { there, missing, unknown };

// `unknown`: the system would not say (a folder on the way refuses
// searching); the open that follows gets the real answer.
Presence presence(const std::string& path) {
  struct stat st{};
  const std::string reached = reachable(path);
  if (again_if_interrupted([&] { return ::lstat(reached.c_str(), &st); }) == 0) return Presence::there;
  return errno == ENOENT ? Presence::missing : Presence::unknown;
}

// The entry of `dir` spelled like `name` apart from letter case; of several
// such entries the smallest in byte order, so the choice does not depend on
// the order the directory happens to list them in. Empty when there is
// none; a listing the system refuses or fails is its fault, so that a file
// that may well be there is never reported missing.
Result<std::string> entry_like(const std::string& dir, const std::string& name) {
  // The folder is reached as the file in it will be opened: a folder that
  // another user's link leads to is not listed.
  int links = 0;
  const int folder = open_checked_folder(dir.empty() ? "/" : reachable(dir), &links);
  if (folder < 0) return {{}, fault_from_errno(errno)};
  const int listing = closing(
      folder, again_if_interrupted([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (listing < 0) return {{}, fault_from_errno(errno)};
  std::string found;
  alignas(dirent64) char entries[16384];
  for (;;) {
    // An interrupted read of the listing took nothing from it: the same
    // entries come when it is made again.
    const ssize_t n = again_if_interrupted([&] { return ::getdents64(listing, entries, sizeof entries); });
    if (n < 0) return {{}, fault_from_errno(closing(listing, errno))};
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      const std::string_view entry = e->d_name;
      if (same_letters(entry, name) && (found.empty() || entry < found)) found = entry;
      at += e->d_reclen;
    }
  }
  ::close(listing);
  return {found, Fault::none};
}

}  // namespace

bool status_of(int fd, struct stat* st) { return again_if_interrupted([&] { return ::fstat(fd, st); }) == 0; }

Result<Handle> PosixHost::open_for_reading(const std::string& path) { return open_path(path, O_RDONLY, stopping); }

Result<Handle> PosixHost::open_for_writing(const std::string& path) { return open_path(path, O_WRONLY, stopping); }

Result<Handle> PosixHost::create_file(const std::string& path) {
  return open_path(path, O_WRONLY | O_CREAT, stopping);
}

Result<std::size_t> PosixHost::read(Handle h, char* buffer, std::size_t count) {
  // A pipe whose writer stalls must not keep a stop signal from ending the
  // program, nor a job-control stop from giving the terminal back.
  const ssize_t n =
      again_if_interrupted([&] { return ::read(h, buffer, count); }, [] { return stopping() || suspend_noted(); });
  if (n >= 0) return {static_cast<std::size_t>(n), Fault::none};
  return {0, errno == EINTR ? Fault::interrupted : fault_from_errno(errno)};
}

Result<std::size_t> PosixHost::write(Handle h, const char* bytes, std::size_t count) {
  // One call: a short count is the disk's answer and is passed on as it is.
  // Once a stop signal has come, a device or pipe nobody reads (a terminal
  // held by XOFF) gets only what it takes at once.
  const ssize_t n = again_if_interrupted([&] {
    return stopping() && read_may_wait(h) ? write_without_waiting(h, bytes, count) : ::write(h, bytes, count);
  });
  if (n >= 0) return {static_cast<std::size_t>(n), Fault::none};
  return {0, fault_from_errno(errno)};
}

Result<std::size_t> PosixHost::write_pieces(Handle h, const std::string_view* pieces, std::size_t count) {
  // After a stop signal a pipe or a device is written as write writes it;
  // otherwise all the pieces go where they lie, in one call.
  if ((stopping() && read_may_wait(h)) || count > IOV_MAX) return Host::write_pieces(h, pieces, count);
  if (count > pieces_room_) {
    pieces_ = std::make_unique<iovec[]>(count);
    pieces_room_ = count;
  }
  for (std::size_t i = 0; i < count; ++i)
    pieces_[i] = iovec{const_cast<char*>(pieces[i].data()), pieces[i].size()};
  const ssize_t n = again_if_interrupted([&] { return ::writev(h, pieces_.get(), static_cast<int>(count)); });
  if (n >= 0) return {static_cast<std::size_t>(n), Fault::none};
  return {0, fault_from_errno(errno)};
}

bool PosixHost::take_room_for_pieces(std::size_t count, std::size_t bytes) {
  // More pieces than one call takes are put together as any host does.
  if (count > IOV_MAX) return Host::take_room_for_pieces(count, bytes);
  if (count <= pieces_room_) return true;
  pieces_.reset(new (std::nothrow) iovec[count]);
  pieces_room_ = pieces_ ? count : 0;
  return pieces_ != nullptr;
}

Fault PosixHost::truncate(Handle h) {
  struct stat st{};
  if (again_if_interrupted([&] { return ::fstat(h, &st); }) != 0) return fault_from_errno(errno);
  // Only a regular file can be cut: a pipe, a socket or a device takes the
  // data as they come. A file that is empty already is left alone: cutting
  // it anyway would make the file system write the whole new contents out
  // at close, as it does for a file rewritten after being emptied.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return Fault::none;
  if (again_if_interrupted([&] { return ::ftruncate(h, 0); }) == 0) return Fault::none;
  return fault_from_errno(errno);
}

Fault PosixHost::close(Handle h) {
  if (const auto saved = saved_device_modes_.find(h); saved != saved_device_modes_.end()) {
    put_back_modes(h, saved->second);
    saved_device_modes_.erase(saved);
  }
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never retried.
  if (::close(h) == 0 || errno == EINTR) return Fault::none;
  return fault_from_errno(errno);
}

bool PosixHost::is_character_device(Handle h) {
  struct stat st{};
  return status_of(h, &st) && S_ISCHR(st.st_mode);
}

bool PosixHost::read_may_wait(Handle h) {
  struct stat st{};
  return status_of(h, &st) && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

Fault PosixHost::set_raw_mode(Handle h) {
  // Only a terminal translates; any other character device is raw already.
  if (!::isatty(h)) return Fault::none;
  termios modes{};
  if (again_if_interrupted([&] { return ::tcgetattr(h, &modes); }) != 0) return Fault::io_error;
  const termios saved = modes;
  ::cfmakeraw(&modes);
  if (again_if_interrupted([&] { return ::tcsetattr(h, TCSADRAIN, &modes); }) != 0) return Fault::io_error;
  saved_device_modes_.emplace(h, saved);
  return Fault::none;
}

std::optional<FileId> PosixHost::identity(Handle h) {
  struct stat st{};
  if (!status_of(h, &st)) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileId> PosixHost::identity_of_path(const std::string& path) {
  // The file that an open of the path would reach, links checked the same
  // way; looked up only, neither read nor written (a named pipe does not
  // wait).
  std::string reached;
  const int fd = open_following_checked_links(path, O_PATH | O_CLOEXEC, never, &reached);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  const bool known = status_of(fd, &st);
  ::close(fd);
  if (!known) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileId> PosixHost::stdin_identity() { return identity(STDIN_FILENO); }
std::optional<FileId> PosixHost::stdout_identity() { return identity(STDOUT_FILENO); }

// One drive, C, whose root folder is the host's.
char PosixHost::current_drive() { return 'C'; }
bool PosixHost::drive_present(char drive) { return drive == 'C'; }
std::string PosixHost::drive_root(char) { return {}; }

Result<std::string> PosixHost::current_directory(char drive) {
  if (!drive_present(drive)) return {{}, Fault::bad_unit};
  return working_directory();
}

Result<std::string> PosixHost::match_existing(const std::string& wanted, bool creating) {
  // Component by component below the root: the spelling given wins when it
  // exists, else an entry that differs only in letter case.
  std::string matched;
  std::size_t start = 1;
  while (start <= wanted.size()) {
    std::size_t end = wanted.find('/', start);
    if (end == std::string::npos) end = wanted.size();
    std::string name = wanted.substr(start, end - start);
    const bool last = end >= wanted.size();
    if (!name.empty()) {
      std::string candidate = matched + "/" + name;
      const Presence p = presence(candidate);
      if (p == Presence::unknown) return {matched + wanted.substr(start - 1), Fault::none};
      if (p == Presence::missing) {
        const Result<std::string> other = entry_like(matched, name);
        // A drop folder (written and searched, never listed): a new file
        // is made as it is spelled, whatever other spelling may be there.
        const bool unlisted_new_file = last && creating && other.fault == Fault::access_denied;
        if (!other.ok() && !unlisted_new_file) return {wanted, other.fault};
        if (other.ok() && !other.value.empty()) {
          candidate = matched + "/" + other.value;
        } else if (!last) {
          return {wanted, Fault::path_not_found};
        }
      }
      matched = std::move(candidate);
    }
    if (end < wanted.size() && end + 1 == wanted.size()) matched += '/';  // a trailing separator stays
    start = end + 1;
  }
  // The root; push_back, since gcc 12 at -O3 misreads `= "/"` as an overlapping copy.
  if (matched.empty()) matched.push_back('/');
  return {matched, Fault::none};
}

// The system's reasons in the words a user is told them in; the system's
// own text for the rest.
Failure PosixHost::last_failure() {
  if (g_failed_fault == Fault::none) return {};
  std::string_view words;
  switch (g_failed_errno) {
    case ENOENT: words = "no such file or folder"; break;
    case ENOTDIR: words = "a part of its path is not a folder"; break;
    case EACCES: words = "permission denied"; break;
    case EPERM: words = "the operation is not permitted"; break;
    case EISDIR: words = "it is a folder"; break;
    case ETXTBSY:
    case EBUSY: words = "it is in use by another program"; break;
    case EAGAIN: words = "another program holds it (another run, say)"; break;
    case EROFS: words = "the file system is read-only"; break;
    case ENOSPC: words = "no space is left on the device"; break;
    case EDQUOT: words = "the disk quota is used up"; break;
    case EFBIG: words = "the file-size limit (ulimit -f) is reached"; break;
    case EMFILE:
    case ENFILE: words = "too many files are open"; break;
    case ENXIO: words = "no such device, or a named pipe that nobody reads"; break;
    case ELOOP: words = "too many symbolic links on the way"; break;
    case ENAMETOOLONG: words = "the name is too long for the system"; break;
    default: words = std::strerror(g_failed_errno); break;
  }
  return {g_failed_fault, words};
}

void PosixHost::forget_failure() {
  g_failed_errno = 0;
  g_failed_fault = Fault::none;
}

}  // namespace host
