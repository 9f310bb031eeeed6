// Numbered text channels on files and devices.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "runtime/errors/call_site.h"
#include "runtime/strings/strings.h"

namespace runtime {

class Console;
class Errors;

enum class ChannelMode { input, output };
enum class After { join, end_of_line };

// Room one open channel takes from the string area: its record, its
// 512-byte buffer and its path.
inline constexpr std::size_t kChannelRecordBytes = 64 + 512 + 130;
inline constexpr std::size_t kBlockBytes = 512;

// A name as the system resolves it: `text` is the old system's form
// ("C:\DIR\SCENE.POV"), compared when a file is opened for output;
// `host_path` is where it lies on this host, spelled as the user wrote it.
// `host_path` is looked up on the host without regard to letter case when
// it is opened (see Host::match_existing); a file that does not exist yet is
// created under this spelling.
struct ResolvedPath {
  std::string text;
  std::string host_path;
  bool wildcard = false;  // holds '*' or '?': open_channel refuses it
};

class Channels {
 public:
  Channels(host::Host& host, Errors& errors, Strings& strings, Console& console);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Start-up: registers close_all_channels as the end action and the
  // abandoning of the statement under way as an error action.
  void install();

  void open_channel(const StringValue& name, ChannelMode mode, int number, CallSite site = CallSite::here());
  int end_of_input(int number, CallSite site = CallSite::here());
  void select_input(int number, CallSite site = CallSite::here());
  StringValue read_field(CallSite site = CallSite::here());
  void select_output(int number, CallSite site = CallSite::here());
  void write_item(const StringValue& text, After after, CallSite site = CallSite::here());
  void end_statement(CallSite site = CallSite::here());
  void close_channels(std::initializer_list<int> numbers, CallSite site = CallSite::here());
  void close_all_channels(CallSite site = CallSite::here());
  ResolvedPath resolve_path(const StringValue& name, CallSite site = CallSite::here());

  // Ends the statement under way without a line end (before an error report).
  void abandon_statement();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Errors& errors_;
};

}  // namespace runtime
