// The error numbers, each named once by what it reports. Every error the
// runtime raises is one of these; its text is in the message catalogue.
#pragma once

namespace runtime {

// The numbered errors, 1 to 255.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kStringFormulaTooComplex = 16;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

// Bookkeeping and start-up errors lie above the numbered range.
inline constexpr int kStringSpaceCorrupt = 0x9000;
inline constexpr int kOutOfStackSpace = 0x9007;
inline constexpr int kFirstStartupError = 0x9800;
inline constexpr int kRequiresNewerSystem = 0x9800;
inline constexpr int kStartupOutOfMemory = 0x9802;

}  // namespace runtime
