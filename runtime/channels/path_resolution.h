// How a file name the user gave becomes the path that is opened.
//
// The program's names follow the old system's rules (a drive, '\' or '/'
// between components, 8.3 names, upper case). The drives are the host's: on
// Linux one drive, C, whose root is the host's root folder; on Windows the
// real drive letters, each with its own current directory. A current
// directory is the host's, taken as it is. The naming rules and the
// 129-character limit bind what the user's name adds after the drive and the
// current directory, so a deep working folder never makes every name too
// long.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/channels/channels.h"

namespace runtime {

inline constexpr int kPathLimit = 129;

struct PathOutcome {
  ResolvedPath path;
  int error = 0;  // kBadFileName or kDeviceUnavailable, 0 when resolved
  // For kBadFileName: the rule the name breaks and the part that breaks it,
  // in words for the user ("SCENE OTHER has more than 8 characters ...").
  std::string why;
};

PathOutcome resolve_name(std::string_view name, host::Host& host);

}  // namespace runtime
