// The program's version and its usage text, shown without an argument and
// asked for with --help.
#pragma once

#include <string_view>

namespace convert {

inline constexpr std::string_view kVersion = "0.1b";

// The first line is followed at once by the version.
inline constexpr std::string_view kUsageLines[] = {
    "FACETUP.EXE Version",
    "Inputs from Morrowdraft generated POV-Ray scene files,",
    "Outputs raw triangle data for processing through meshsmith.",
    "Usage FACETUP infile [.ext]",
    "  Output file will be the root of the input filename, with .raw extension.",
};

}  // namespace convert
