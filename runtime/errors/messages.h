// The message catalogue: every text an error report can show.
#pragma once

#include <string_view>

namespace runtime {

// Bookkeeping and start-up errors lie above the numbered range.
inline constexpr int kStringSpaceCorrupt = 0x9000;
inline constexpr int kOutOfStackSpace = 0x9007;
inline constexpr int kFirstStartupError = 0x9800;
inline constexpr int kRequiresNewerSystem = 0x9800;
inline constexpr int kStartupOutOfMemory = 0x9802;

// The text for an error number, "Unprintable error" when there is none.
std::string_view message_text(int error_number);

inline constexpr std::string_view kUnprintable = "Unprintable error";
inline constexpr std::string_view kReportIn = " in ";
inline constexpr std::string_view kReportModule = "module ";
inline constexpr std::string_view kModuleName = "FACETUP ";
inline constexpr std::string_view kReportAtAddress = " at address ";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

}  // namespace runtime
