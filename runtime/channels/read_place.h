// Where an input channel has read its file to, told as a line of the file.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "runtime/channels/text_channel.h"

namespace runtime {

struct ReadPlace {
  std::string host_path;  // the file, as the host found it
  std::uint64_t offset = 0;  // the bytes of it read so far
  // The line of the last byte read that is no line end and no blank (1 for
  // none): the line of the field just read, or of the last field before
  // the end. 0
  // where the file cannot be read a second time (a pipe, a device, a file
  // that is no longer the one opened).
  std::uint64_t line = 0;
};

// The place of input file channel `c`. The line is found by reading the
// file again from its start up to the place, so that reading it the first
// time costs nothing for it.
ReadPlace place_read_to(host::Host& host, const TextChannel& c);

}  // namespace runtime
