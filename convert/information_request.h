// A command line that asks about the program instead of naming a scene.
#pragma once

#include "host/host.h"

namespace convert {

// When the whole command line is exactly --help, -h or /?, writes the usage
// text and a pointer to the manual to standard output; when it is exactly
// --version, the name and version. Either as plain lines, as any tool's help
// reads, and then the program ends with status 0. Any other command line is
// a scene's name, and this returns without a word.
void answer_information_request(host::Host& host);

}  // namespace convert
