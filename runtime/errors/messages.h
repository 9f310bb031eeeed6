// The message catalogue: every text an error report can show.
#pragma once

#include <string_view>

#include "runtime/errors/error_numbers.h"

namespace runtime {

// The text for an error number, "Unprintable error" when there is none.
std::string_view message_text(int error_number);

inline constexpr std::string_view kUnprintable = "Unprintable error";
inline constexpr std::string_view kReportIn = " in ";
inline constexpr std::string_view kReportModule = "module ";
inline constexpr std::string_view kModuleName = "FACETUP ";
inline constexpr std::string_view kReportAtAddress = " at address ";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

}  // namespace runtime
