// The one table from the host's answers to the program's error numbers.
#pragma once

#include "host/host.h"

namespace runtime {

// The host call that failed, in the order the old system made them.
enum class HostCall {
  open_input,   // open an existing file for reading
  open_output,  // open an existing file for writing
  create,       // create a file that was not found, kept open for writing
  read,
  write,        // a block write, or the cut to length 0 before the first
  close,
};

// The error number for `fault` in `call`. For open_output and not_found the
// answer is 0: the file is to be created. `char_device` is the channel's
// character-device flag (reads, writes and closes only).
int error_for(HostCall call, host::Fault fault, host::Version version, bool char_device = false);

// The error number for a write that the system took only in part: a full
// disk, or a failing character device.
int error_for_short_write(host::Version version, bool char_device);

// Faults that the old system reported through its device-error path: that
// path closed and released the channel being written or closed. A write
// that the disk took only in part (no_space) releases it too.
bool releases_channel(host::Fault fault);

}  // namespace runtime
