// The converter's source files, in the order error reports number them
// (runtime/errors/call_site.h): the first digit of an address tells which
// file made the failing call.
#pragma once

#include <array>
#include <string_view>

namespace convert {

inline constexpr std::array<std::string_view, 4> kSourceFiles{
    "convert/main_sequence.cc",
    "convert/scene_scan.cc",
    "convert/main.cc",
    "convert/file_names.cc",
};

}  // namespace convert
