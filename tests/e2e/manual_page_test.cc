// The manual page as man renders it: the texts a user copies from it must
// come out byte for byte at every usual width, never stretched by the
// justification of the text around them or hyphenated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

std::vector<std::string> rendered_lines(int width) {
  // The page on standard input, so that man reads it whoever it runs as.
  const std::string command = "MANWIDTH=" + std::to_string(width) + " LANG=C.UTF-8 man -l - <'" +
                              FACETUP_SOURCE_DIR + "/facetup.1' 2>/dev/null";
  std::vector<std::string> lines;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  std::string line;
  for (int c; (c = std::fgetc(out)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  ::pclose(out);
  return lines;
}

// A line without the indent man gives it, or without the page's own
// indent of 7 when `keep_blanks` (the leading blanks of a shown row count).
std::string text_of(const std::string& line, bool keep_blanks = false) {
  if (keep_blanks) return line.substr(std::min<std::size_t>(7, line.size()));
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first);
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (text_of(l) == text) return true;
  return false;
}

TEST(ManualPage, ExactTextsAndTheExampleRenderByteForByte) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const std::vector<std::string> session = {
      "$ cd examples",
      "$ facetup scene",
      "FACETUP: Processing SCENE.pov as SCENE.raw",
      "Converting Object :FLOOR_PLATE_2",
      "          4 triangles processed.",
      "$ head -3 SCENE.raw",
      "RED_BOX",
      "1.5 0 -2    1.5 1 -2    0 1 -2",
      "0 1 -2    0 0 -2    1.5 0 -2",
  };
  for (const int width : {60, 72, 80}) {
    const std::vector<std::string> lines = rendered_lines(width);
    ASSERT_GT(lines.size(), 50u) << "width " << width;
    EXPECT_TRUE(has_line(lines, "//  **  Name of Morrowdraft object:")) << "width " << width;
    EXPECT_TRUE(has_line(lines, "triangle {")) << "width " << width;
    std::size_t at = 0;
    while (at < lines.size() && text_of(lines[at]) != session[0]) ++at;
    ASSERT_LE(at + session.size(), lines.size()) << "width " << width << ": no example session";
    for (std::size_t i = 0; i < session.size(); ++i)
      EXPECT_EQ(text_of(lines[at + i], true), session[i]) << "width " << width;
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    for (const char* text : {"(<1.5 0 -2>)", "(<1.5, 0, -2>)", "gearbox_assembly.pov"})
      EXPECT_NE(all.find(text), std::string::npos) << "width " << width << ": " << text;
    // Nothing runs past the reader's margin, a shown text least of all.
    for (const std::string& l : lines)
      EXPECT_LE(l.size(), static_cast<std::size_t>(width)) << "width " << width << ": " << l;
  }
}

// A shown text as the reader meets it: the page's rows from the one that
// starts with `first`, joined by single blanks up to the next empty row.
std::string shown_from(const std::vector<std::string>& lines, const std::string& first) {
  std::size_t at = 0;
  while (at < lines.size() && text_of(lines[at]).rfind(first, 0) != 0) ++at;
  std::string text;
  for (; at < lines.size() && !text_of(lines[at]).empty(); ++at) text += (text.empty() ? "" : " ") + text_of(lines[at]);
  return text;
}

// The page's example report and closing line are the program's own: a
// missing scene's report as the program prints it, call site and all.
TEST(ManualPage, TheExampleReportAndTheClosingLineAreThePrograms) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  testing_support::TempDir dir;
  testing_support::RunOptions o;
  o.arguments = {"nosuch"};
  o.directory = dir.path();
  const std::string out = testing_support::run_facetup(o).stdout_bytes;
  const std::size_t from = out.find("File not found");
  ASSERT_NE(from, std::string::npos) << out;
  const std::string report = out.substr(from, out.find("\r\n", from) - from);
  const std::vector<std::string> lines = rendered_lines(80);
  EXPECT_TRUE(has_line(lines, report)) << report;
  // Too wide for the page's narrowest width, the closing line is shown in two rows.
  EXPECT_EQ(shown_from(rendered_lines(60), "facetup: no Morrowdraft"),
            "facetup: no Morrowdraft object name or triangle found; see INPUT in man facetup");
  EXPECT_TRUE(has_line(lines, "INPUT"));
}

}  // namespace
