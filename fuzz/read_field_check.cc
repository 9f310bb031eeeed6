// read_field over arbitrary bytes. Whatever the file holds, the reading
// ends (at the end of the file, or with error 5, 14 or 62), every field is
// made of the file's own bytes in their order, no field holds a NUL byte or
// passes the longest string value, the fields give their room back, the
// channel its descriptor, and the file is left as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::require;

const std::string kFile = "fields.txt";

}  // namespace

void fuzz_checks::read_field(std::string_view input) {
  fuzz_support::enter_scratch_folder();
  const std::string expanded = fuzz_support::expand(input);
  const std::string_view bytes = expanded;
  fuzz_support::put_file(kFile, bytes);
  const int descriptors = fuzz_support::open_descriptors();

  std::string fields;
  std::size_t field_count = 0;
  int status = -1;
  {
    testing_support::FakeHost host;
    runtime::Runtime rt(host);
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      rt.channels.open_channel(rt.strings.make(kFile), runtime::ChannelMode::input, 1);
      const std::size_t room_of_channel = rt.area.used();
      while (rt.channels.end_of_input(1) == 0) {
        {
          rt.channels.select_input(1);
          const runtime::StringValue field = rt.channels.read_field();
          rt.channels.end_statement();
          require(field.length() <= runtime::kMaxStringLength, "a field longer than a string value");
          require(field.bytes().find('\0') == std::string_view::npos, "a NUL byte in a field", field.bytes());
          fields += field.bytes();
        }
        // Each read takes at least one byte, so there are never more
        // fields than bytes; more would mean the reading stands still.
        require(++field_count <= bytes.size(), "the reading does not advance");
        require(rt.area.used() == room_of_channel, "a field kept its room in the string area");
      }
      rt.channels.close_channels({1});
      rt.errors.end_program();
    });
    require(ended.has_value(), "the program did not end");
    status = ended->status;
    require(status == 0 || status == 5 || status == 14 || status == 62, "an unexpected end", host.stdout_bytes);
    if (status != 0) require(fuzz_support::ends_with_report(host.stdout_bytes, status), "no report", host.stdout_bytes);
    // Only a field that nearly fills a string value can be too long.
    if (status == 5 || status == 14) require(bytes.size() > 20000, "a short file gave a field too long");
  }
  require(fuzz_support::open_descriptors() == descriptors, "a descriptor was left open");
  // Reading stops for good at a Ctrl-Z byte.
  require(fuzz_support::is_subsequence(fields, bytes.substr(0, bytes.find('\x1a'))),
          "a field holds bytes the file does not have in that order", fields);
  require(fuzz_support::get_file(kFile) == std::string(bytes), "the input file was changed");
}
