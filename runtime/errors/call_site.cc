#include "runtime/errors/call_site.h"

#include <array>
#include <string_view>

namespace runtime {
namespace {

// The converter's source files, numbered for the report's address.
constexpr std::array<std::string_view, 4> kConverterFiles{
    "convert/main_sequence.cc",
    "convert/scene_scan.cc",
    "convert/main.cc",
    "convert/file_names.cc",
};

std::uint16_t file_number(std::string_view file) {
  for (std::size_t i = 0; i < kConverterFiles.size(); ++i) {
    if (file.ends_with(kConverterFiles[i])) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

}  // namespace

std::uint16_t CallSite::segment() const {
  return static_cast<std::uint16_t>((file_number(file) << 12) | (line & 0xFFF));
}

std::uint16_t CallSite::offset() const { return static_cast<std::uint16_t>(column); }

}  // namespace runtime
