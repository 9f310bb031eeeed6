// The program's version and its usage text, shown without an argument and
// asked for with --help.
#pragma once

#include <string_view>

namespace convert {

inline constexpr std::string_view kVersion = "0.1b";

// Where the manual is, as the program's texts name it: Windows has no man,
// and its download holds the manual as a text file beside the program.
#if defined(_WIN32)
#define FACETUP_MANUAL "MANUAL.txt"
#else
#define FACETUP_MANUAL "man facetup"
#endif

// The first line is followed at once by the version.
inline constexpr std::string_view kUsageLines[] = {
    "FACETUP.EXE Version",
    "Inputs from Morrowdraft generated POV-Ray scene files,",
    "Outputs raw triangle data for processing through meshsmith.",
    "Usage FACETUP infile [.ext]",
    "  Output file will be the root of the input filename, with .raw extension.",
};

}  // namespace convert
