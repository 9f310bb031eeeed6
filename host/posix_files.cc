// Files and directories.
#include "host/posix_host.h"

namespace host {

// Placeholder bodies; the file services are filled in with the channels.
Result<Handle> PosixHost::open_for_reading(const std::string&) { return {-1, Fault::other}; }
Result<Handle> PosixHost::open_for_writing(const std::string&) { return {-1, Fault::other}; }
Result<Handle> PosixHost::create_file(const std::string&) { return {-1, Fault::other}; }
Result<std::size_t> PosixHost::read(Handle, char*, std::size_t) { return {0, Fault::other}; }
Result<std::size_t> PosixHost::write(Handle, const char*, std::size_t) { return {0, Fault::other}; }
Fault PosixHost::truncate(Handle) { return Fault::other; }
Fault PosixHost::close(Handle) { return Fault::other; }
bool PosixHost::is_character_device(Handle) { return false; }
Fault PosixHost::set_raw_mode(Handle) { return Fault::other; }
std::optional<FileId> PosixHost::identity(Handle) { return std::nullopt; }
std::optional<FileId> PosixHost::identity_of_path(const std::string&) { return std::nullopt; }
Result<std::string> PosixHost::current_directory() { return {{}, Fault::other}; }
Result<std::string> PosixHost::match_existing(const std::string& wanted) { return {wanted, Fault::none}; }

}  // namespace host
