// Every input kept in fuzz/corpus/ (the seeds and each finding the fuzzers
// made) run through its fuzz target's checks, so that a fault found once
// stays found in the ordinary builds too, not only in the fuzz run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/run_program.h"

namespace fuzz_checks {
void PrintTo(const Check& check, std::ostream* os) { *os << check.name; }
}  // namespace fuzz_checks

namespace {

namespace fs = std::filesystem;

using fuzz_checks::Check;

class FuzzRegression : public ::testing::TestWithParam<Check> {};

TEST_P(FuzzRegression, EveryKeptInputPassesItsChecks) {
  const fs::path corpus = fs::path(FACETUP_FUZZ_CORPUS) / GetParam().name;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(corpus)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << corpus;
  for (const fs::path& input : inputs) {
    try {
      GetParam().run(testing_support::read_file(input));
    } catch (const fuzz_support::Finding& f) {
      ADD_FAILURE() << input.filename().string() << ": " << f.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzRegression, ::testing::ValuesIn(fuzz_checks::kChecks),
                         [](const ::testing::TestParamInfo<Check>& p) { return std::string(p.param.name); });

// A corpus whose check is missing from the list would never run.
TEST(FuzzChecks, EveryCorpusHasItsCheck) {
  for (const auto& entry : fs::directory_iterator(FACETUP_FUZZ_CORPUS)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::any_of(std::begin(fuzz_checks::kChecks), std::end(fuzz_checks::kChecks),
                            [&](const Check& c) { return c.name == name; }))
        << name;
  }
}

}  // namespace
