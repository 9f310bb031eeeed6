// The README's promises that a new user copies: its one install line is the
// list CI installs, so that a machine set up from the page runs the suite.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// The words behind `lead` on the first line of `text` that holds it, up to
// the line's end or `stop`.
std::vector<std::string> words_after(const std::string& text, const std::string& lead, char stop = '\n') {
  const std::size_t at = text.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = at + lead.size();
  std::istringstream in(text.substr(from, text.find_first_of(std::string("\n") + stop, from) - from));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(Readme, TheInstallLineIsWhatCiInstalls) {
  const std::string source = FACETUP_SOURCE_DIR;
  const std::vector<std::string> readme =
      words_after(testing_support::read_file(source + "/README.md"), "    sudo apt-get install ");
  const std::vector<std::string> ci = words_after(testing_support::read_file(source + "/.ci/run"), "packages=(", ')');
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readme, ci);
}

}  // namespace
