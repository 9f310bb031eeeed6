// Faults of Windows' own, for real: a file another program holds without
// sharing, a read-only file, a drive that does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/run_program.h"

namespace {
}  // namespace
