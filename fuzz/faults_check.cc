// The whole conversion with one host call made to fail: the input chooses
// which call (an open, a read, a block write, a close, or a stop signal
// arriving), at which occurrence, and how it fails; the rest is the scene.
// Whatever fails, the run ends with a numbered report (or by the signal),
// the raw file holds a beginning of what the faultless run writes (no gap,
// nothing else), no descriptor is left open and the scene is unchanged.
// A fault that never came leaves the run as it was without it.
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/main_sequence.h"
#include "fuzz/checks.h"
#include "fuzz/fuzz_support.h"
#include "runtime/runtime.h"

namespace {

using fuzz_support::require;
using host::Fault;

const std::string kScene = "scene.pov";
const std::string kRaw = "SCENE.raw";

enum class Call { open_read, open_write, create, read, write, close, signal, count };

constexpr Fault kFaults[] = {Fault::not_found,      Fault::path_not_found, Fault::access_denied,
                             Fault::sharing_violation, Fault::lock_violation, Fault::no_directory_entry,
                             Fault::write_protected, Fault::no_space,       Fault::too_many_files,
                             Fault::not_ready,      Fault::io_error,       Fault::bad_unit,
                             Fault::other};

// An older raw file, longer than a block, for runs that find one.
const std::string kOldRaw = std::string(600, 'o') + "\r\n";

struct Injection {
  Call call = Call::count;  // count: none
  int occurrence = 0;       // 0 is the first call of that kind
  bool raw_exists = false;  // an older raw file is there before the run
  Fault fault = Fault::other;
  std::size_t short_by = 0;  // for writes: 0 fails the write, else so many bytes are not taken
};

struct Outcome {
  int status = -1;
  int signal = 0;
  bool fired = false;
  std::optional<std::string> raw;
  std::string screen;
};

Outcome convert_with(std::string_view scene, const Injection& injection) {
  fuzz_support::put_file(kScene, scene);
  if (injection.raw_exists)
    fuzz_support::put_file(kRaw, kOldRaw);
  else
    fuzz_support::remove_file(kRaw);
  const int descriptors = fuzz_support::open_descriptors();
  Outcome outcome;
  {
    testing_support::FakeHost host({"scene"});
    int seen[static_cast<int>(Call::count)] = {};
    // Whether this call is the one to fail.
    auto hit = [&](Call call) {
      if (call != injection.call || seen[static_cast<int>(call)]++ != injection.occurrence) return false;
      outcome.fired = true;
      return true;
    };
    auto open_hook = [&](Call call) {
      return [&, call](const std::string&) -> std::optional<host::Result<host::Handle>> {
        if (!hit(call)) return std::nullopt;
        return host::Result<host::Handle>{-1, injection.fault};
      };
    };
    host.on_open_read = open_hook(Call::open_read);
    host.on_open_write = open_hook(Call::open_write);
    host.on_create = open_hook(Call::create);
    host.on_read = [&](host::Handle, std::size_t) -> std::optional<host::Result<std::size_t>> {
      if (injection.call == Call::signal) {
        if (hit(Call::signal)) host.stop_signal = SIGTERM;
        return std::nullopt;
      }
      if (!hit(Call::read)) return std::nullopt;
      return host::Result<std::size_t>{0, injection.fault};
    };
    host.on_write = [&](host::Handle h, std::string_view bytes) -> std::optional<host::Result<std::size_t>> {
      if (bytes.empty() || !hit(Call::write)) return std::nullopt;
      if (injection.short_by == 0) return host::Result<std::size_t>{0, injection.fault};
      // The disk takes the first part and no more.
      const std::size_t taken = bytes.size() - std::min(bytes.size(), injection.short_by);
      if (taken > 0) host.host::NativeHost::write(h, bytes.data(), taken);
      return host::Result<std::size_t>{taken, Fault::none};
    };
    host.on_close = [&](host::Handle) -> std::optional<Fault> {
      if (!hit(Call::close)) return std::nullopt;
      return injection.fault;
    };
    runtime::Runtime rt(host);
    const auto ended = testing_support::run_to_end([&] {
      rt.start();
      convert::run_facetup(rt);
    });
    require(ended.has_value(), "the conversion returned instead of ending the program");
    outcome.status = ended->status;
    outcome.signal = ended->signal;
    outcome.screen = host.stdout_bytes;
  }
  require(fuzz_support::open_descriptors() == descriptors, "a descriptor was left open");
  require(fuzz_support::get_file(kScene) == std::string(scene), "the scene file was changed");
  outcome.raw = fuzz_support::get_file(kRaw);
  return outcome;
}

bool numbered_error(int status) {
  for (const int n : {5, 14, 53, 57, 61, 62, 64, 67, 68, 70, 71, 75, 76})
    if (status == n) return true;
  return false;
}

}  // namespace

void fuzz_checks::faults(std::string_view input) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
  fuzz_support::enter_scratch_folder();
  if (input.size() < 4) return;
  Injection injection;
  injection.call = static_cast<Call>(data[0] % static_cast<int>(Call::count));
  injection.occurrence = data[1] & 0x0F;
  injection.raw_exists = (data[1] & 0x10) != 0;
  injection.fault = kFaults[data[2] % std::size(kFaults)];
  injection.short_by = data[3] < 128 ? 0 : data[3] - 127u;
  const std::string_view scene = input.substr(4);

  Injection none;
  none.raw_exists = injection.raw_exists;
  const Outcome clean = convert_with(scene, none);
  const Outcome faulty = convert_with(scene, injection);
  // The first close of a run that creates the raw file is that of the new
  // handle, closed at once before the file is opened again: nothing was
  // written through it, and a failure there may pass unreported.
  const bool close_after_create = injection.call == Call::close && injection.occurrence == 0 && !injection.raw_exists;
  // "Not found" at the first open of the raw file is no fault: it is then created.
  const bool create_instead = injection.call == Call::open_write && injection.occurrence == 0 &&
                              injection.fault == Fault::not_found;
  if (!faulty.fired || ((close_after_create || create_instead) && faulty.status == 0)) {
    require(faulty.status == clean.status && faulty.raw == clean.raw, "a fault that never came changed the run");
    return;
  }
  if (injection.call == Call::signal) {
    require(faulty.signal == SIGTERM, "a stop signal did not end the program by that signal", faulty.screen);
  } else {
    require(numbered_error(faulty.status),
            "a failing host call (kind " + std::to_string(data[0] % static_cast<int>(Call::count)) + ") ended with status " +
                std::to_string(faulty.status),
            faulty.screen);
    require(fuzz_support::ends_with_report(faulty.screen, faulty.status), "no report", faulty.screen);
  }
  // Either the older raw file untouched, or a beginning of the new one:
  // never a mixture, never a gap.
  if (faulty.raw && !(injection.raw_exists && *faulty.raw == kOldRaw)) {
    require(clean.raw.has_value() && clean.raw->starts_with(*faulty.raw),
            "the raw file is not a beginning of the faultless output", *faulty.raw);
  }
}
