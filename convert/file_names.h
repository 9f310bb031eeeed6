// The scene and raw file names derived from the command text.
#pragma once

#include "runtime/strings/strings.h"

namespace convert {

struct FileNames {
  runtime::StringValue input;
  runtime::StringValue output;
};

// The extension is what follows the first dot of the name's last component:
// "scene" reads SCENE.pov, "scene.txt" reads SCENE.TXT, and either writes
// SCENE.raw beside it. A dot in a directory part is no extension.
FileNames derive_file_names(runtime::Strings& s, const runtime::StringValue& command);

}  // namespace convert
