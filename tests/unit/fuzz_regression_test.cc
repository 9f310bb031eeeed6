// Every input kept in fuzz/corpus/ (the seeds and each finding the fuzzers
// made) run through its fuzz target's checks, so that a fault found once
// stays found in the ordinary builds too, not only in the fuzz run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::function<void(std::string_view)> check;
  friend void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }
};

class FuzzRegression : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, EveryKeptInputPassesItsChecks) {
  const fs::path corpus = fs::path(FACETUP_FUZZ_CORPUS) / GetParam().name;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(corpus)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << corpus;
  for (const fs::path& input : inputs) {
    try {
      GetParam().check(testing_support::read_file(input));
    } catch (const fuzz_support::Finding& f) {
      ADD_FAILURE() << input.filename().string() << ": " << f.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzRegression,
                         ::testing::Values(Target{"read_field", fuzz_checks::read_field},
                                           Target{"conversion", fuzz_checks::conversion},
                                           Target{"file_names", fuzz_checks::file_names},
                                           Target{"console", fuzz_checks::console},
                                           Target{"faults", fuzz_checks::faults},
                                           Target{"channels", fuzz_checks::channels}),
                         [](const ::testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

}  // namespace
