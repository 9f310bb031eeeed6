// The channels over arbitrary sequences of statements: opens of files and
// devices in either mode on any number, output items with and without line
// ends, reads, end tests, closes. However the sequence misuses them, the run
// ends by the program's end or a numbered report, no descriptor is left
// open, and every file written holds exactly the bytes its channel was
// given since it was opened: items unchanged, CR LF for each line end, no
// byte added, lost or doubled.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::Reader;

using fuzz_support::require;
using runtime::After;
using runtime::ChannelMode;

// Names a statement may open: files (two spellings of one of them), the
// reserved devices, a device the host knows by name, and names refused.
struct Name {
  const char* text;
  const char* file;  // the scratch file it writes, in upper case, or nullptr for no file
};
constexpr Name kNames[] = {
    {"a.txt", "A.TXT"}, {"A.TXT", "A.TXT"}, {"b", "B"},        {"in.txt", nullptr}, {"cons:", nullptr},
    {"SCRN:", nullptr}, {"kybd:", nullptr}, {"pipe:", nullptr}, {"lpt1:", nullptr},  {"/dev/null", nullptr},
    {"", nullptr},      {"x*.txt", nullptr}, {"nodir/x", nullptr}, {"d:x", nullptr},
};


// What each open channel writes to, and what each file must hold.
struct Model {
  std::map<int, std::string> writer_of;     // channel number -> file it writes
  std::map<std::string, std::string> files;  // file -> bytes it must hold
  std::optional<int> selected;               // the output statement's channel
};

void run_statements(runtime::Runtime& rt, Reader& in, Model& model) {
  auto& ch = rt.channels;
  auto text = [&](std::string_view t) { return rt.strings.make(t); };
  // Numbers 0 to 4: 0 is never valid.
  auto number = [&] { return static_cast<int>(in.byte() % 5); };
  while (!in.done()) {
    switch (in.byte() % 9) {
      case 0: {
        const Name& name = kNames[in.byte() % std::size(kNames)];
        const bool output = (in.byte() & 1) != 0;
        const int n = number();
        ch.open_channel(text(name.text), output ? ChannelMode::output : ChannelMode::input, n);
        if (output && name.file != nullptr) {
          model.writer_of[n] = name.file;
          model.files[name.file].clear();  // cut at the first block or the close
        }
        break;
      }
      case 1: {
        const int n = number();
        ch.select_output(n);
        model.selected = n;
        break;
      }
      case 2:
      case 3: {
        const After after = in.byte() % 2 == 0 ? After::join : After::end_of_line;
        const runtime::StringValue item = text(in.text());
        ch.write_item(item, after);
        if (model.selected) {
          if (const auto w = model.writer_of.find(*model.selected); w != model.writer_of.end()) {
            std::string& file = model.files[w->second];
            file += item.bytes();
            if (after == After::end_of_line) file += "\r\n";
          }
        }
        if (after == After::end_of_line) model.selected.reset();
        break;
      }
      case 4:
        ch.end_statement();
        model.selected.reset();
        break;
      case 5: {
        // An input statement takes the current channel, and its end clears it.
        model.selected.reset();
        ch.select_input(number());
        const runtime::StringValue field = ch.read_field();
        ch.end_statement();
        require(field.length() <= runtime::kMaxStringLength, "a field longer than a string value");
        break;
      }
      case 6:
        ch.end_of_input(number());
        break;
      case 7: {
        const int n = number();
        ch.close_channels({n});
        model.writer_of.erase(n);
        model.selected.reset();
        break;
      }
      case 8:
        ch.close_all_channels();
        model.writer_of.clear();
        model.selected.reset();
        break;
    }
  }
}

// The file of that name without regard to letter case: a file is created
// under the spelling of the name that first opened it.
std::optional<std::string> file_like(const std::string& upper) {
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
    std::string name = entry.path().filename().string();
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == upper) return fuzz_support::get_file(entry.path().filename().string());
  }
  return std::nullopt;
}

}  // namespace

void fuzz_checks::channels(std::string_view input) {
  fuzz_support::enter_scratch_folder();
  for (const char* file : {"A.TXT", "a.txt", "B", "b"}) fuzz_support::remove_file(file);
  Reader in(input);
  // The file the statements read, and the keys redirected standard input holds.
  fuzz_support::put_file("in.txt", in.text());
  const std::string keys(in.text());
  const int descriptors = fuzz_support::open_descriptors();
  Model model;
  {
    testing_support::FakeHost host;
    host.stdin_bytes = keys;
    runtime::Runtime rt(host);
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      run_statements(rt, in, model);
      rt.errors.end_program();
    });
    require(ended.has_value(), "the program did not end");
    const int status = ended->status;
    bool numbered = status == 0;
    for (const int n : {5, 14, 52, 53, 54, 55, 57, 62, 64, 67, 68, 70, 75, 76}) numbered |= status == n;
    require(numbered, "an unexpected end " + std::to_string(status), host.stdout_bytes);
    if (status != 0) require(fuzz_support::ends_with_report(host.stdout_bytes, status), "no report", host.stdout_bytes);
  }
  require(fuzz_support::open_descriptors() == descriptors, "a descriptor was left open");
  for (const auto& [file, bytes] : model.files) {
    const std::optional<std::string> held = file_like(file);
    require(held == bytes, "file " + file + " does not hold what was written to it", held.value_or("(missing)"));
  }
}
