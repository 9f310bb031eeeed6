// Where in the converter a runtime operation was called from.
//
// Every operation the converter calls takes a trailing CallSite that defaults
// to the caller's own source position, and the first (outermost) operation of
// a call records it (OperationScope). An error found however deep below that
// call is reported at the converter's call.
//
// The address in an error report reads back to the call like this:
//   FLLL:CCCC   F    = source file: its place in the list the program
//                      numbers its files by (number_source_files), from 1;
//                      0 for any other file
//               LLL  = line in that file, hexadecimal (lines above 0xFFF wrap)
//               CCCC = column of the call, hexadecimal
// So with convert/main_sequence.cc first, "1034:0011" is that file's line
// 52, column 17.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace runtime {

struct CallSite {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if defined(__cpp_lib_source_location)
  static constexpr CallSite here(std::source_location where = std::source_location::current()) {
    return CallSite{where.file_name(), where.line(), where.column()};
  }
#else
  // clang 14 with libstdc++ has no std::source_location; its builtins give
  // the caller's position the same way.
  static constexpr CallSite here(const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE(),
                                 std::uint32_t column = __builtin_COLUMN()) {
    return CallSite{file, line, column};
  }
#endif

  // The two groups of four hexadecimal digits shown after " at address ".
  std::uint16_t segment() const;
  std::uint16_t offset() const;
};

// The files call sites are numbered by in reports, first 1, kept for the
// whole process (the list is not copied): a path that ends with one of them
// is that file.
void number_source_files(std::span<const std::string_view> files);

}  // namespace runtime
