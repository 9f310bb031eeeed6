// Files, devices and drives.
#include <windows.h>

#include <iterator>
#include <string_view>

#include "host/letter_case.h"
#include "host/win32_host.h"
#include "host/win32_support.h"
#include "host/win32_waiting_read.h"

namespace host {
namespace {

// The system's answers in the runtime's terms, as fault_from_errno gives
// them on Linux.
struct Answer {
  DWORD error;
  Fault fault;
};

constexpr Answer kAnswers[] = {
    {ERROR_FILE_NOT_FOUND, Fault::not_found},
    {ERROR_PATH_NOT_FOUND, Fault::path_not_found},
    {ERROR_BAD_NETPATH, Fault::path_not_found},
    {ERROR_DIRECTORY, Fault::path_not_found},
    {ERROR_ACCESS_DENIED, Fault::access_denied},
    {ERROR_INVALID_ACCESS, Fault::access_denied},
    {ERROR_SHARING_VIOLATION, Fault::sharing_violation},
    {ERROR_LOCK_VIOLATION, Fault::lock_violation},
    {ERROR_CANNOT_MAKE, Fault::no_directory_entry},
    {ERROR_WRITE_PROTECT, Fault::write_protected},
    {ERROR_DISK_FULL, Fault::no_space},
    {ERROR_HANDLE_DISK_FULL, Fault::no_space},
    {ERROR_FILE_TOO_LARGE, Fault::no_space},
    {ERROR_TOO_MANY_OPEN_FILES, Fault::too_many_files},
    {ERROR_NOT_READY, Fault::not_ready},
    {ERROR_CRC, Fault::io_error},
    {ERROR_GEN_FAILURE, Fault::io_error},
    {ERROR_IO_DEVICE, Fault::io_error},
    {ERROR_READ_FAULT, Fault::io_error},
    {ERROR_WRITE_FAULT, Fault::io_error},
    {ERROR_INVALID_DRIVE, Fault::bad_unit},
    {ERROR_BAD_UNIT, Fault::bad_unit},
    {ERROR_DEV_NOT_EXIST, Fault::bad_unit},
    {ERROR_NOT_ENOUGH_MEMORY, Fault::out_of_memory},
    {ERROR_OUTOFMEMORY, Fault::out_of_memory},
    {ERROR_NO_SYSTEM_RESOURCES, Fault::out_of_memory},
};

}  // namespace

Fault win32::fault_from_error(unsigned long error) {
  for (const Answer& a : kAnswers)
    if (a.error == error) return a.fault;
  return Fault::other;
}

namespace {

Fault last_fault() { return win32::fault_from_error(::GetLastError()); }

// A device is shared with every other opener, as the old system's
// compatibility mode shared it.
constexpr DWORD kDeviceShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A file lets others read it along, never write it: another run of the
// program cannot open for writing a file this one reads or writes, nor
// read one it writes (a reader that lets nobody write cannot open a file
// another has open for writing).
constexpr DWORD kFileShareMode = FILE_SHARE_READ;

bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

}  // namespace

Handle Win32Host::keep(void* handle) {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i] == nullptr) {
      handles_[i] = handle;
      return static_cast<Handle>(i);
    }
  }
  handles_.push_back(handle);
  return static_cast<Handle>(handles_.size() - 1);
}

void* Win32Host::handle_of(Handle h) const {
  if (h < 0 || static_cast<std::size_t>(h) >= handles_.size()) return INVALID_HANDLE_VALUE;
  return handles_[static_cast<std::size_t>(h)] != nullptr ? handles_[static_cast<std::size_t>(h)] : INVALID_HANDLE_VALUE;
}

namespace {

// Whether the folder a host path names its last component in is there (a
// name alone is in the current one).
bool folder_present(const std::string& path) {
  if (path.find('/') == std::string::npos) return true;
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (folder.size() > 3) folder.pop_back();  // "X:/" keeps its '/'
  const auto name = win32::wide_path(folder);
  if (!name) return false;
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<HANDLE> open_path(const std::string& path, DWORD access, DWORD disposition) {
  std::optional<std::wstring> name;
  DWORD share = kFileShareMode;
  if (const auto device = win32::device_name(path)) {
    share = kDeviceShareMode;
    // A device name means the device in every folder that is there, as it
    // did on the old system, also where the path is too long for the
    // ordinary form: the long form knows no device names, so the device is
    // named by itself. The console by that name is the one the process has,
    // open for both ways, so that its modes can be changed.
    if (!folder_present(path)) return {INVALID_HANDLE_VALUE, Fault::path_not_found};
    if (*device == L"CON") {
      name = (access & GENERIC_READ) != 0 ? L"CONIN$" : L"CONOUT$";
      access = GENERIC_READ | GENERIC_WRITE;
    } else {
      name = L"\\\\.\\" + *device;
    }
    disposition = OPEN_EXISTING;
  } else {
    name = win32::wide_path(path);
  }
  if (!name) return {INVALID_HANDLE_VALUE, Fault::other};
  const HANDLE h = ::CreateFileW(name->c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!valid(h)) return {INVALID_HANDLE_VALUE, last_fault()};
  return {h, Fault::none};
}

}  // namespace

Result<Handle> Win32Host::open_for_reading(const std::string& path) {
  const auto h = open_path(path, GENERIC_READ, OPEN_EXISTING);
  if (!h.ok()) return {-1, h.fault};
  const Handle kept = keep(h.value);
  // Anything but a disk file may keep a read waiting for ever.
  if (::GetFileType(h.value) != FILE_TYPE_DISK) {
    DWORD mode = 0;
    waiting_reads_[kept] = {std::make_unique<win32::WaitingRead>(h.value), ::GetConsoleMode(h.value, &mode) != 0};
  }
  return {kept, Fault::none};
}

Result<Handle> Win32Host::open_for_writing(const std::string& path) {
  // Windows refuses to write a file with the read-only attribute; asked
  // first, so that the refusal holds where the file system would let a
  // privileged user write anyway (wine run as root).
  if (const auto name = win32::wide_path(path)) {
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DEVICE) == 0)
      return {-1, Fault::access_denied};
  }
  const auto h = open_path(path, GENERIC_WRITE, OPEN_EXISTING);
  if (!h.ok()) return {-1, h.fault};
  return {keep(h.value), Fault::none};
}

Result<Handle> Win32Host::create_file(const std::string& path) {
  const auto h = open_path(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (!h.ok()) return {-1, h.fault};
  return {keep(h.value), Fault::none};
}

Result<std::size_t> Win32Host::read(Handle h, char* buffer, std::size_t count) {
  if (const auto w = waiting_reads_.find(h); w != waiting_reads_.end()) {
    // ESC is looked for while the keyboard is the program's, unless the
    // keyboard is what is read.
    const bool watch_escape = keyboard_mode_saved_ && !w->second.console;
    return w->second.read->read(buffer, count, ::GetStdHandle(STD_INPUT_HANDLE), watch_escape);
  }
  DWORD got = 0;
  if (::ReadFile(handle_of(h), buffer, static_cast<DWORD>(count), &got, nullptr)) return {got, Fault::none};
  // A pipe whose writer has gone: its end.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return {0, Fault::none};
  return {0, last_fault()};
}

Result<std::size_t> Win32Host::write(Handle h, const char* bytes, std::size_t count) {
  // One call: a short count is the disk's answer and is passed on as it is.
  DWORD put = 0;
  if (::WriteFile(handle_of(h), bytes, static_cast<DWORD>(count), &put, nullptr)) return {put, Fault::none};
  return {0, last_fault()};
}

Fault Win32Host::truncate(Handle h) {
  const HANDLE file = handle_of(h);
  // A file that is empty already is left alone, as on Linux.
  if (LARGE_INTEGER size; ::GetFileSizeEx(file, &size) && size.QuadPart == 0) return Fault::none;
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) return last_fault();
  return Fault::none;
}

bool Win32Host::allocate(void* file, std::uint64_t size) {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room) != 0;
}

std::uint64_t Win32Host::free_room_for(void* file) {
  // The room free to this user on the disk that holds the file, asked of
  // its folder (the call takes a folder of the disk, not a file); 0 where
  // that cannot be told.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (n == 0) return 0;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n);
  }
  const std::size_t folder_end = path.find_last_of(L'\\');
  if (folder_end == std::wstring::npos) return 0;
  path.resize(folder_end + 1);
  ULARGE_INTEGER free{};
  if (!::GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr)) return 0;
  return free.QuadPart;
}

bool Win32Host::set_room_aside(Handle h, std::uint64_t offset, std::size_t count) {
  // Clusters allocated beyond the end without moving it: readers see the
  // same file, and a quota counts them. Only a disk file can have them.
  const HANDLE file = handle_of(h);
  if (::GetFileType(file) != FILE_TYPE_DISK || free_room_for(file) < count + kFreeBeyondRoom) return false;
  LARGE_INTEGER size{};
  if (allocate(file, offset + count) && ::GetFileSizeEx(file, &size) &&
      static_cast<std::uint64_t>(size.QuadPart) == offset)
    return true;
  give_back_room(h);
  return false;
}

bool Win32Host::give_back_room(Handle h) {
  // An allocation of the file's own length frees what lies beyond it.
  const HANDLE file = handle_of(h);
  if (::GetFileType(file) != FILE_TYPE_DISK) return true;
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) && allocate(file, static_cast<std::uint64_t>(size.QuadPart));
}

Fault Win32Host::close(Handle h) {
  const HANDLE file = handle_of(h);
  if (!valid(file)) return Fault::other;
  if (const auto saved = saved_device_modes_.find(h); saved != saved_device_modes_.end()) {
    ::SetConsoleMode(file, saved->second);
    saved_device_modes_.erase(saved);
  }
  waiting_reads_.erase(h);
  handles_[static_cast<std::size_t>(h)] = nullptr;
  return ::CloseHandle(file) ? Fault::none : last_fault();
}

bool Win32Host::is_character_device(Handle h) { return ::GetFileType(handle_of(h)) == FILE_TYPE_CHAR; }

bool Win32Host::read_may_wait(Handle h) { return ::GetFileType(handle_of(h)) != FILE_TYPE_DISK; }

Fault Win32Host::set_raw_mode(Handle h) {
  // Only the console's keyboard translates what is typed; any other
  // character device is raw already, and the console's screen takes CR and
  // LF as the moves they are in either mode.
  const HANDLE device = handle_of(h);
  DWORD mode = 0;
  DWORD events = 0;
  if (!::GetConsoleMode(device, &mode) || !::GetNumberOfConsoleInputEvents(device, &events)) return Fault::none;
  if (!::SetConsoleMode(device, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)))
    return Fault::io_error;
  saved_device_modes_.emplace(h, mode);
  return Fault::none;
}

namespace {

std::optional<FileId> identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FileId> Win32Host::identity(Handle h) { return identity_of(handle_of(h)); }
namespace {

// Only a disk file has an identity to compare: what the system tells of a
// pipe or a device need not tell it from anything else.
std::optional<FileId> identity_of_stream(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  if (!valid(h) || ::GetFileType(h) != FILE_TYPE_DISK) return std::nullopt;
  return identity_of(h);
}

}  // namespace

std::optional<FileId> Win32Host::stdin_identity() { return identity_of_stream(STD_INPUT_HANDLE); }
std::optional<FileId> Win32Host::stdout_identity() { return identity_of_stream(STD_OUTPUT_HANDLE); }

std::optional<FileId> Win32Host::identity_of_path(const std::string& path) {
  const auto name = win32::wide_path(path);
  if (!name) return std::nullopt;
  // No access asked for: this looks at the file without opening it in any
  // way that could refuse another opener.
  const HANDLE h = ::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!valid(h)) return std::nullopt;
  auto id = identity_of(h);
  ::CloseHandle(h);
  return id;
}

// --- drives -------------------------------------------------------------------

char Win32Host::current_drive() {
  wchar_t dir[MAX_PATH + 1];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH + 1, dir);
  // A network folder (\\server\share) is on no drive.
  if (n < 2 || n > MAX_PATH || dir[1] != L':') return '\0';
  if (dir[0] > 0x7F) return '\0';
  const char d = upper_letter(static_cast<char>(dir[0]));
  return d >= 'A' && d <= 'Z' ? d : '\0';
}

bool Win32Host::drive_present(char drive) {
  if (drive < 'A' || drive > 'Z') return false;
  if ((::GetLogicalDrives() >> (drive - 'A') & 1) != 0) return true;
  // The mask is a list the system keeps, which may not know a drive mapped
  // since it was made (wine's, made when its server started): the drive's
  // root is asked itself.
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) > DRIVE_NO_ROOT_DIR;
}

std::string Win32Host::drive_root(char drive) { return {drive, ':'}; }

Result<std::string> Win32Host::current_directory(char drive) {
  if (!drive_present(drive)) return {{}, Fault::bad_unit};
  // "X:" alone names that drive's current directory.
  const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  std::wstring full(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {{}, Fault::bad_unit};
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  std::string dir = win32::utf8(full);
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (dir.size() < 3 || dir[1] != ':' || dir[2] != '/') return {{}, Fault::bad_unit};
  dir[0] = drive;
  return {dir, Fault::none};
}

// Windows finds names without regard to letter case itself, and tells a
// missing folder on the way from a missing file when the file is opened.
Result<std::string> Win32Host::match_existing(const std::string& wanted, bool) { return {wanted, Fault::none}; }

}  // namespace host
