#include "convert/information_request.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "convert/usage_text.h"

namespace convert {
namespace {

constexpr std::string_view kHelpRequests[] = {"--help", "-h", "/?"};
constexpr std::string_view kVersionRequest = "--version";
#if defined(_WIN32)
// Windows has no man: the manual comes in the download, beside the program,
// and the answer's lines end as all of the program's Windows output does.
constexpr std::string_view kManualPointer = "The manual: MANUAL.txt, beside facetup.exe";
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kManualPointer = "The manual: man facetup";
constexpr std::string_view kLineEnd = "\n";
#endif
constexpr std::string_view kProgramName = "facetup ";

std::string help_text() {
  std::string text = std::string(kUsageLines[0]) + std::string(kVersion) + std::string(kLineEnd);
  for (std::size_t i = 1; i < std::size(kUsageLines); ++i) {
    text += kUsageLines[i];
    text += kLineEnd;
  }
  text += kManualPointer;
  text += kLineEnd;
  return text;
}

std::string version_text() { return std::string(kProgramName) + std::string(kVersion) + std::string(kLineEnd); }

}  // namespace

void answer_information_request(host::Host& host) {
  const std::vector<std::string> arguments = host.arguments();
  if (arguments.size() != 1) return;
  const std::string_view request = arguments[0];
  std::string answer;
  if (request == kVersionRequest) answer = version_text();
  for (std::string_view help : kHelpRequests)
    if (request == help) answer = help_text();
  if (answer.empty()) return;
  // A failing write changes nothing: the program ends as it would have.
  host.write_all_stdout(answer);
  host.exit_process(0);
}

}  // namespace convert
