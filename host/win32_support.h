// What the Win32 host's files share: UTF-8 (the runtime's names and words)
// to and from UTF-16 (Windows'), and the event that a stop sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::win32 {

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> wide(std::string_view text);
std::string utf8(std::wstring_view text);
// A host path ("X:/dir/file") as Windows takes it: one too long for the
// system's ordinary limit of 260 characters is given in the form without
// that limit ("\\?\X:\dir\file"), which the resolved path's shape (whole,
// without "." or "..") allows.
std::optional<std::wstring> wide_path(std::string_view host_path);

// The device a host path names, as Windows names devices: the last
// component's name before any extension (and the blanks before that) is,
// in any letter case, NUL, CON, AUX, PRN, COM1 to COM9 or LPT1 to LPT9.
// Upper case; nothing for a path that names no device.
std::optional<std::wstring> device_name(std::string_view host_path);

// A system error code in the runtime's terms.
Fault fault_from_error(unsigned long error);

// Set (a manual-reset event, as a HANDLE) once a stop has come: waits for
// the keyboard wait for it too.
void* stop_event();
// ESC typed while a read of a device waited: noted as a stop that ends the
// program as ESC ends a conversion (its channels closed, the console given
// back, exit status 0), since the program cannot poll the key while its
// read waits.
void note_escape_typed();
// Whether a Ctrl-C event is the key Ctrl-C (the console keyboard is the
// program's) rather than a stop.
void take_ctrl_c_as_a_key(bool yes);

}  // namespace host::win32
