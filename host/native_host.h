// The host of the system the program is built for.
#pragma once

#if defined(_WIN32)
#include "host/win32_host.h"
namespace host {
using NativeHost = Win32Host;
}
#else
#include "host/posix_host.h"
namespace host {
using NativeHost = PosixHost;
}
#endif
