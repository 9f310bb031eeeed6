// The command tail, the name derivation and resolve_path over arbitrary
// command lines (the input's NUL bytes separate the arguments, as no
// argument can hold one). The names derived keep the command text and end
// in ".pov" / "raw"; resolving them either fails with 64 or 68 or gives a
// path in the old system's form that the naming rules allow; resolving is
// repeatable; and nothing is created on the way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "convert/file_names.h"
#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::require;

std::vector<std::string> split_arguments(std::string_view bytes) {
  std::vector<std::string> arguments;
  for (;;) {
    const std::size_t nul = bytes.find('\0');
    arguments.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) return arguments;
    bytes.remove_prefix(nul + 1);
  }
}

// The rules a resolved path keeps, whatever name it came from.
void check_resolved(const runtime::ResolvedPath& path, std::string_view name) {
  const std::string_view text = path.text;
  // "C:" alone is the root once a "." behind it is taken off; a separator
  // stays as written.
  require(text == "C:" || text.starts_with("C:\\") || text.starts_with("C:/"), "a resolved path not on drive C",
          text);
  // "/..." on Linux, "X:/..." on a system with drive letters.
  const std::string_view host_path = path.host_path;
  const std::size_t root = host_path.size() >= 2 && host_path[1] == ':' ? 2 : 0;
  require(host_path.size() > root && host_path[root] == '/', "a host path that is not absolute", path.host_path);
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    require(b >= 0x20, "a control byte in a resolved path", name);
    require(std::string_view("\"+,:;<=>[]|").find(static_cast<char>(b)) == std::string_view::npos,
            "a forbidden byte in a resolved path", text);
  }
  // Components: no "." or "..", at most one dot each.
  std::size_t start = 3;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\\/", start), text.size());
    const std::string_view component = text.substr(start, end - start);
    require(component != "." && component != "..", "a dot component left in a resolved path", text);
    require(component.find('.') == component.rfind('.'), "two dots in one component", text);
    start = end + 1;
  }
}

}  // namespace

void fuzz_checks::file_names(std::string_view input) {
  fuzz_support::enter_scratch_folder();
  const std::vector<std::string> arguments = split_arguments(input);
  const int descriptors = fuzz_support::open_descriptors();
  const auto entries = [] {
    const auto here = std::filesystem::directory_iterator(std::filesystem::current_path());
    return std::distance(std::filesystem::begin(here), std::filesystem::end(here));
  };
  const auto entries_before = entries();
  {
    testing_support::FakeHost host(arguments);
    runtime::Runtime rt(host);
    std::size_t tail_length = arguments.size() - 1;
    for (const std::string& a : arguments) tail_length += a.size();
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      const runtime::StringValue command = rt.strings.command_tail(host.arguments());
      const convert::FileNames names = convert::derive_file_names(rt.strings, command);
      const std::string_view c = command.bytes();
      const std::string_view in = names.input.bytes();
      const std::string_view out = names.output.bytes();
      const std::string cs(c);
      const bool without_extension = in == cs + ".pov" && out == cs + ".raw";
      const bool with_extension = in == c && out.size() >= 4 && out.ends_with(".raw") &&
                                  c.starts_with(out.substr(0, out.size() - 3));
      require(without_extension || with_extension, "names not derived from the command text's root", out);
      for (const runtime::StringValue* name : {&names.input, &names.output}) {
        const runtime::ResolvedPath first = rt.channels.resolve_path(*name);
        check_resolved(first, name->bytes());
        const runtime::ResolvedPath again = rt.channels.resolve_path(*name);
        require(first.text == again.text && first.host_path == again.host_path, "resolving is not repeatable",
                name->bytes());
      }
      rt.errors.end_program();
    });
    require(ended.has_value(), "the program did not end");
    const int status = ended->status;
    // 5 only for a name at the very limit of a string value, where adding
    // an extension no longer fits.
    require(status == 0 || status == 64 || status == 68 ||
                (status == 5 && tail_length + 4 > runtime::kMaxStringLength),
            "an unexpected end", host.stdout_bytes);
    if (status != 0) require(fuzz_support::ends_with_report(host.stdout_bytes, status), "no report", host.stdout_bytes);
  }
  require(fuzz_support::open_descriptors() == descriptors, "a descriptor was left open");
  require(entries() == entries_before, "resolving a name created a file");
}
