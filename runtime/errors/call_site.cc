/*
 * Turns a recorded call position into the two address words of an error report, numbering files by
 * a list set beforehand.
 */
#include "runtime/errors/call_site.h"

namespace runtime {
namespace {

std::span<const std::string_view> g_numbered_files;

std::uint16_t file_number(std::string_view file) {
  for (std::size_t i = 0; i < g_numbered_files.size(); ++i) {
    if (file.ends_with(g_numbered_files[i])) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

}  // namespace

void number_source_files(std::span<const std::string_view> files) { g_numbered_files = files; }

std::uint16_t CallSite::segment() const {
  // Four bits are left for the file, so numbers 1 to 15 stay distinct.
  return static_cast<std::uint16_t>((file_number(file) << 12) | (line & 0xFFF));
}

std::uint16_t CallSite::offset() const { return static_cast<std::uint16_t>(column); }

}  // namespace runtime
